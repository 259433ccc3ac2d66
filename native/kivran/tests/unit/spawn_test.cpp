// Programs started for a link: the child sees SIGINT and SIGTERM neither blocked nor ignored,
// even when the starting thread blocks them (as the console interrupt does) and ignores them;
// a program that does not exist is a failure to start.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>
#include <utility>
#include <sstream>
#include <string>
#include <thread>

#include "platform/platform.h"

#ifndef _WIN32
namespace {

// The hexadecimal mask of a "SigBlk:" / "SigIgn:" line of a /proc status text.
uint64_t status_mask(const std::string& status, const std::string& key) {
  std::istringstream in(status);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()), nullptr, 16);
  ADD_FAILURE() << "no " << key << " line";
  return ~uint64_t(0);
}

uint64_t bit(int sig) { return uint64_t(1) << (sig - 1); }

// A child of this process that already runs sleep: its pid and /proc status text.
std::optional<std::pair<pid_t, std::string>> sleeping_child() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "status");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    if (s.rfind("Name:\tsleep\n", 0) == 0 && s.find("\nPPid:\t" + std::to_string(getpid()) + "\n") != std::string::npos)
      return std::make_pair(pid_t(std::stoi(name)), s);
  }
  return std::nullopt;
}

}  // namespace

TEST(SpawnDetached, ChildStartsWithSignalsUnblockedAtTheirDefaults) {
  sigset_t both, before;
  sigemptyset(&both);
  sigaddset(&both, SIGINT);
  sigaddset(&both, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &both, &before), 0);
  struct sigaction ignore{}, oldInt{}, oldTerm{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGTERM, &ignore, &oldTerm);

  // sleep keeps the mask and dispositions exec gave it, so its status shows what the spawn set.
  const bool started = platform::spawn_detached("sleep", {"30"});
  const bool missing = platform::spawn_detached("kivran-no-such-program", {});

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  EXPECT_FALSE(missing);
  ASSERT_TRUE(started);
  pid_t child = 0;
  std::string status;
  for (int i = 0; i < 1000 && child == 0; i++) {
    if (auto found = sleeping_child()) std::tie(child, status) = *found;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(child, 0) << "the spawned sleep never showed up";
  kill(child, SIGKILL);
  const uint64_t blocked = status_mask(status, "SigBlk:"), ignored = status_mask(status, "SigIgn:");
  for (int sig : {SIGINT, SIGTERM}) {
    EXPECT_EQ(blocked & bit(sig), 0u) << "signal " << sig << " blocked in the child";
    EXPECT_EQ(ignored & bit(sig), 0u) << "signal " << sig << " ignored in the child";
  }
}
#endif
