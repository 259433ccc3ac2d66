// Dropping root in a test's child process.
#include "support/ordinary_user.h"

#include <grp.h>
#include <unistd.h>

namespace test {

bool become_ordinary_user() {
  if (geteuid() != 0) return true;
  const uid_t id = kOrdinaryUser;
  return setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 && setresuid(id, id, id) == 0 && geteuid() == id;
}

}  // namespace test
