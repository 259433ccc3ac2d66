// Linux forms of the platform services: SDL for the message box, POSIX for the rest.
#ifndef _WIN32
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <dirent.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/output_file.h"
#include "platform/platform.h"
#include "util/os_error.h"

extern char** environ;

namespace platform {

void show_error_box(std::string_view caption, std::string_view message) {
  std::string c(caption), m(message);
  // Without a display this fails at once; the line on standard error is then the report.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, c.c_str(), m.c_str(), nullptr);
}

namespace {
// Runs a program and returns what it printed, or none when it cannot run or fails.
std::optional<std::string> capture_output(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}
}  // namespace

std::optional<bool> client_area_animation() {
  // GNOME keeps it as org.gnome.desktop.interface enable-animations.
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) return std::nullopt;
  auto out = capture_output({"gsettings", "get", "org.gnome.desktop.interface", "enable-animations"});
  if (!out) return std::nullopt;
  if (out->rfind("false", 0) == 0) return false;
  if (out->rfind("true", 0) == 0) return true;
  return std::nullopt;
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return p;
  // Without /proc: the path the program was started by, which the kernel keeps for it,
  // resolved against the folder it was started in (this process never changes folder).
  const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (!started) return std::nullopt;
  p = std::filesystem::canonical(started, ec);
  if (ec) return std::nullopt;
  return p;
}

bool is_stream_of(std::FILE* stream, const std::filesystem::path& path) {
  struct stat out {}, named {};
  const int through = descriptor_written_through(path);
  return fstat(fileno(stream), &out) == 0 &&
         (through >= 0 ? fstat(through, &named) : stat(path.c_str(), &named)) == 0 && out.st_dev == named.st_dev &&
         out.st_ino == named.st_ino;
}

namespace {
struct Inherited {
  int fd;
  dev_t device;
  ino_t inode;
};
std::mutex inherited_lock;
std::vector<Inherited> inherited;  // by number

// The numbers open now: those /proc lists, or, without /proc, each number up to the limit tried.
std::vector<int> open_descriptors() {
  std::vector<int> open;
  if (DIR* listing = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd != dirfd(listing)) open.push_back(int(fd));
    }
    closedir(listing);
    std::sort(open.begin(), open.end());
    return open;
  }
  rlimit limit{};
  const rlim_t top = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 1 << 16) : 1024;
  for (int fd = 0; rlim_t(fd) < top; fd++)
    if (fcntl(fd, F_GETFD) >= 0) open.push_back(fd);
  return open;
}
}  // namespace

void note_inherited_descriptors() {
  std::vector<Inherited> found;
  for (const int fd : open_descriptors()) {
    struct stat st {};
    if (fstat(fd, &st) == 0) found.push_back({fd, st.st_dev, st.st_ino});
  }
  // The null device on a closed standard descriptor, after the record: it was not handed over.
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  const std::lock_guard<std::mutex> hold(inherited_lock);
  inherited = std::move(found);
}

bool is_inherited_descriptor(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const std::lock_guard<std::mutex> hold(inherited_lock);
  const auto at = std::lower_bound(inherited.begin(), inherited.end(), fd,
                                   [](const Inherited& known, int number) { return known.fd < number; });
  return at != inherited.end() && at->fd == fd && at->device == st.st_dev && at->inode == st.st_ino;
}

bool spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child starts with no signal blocked and every signal at its default action, whatever
  // this process blocks (the console interrupt blocks SIGINT and SIGTERM) or ignores.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  bool ready = posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
               posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  pid_t pid = 0;
  ready = ready && posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ) == 0;
  posix_spawnattr_destroy(&attr);
  if (!ready) return false;
  // Reap the child when it ends so it leaves no zombie; nobody waits for it.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

namespace {
FileBytes unreadable(std::string reason) { return {FileBytes::Outcome::Unreadable, {}, std::move(reason)}; }

// What a file that is no regular file is, as an error message says it.
std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return os_error_text(EISDIR);
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISCHR(mode)) return "is a character device";
  if (S_ISBLK(mode)) return "is a block device";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is no regular file";
}

// Reads the file open at `fd`, which must still be the regular file `named` was asked of.
FileBytes read_open_file(int fd, const struct stat& named, size_t limit) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return unreadable(os_error_text(errno));
  if (st.st_dev != named.st_dev || st.st_ino != named.st_ino) return unreadable("was replaced while it was opened");
  if (uint64_t(st.st_size) > limit) return {FileBytes::Outcome::TooLarge, {}, {}};
  FileBytes out{FileBytes::Outcome::Read, {}, {}};
  out.bytes.reserve(size_t(st.st_size));
  char block[65536];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(os_error_text(errno));
    if (n == 0) return out;
    if (size_t(n) > limit - out.bytes.size()) return {FileBytes::Outcome::TooLarge, {}, {}};
    out.bytes.append(block, size_t(n));
  }
}
}  // namespace

FileBytes read_regular_file(const std::filesystem::path& path, size_t limit) {
  // The type is asked of the name, and only a regular file is opened: opening a pipe would
  // release a writer waiting on it, and opening a device is already an action of that device.
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) return unreadable(os_error_text(errno));
  if (!S_ISREG(named.st_mode)) return unreadable(kind_of(named.st_mode));
  // Should the name be swapped for a pipe after the question, its open still does not wait, and
  // the check of the opened file refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return unreadable(os_error_text(errno));
  FileBytes out = read_open_file(fd, named, limit);
  close(fd);
  return out;
}

}  // namespace platform
#endif
