// Dropping root in a test's child process.
#include "support/ordinary_user.h"

#include <grp.h>
#include <unistd.h>

namespace test {

bool become_ordinary_user() {
  if (geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
         setresuid(kNobody, kNobody, kNobody) == 0 && geteuid() == kNobody;
}

}  // namespace test
