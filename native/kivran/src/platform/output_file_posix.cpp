// POSIX form of the whole-file write steps. Linux adds lookups that stop at names for open
// descriptors (openat2), unnamed files linked in when complete (O_TMPFILE and linkat), and names
// read back from open descriptors (/proc/self/fd); each has a plain POSIX fallback.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/random.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/output_file.h"

namespace fs = std::filesystem;

namespace platform {

struct TargetHandles {
  int fd = -1;      // the destination, open for writing; taken by a write in place
  int folder = -1;  // the folder holding the destination's name
  std::string name;  // that name, inside `folder`
  dev_t device = 0;
  ino_t inode = 0;
  bool created = false;  // made by this write (a link to a missing file): removed unless kept
  bool kept = false;
};

namespace {

bool is_symlink(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Names for open descriptors where the system cannot tell them apart.
bool names_descriptor(const std::string& path) {
  for (const char* prefix : {"/dev/fd/", "/dev/std", "/proc/"})
    if (path.rfind(prefix, 0) == 0) return true;
  return false;
}

// An ordinary open for writing of an existing file. `by_descriptor` tells whether the lookup
// passed through a name for an open descriptor (/proc/self/fd/N, which /dev/stdout leads to):
// openat2 tells that exactly; without it the name's text does.
int open_existing(const char* path, bool& by_descriptor) {
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  by_descriptor = false;
#if defined(SYS_openat2) && defined(RESOLVE_NO_MAGICLINKS)
  open_how how{};
  how.flags = uint64_t(flags);
  how.resolve = RESOLVE_NO_MAGICLINKS;
  int fd = int(::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
  if (fd >= 0) return fd;
  const int reason = errno;
  if (reason != ELOOP && reason != ENOSYS && reason != EPERM) return -1;
  fd = ::open(path, flags);
  if (fd >= 0) by_descriptor = reason == ELOOP || names_descriptor(path);
  return fd;
#else
  int fd = ::open(path, flags);
  if (fd >= 0) by_descriptor = names_descriptor(path);
  return fd;
#endif
}

int open_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  // A folder that may be written but not listed can still hold the new file (it just can't be
  // synced).
  if (fd < 0 && errno == EACCES) fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  return fd;
}

// The name the open file has now, from the system; none when it can't tell.
std::string name_of(int fd, const fs::path& path) {
#ifdef __linux__
  char link[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(proc.c_str(), link, sizeof link);
  if (n > 0 && size_t(n) < sizeof link && link[0] == '/') return std::string(link, size_t(n));
#endif
  // Without /proc only a name that is no link is known to be the file's own.
  if (!is_symlink(path.c_str())) return path.string();
  return {};
}

uint64_t random_bits() {
  uint64_t bits = 0;
#ifdef __linux__
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == ssize_t(sizeof bits)) return bits;
#endif
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  bits = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 30) ^ (uint64_t(::getpid()) << 48) ^ counter++;
  bits *= 0x9E3779B97F4A7C15ull;
  return bits ^ (bits >> 29);
}

// A short random name, so that any final name a folder takes leaves room for it and nobody can
// foresee it.
std::string temporary_name() {
  char text[32];
  std::snprintf(text, sizeof text, ".kivran-%016llx.tmp", static_cast<unsigned long long>(random_bits()));
  return text;
}

constexpr int kTries = 64;  // random names tried before giving up

// Named temporary files pending in this process, for removal when a signal ends it. A slot's
// folder is -1 when free and -2 while being filled; the handler reads only ready slots.
struct PendingSlot {
  std::atomic<int> folder{-1};
  char name[32] = {};
};
std::array<PendingSlot, 8> pending;
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGXFSZ};

void remove_pending_and_end(int sig) {
  for (PendingSlot& slot : pending) {
    const int folder = slot.folder.load();
    if (folder >= 0) ::unlinkat(folder, slot.name, 0);
  }
  ::raise(sig);  // the action is the default one again (SA_RESETHAND): the process ends as it would have
}

// Takes over the signals still at their default action; ignored or handled ones stay as set.
void remove_pending_on_ending_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kEndingSignals) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = remove_pending_and_end;
      action.sa_flags = SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      ::sigaction(sig, &action, nullptr);
    }
  });
}

// Blocks the ending signals in this thread while a name is made or given up together with its
// record, so that no signal sees one without the other.
struct SignalsHeld {
  sigset_t previous{};
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
};

void record_pending(int folder, const std::string& name) {
  if (name.size() >= sizeof(PendingSlot::name)) return;
  for (PendingSlot& slot : pending) {
    int free = -1;
    if (!slot.folder.compare_exchange_strong(free, -2)) continue;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.folder.store(folder);
    return;
  }
}

