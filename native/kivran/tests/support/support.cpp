// Child processes with a time limit, scratch folders and file contents.
#include "support/support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

// The child's environment starts from every variable of this process, read through `environ`.
extern char** environ;

namespace test {

// The child's stdout and stderr are drained through two pipes until both reach end of file or the
// deadline passes; the child is then killed if it is late, and always reaped. When a pipe or the
// spawn fails, the result keeps its defaults: exit_code -1, no output, timed_out false.
ChildResult run_child(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env,
                      double timeout_seconds) {
  ChildResult result;
  // A map keeps one value per name, so an `env` entry overrides an inherited one; inherited
  // strings without '=' are dropped.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; e++) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v) vars[k] = *v;
    else vars.erase(k);
  }
  std::vector<std::string> env_text;
  for (const auto& [k, v] : vars) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  // These pointers into env_text stay valid because env_text is not changed after this point.
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // The child closes the read ends so that only the parent holds them.
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An empty mask, with POSIX_SPAWN_SETSIGMASK, starts the child with no blocked signals instead
  // of inheriting this process's mask.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its write ends; otherwise read() never returns 0 and the loop runs until
  // the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  char buf[4096];
  while (open_count > 0) {
    // Each round waits at most one second, so the deadline is checked at least once a second.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    int n = poll(fds, 2, int(std::min<long long>(left.count(), 1000)));
    // A timeout or a poll error just starts a new round; the deadline check ends the loop.
    if (n <= 0) continue;
    for (int i = 0; i < 2; i++) {
      // POLLHUP and POLLERR are read too, so a closed pipe yields its 0 or error and is retired.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_count--;
      } else {
        (i == 0 ? result.out : result.err).append(buf, size_t(got));
      }
    }
  }
  // After a timeout, pipes still open are closed here.
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal, including the SIGKILL above, reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    // A random suffix names the folder; create_directory returns false when it already exists, so
    // the loop tries another name.
    path = std::filesystem::temp_directory_path() / ("kivran-test-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path, ec);
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An unopenable file gives an empty stream and so an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Both values are macros supplied by the build.
std::string kivran_binary() { return KIVRAN_BINARY; }
std::filesystem::path project_root() { return KIVRAN_PROJECT_ROOT; }

}  // namespace test
