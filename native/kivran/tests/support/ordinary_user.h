// Permission cases for tests that run as root: dropping to an ordinary user inside a child.
#pragma once
#include <sys/types.h>

namespace test {

// The ordinary user (and group) the permission cases run as.
constexpr uid_t kOrdinaryUser = 65534;

// Makes this process an ordinary user: as root it drops to user and group kOrdinaryUser with no
// supplementary groups, so that file modes apply; any other user stays as it is. False when the
// drop failed. Call it only in a child process (a death test's statement, say).
bool become_ordinary_user();

}  // namespace test