void forget_pending(const std::string& name) {
  for (PendingSlot& slot : pending)
    if (slot.folder.load() >= 0 && name == slot.name) slot.folder.store(-1);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool not_writable(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Opens a new file in `folder`, unnamed where the file system offers that, else under a fresh
// random name recorded for removal on an ending signal.
OutputFile::Result create_beside(int folder, OutputFile::NewFile& h) {
#ifdef O_TMPFILE
  // An unnamed file is linked in through /proc/self/fd (linking by descriptor alone needs a
  // privilege), so without /proc it could never be given its name.
  static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
  if (linkable) {
    h.handle = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (h.handle >= 0) return OutputFile::Result::Open;
    if (not_writable(errno)) return OutputFile::Result::FolderNotWritable;
  }
#endif
  remove_pending_on_ending_signals();
  for (int attempt = 0; attempt < kTries; attempt++) {
    SignalsHeld held;
    h.name = temporary_name();
    h.handle = ::openat(folder, h.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (h.handle >= 0) {
      record_pending(folder, h.name);
      return OutputFile::Result::Open;
    }
    const int error = errno;
    h.name.clear();
    if (error != EEXIST) return not_writable(error) ? OutputFile::Result::FolderNotWritable : OutputFile::Result::Failed;
  }
  return OutputFile::Result::Failed;
}

// Gives an unnamed file a fresh random name in `folder`.
bool link_unnamed(int fd, int folder, fs::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kTries; attempt++) {
    name = temporary_name();
    int rc = ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
    if (rc != 0 && errno == ENOENT) rc = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
#endif
    if (rc == 0) return true;
    if (errno != EEXIST) break;
  }
  name.clear();
  return false;
}

}  // namespace

OutputTarget::OutputTarget(const fs::path& path) : handles(std::make_unique<TargetHandles>()) {
  TargetHandles& h = *handles;
  int fd = open_existing(path.c_str(), by_descriptor);
  int error = fd < 0 ? errno : 0;
  if (error == ENOENT && is_symlink(path.c_str())) {
    // A link to a file that does not exist yet: an ordinary open makes that file.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return;
    h.created = true;
  }
  struct stat st {};
  if (fd < 0) {
    const fs::path name = path.filename();
    if (error != ENOENT || name.empty() || name == "." || name == "..") return;
    h.folder = open_folder(path.has_parent_path() ? path.parent_path().string() : ".");
    if (h.folder < 0) return;
    h.name = name.string();
    state = State::Missing;
    return;
  }
  h.fd = fd;
  state = State::Existing;
  if (::fstat(fd, &st) != 0) return;
  regular = S_ISREG(st.st_mode);
  links = uint64_t(st.st_nlink);
  h.device = st.st_dev;
  h.inode = st.st_ino;
  if (!regular || by_descriptor) return;
  const fs::path real = name_of(fd, path);
  if (real.empty() || !real.has_filename()) return;
  h.folder = open_folder(real.has_parent_path() ? real.parent_path().string() : ".");
  h.name = real.filename().string();
  struct stat there {};
  named = h.folder >= 0 && ::fstatat(h.folder, h.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
          there.st_dev == st.st_dev && there.st_ino == st.st_ino;
}

OutputTarget::~OutputTarget() {
  TargetHandles& h = *handles;
  struct stat there {};
  if (h.created && !h.kept && h.folder >= 0 && ::fstatat(h.folder, h.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      there.st_dev == h.device && there.st_ino == h.inode)
    ::unlinkat(h.folder, h.name.c_str(), 0);
  close_fd(h.fd);
  close_fd(h.folder);
}

OutputFile OutputFile::replacement(OutputTarget& target) {
  OutputFile out;
  out.target = &target;
  NewFile& h = out.replacing.emplace();
  const TargetHandles& t = *target.handles;
  if (t.folder < 0) return out;
  out.result = create_beside(t.folder, h);
  if (out.result != Result::Open) return out;
  const int fd = int(h.handle);
  if (target.state == OutputTarget::State::Existing) {
    struct stat old {}, made {};
    if (::fstat(t.fd, &old) != 0 || ::fstat(fd, &made) != 0) {
      out.result = Result::Failed;
      return out;
    }
    // The owner and group first: changing them clears the set-id bits that the mode then restores.
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      out.result = Result::OwnerNotKept;
      return out;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      out.result = Result::Failed;
      return out;
    }
  }
  out.stream = ::fdopen(fd, "wb");
  if (!out.stream) {
    out.result = Result::Failed;
    return out;
  }
  h.handle = -1;  // the stream owns it now
  std::setvbuf(out.stream, nullptr, _IOFBF, 1 << 16);
  return out;
}

OutputFile OutputFile::in_place(OutputTarget& target) {
  OutputFile out;
  out.target = &target;
  TargetHandles& t = *target.handles;
  if (t.fd < 0) return out;
  if (target.regular && ::ftruncate(t.fd, 0) != 0) return out;
  out.stream = ::fdopen(t.fd, "wb");
  if (!out.stream) return out;
  t.fd = -1;  // the stream owns it now
  out.result = Result::Open;
  return out;
}

bool OutputFile::commit() {
  if (!stream) return false;
  const int fd = ::fileno(stream);
  bool ok = std::fflush(stream) == 0 && !std::ferror(stream);
  // Devices and FIFOs have nothing to sync (EINVAL).
  ok = ok && (::fsync(fd) == 0 || (!replacing && errno == EINVAL));
  if (ok && replacing) {
    TargetHandles& t = *target->handles;
    NewFile& h = *replacing;
    SignalsHeld held;
    if (h.name.empty()) {
      // Linking an unnamed file cannot replace a name: it gets a name of its own first.
      ok = link_unnamed(fd, t.folder, h.name);
      if (ok) record_pending(t.folder, h.name);
    }
    ok = ok && ::renameat(t.folder, h.name.c_str(), t.folder, t.name.c_str()) == 0;
    if (ok) {
      forget_pending(h.name);
      h.name.clear();
      ::fsync(t.folder);  // the new name; a folder that could only be opened as a path (EBADF) stays as it is
    }
  }
  ok = std::fclose(stream) == 0 && ok;
  stream = nullptr;
  if (ok) target->handles->kept = true;
  return ok;
}

OutputFile::~OutputFile() {
  if (stream) std::fclose(stream);
  if (!replacing) return;
  if (replacing->handle >= 0) ::close(int(replacing->handle));
  if (!replacing->name.empty() && target) {
    SignalsHeld held;
    ::unlinkat(target->handles->folder, replacing->name.c_str(), 0);
    forget_pending(replacing->name);
  }
}

}  // namespace platform
#endif
