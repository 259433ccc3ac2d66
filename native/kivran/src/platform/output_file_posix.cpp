// POSIX form of the whole-file write. Linux adds unnamed new files, linked in when complete
// (O_TMPFILE through /proc/self/fd), the names /proc gives this process's descriptors, statx's
// mount-root and append-only attributes, and extended attributes; each has a plain fallback.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "util/os_error.h"

namespace platform {
namespace {

using Writer = std::function<bool(std::FILE*)>;

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Fd duplicate(int fd) { return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

WriteResult failure(int error) { return {os_error_text(error ? error : EIO)}; }
constexpr const char* kNoContent = "its content could not be made";  // the writer gave up on its own

constexpr int kOpen = O_WRONLY | O_NOCTTY | O_CLOEXEC;
constexpr int kTries = 64;  // random names tried before giving up

bool is_name(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// A path split at its last slash: the folder ("." when there is none) and the last name.
std::pair<std::string, std::string> split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A folder looked up from `base` as any path is: opened for reading, so that it can be synced,
// or as a mere path where it may be entered but not listed.
Fd open_folder(int base, const std::string& folder) {
  int fd = ::openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) fd = ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  return Fd(fd);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where a last name leads as the system follows it: each symbolic link it is gets read and its
// text looked up from the link's own folder, down to a name that is no link (or whose folder
// cannot be opened); or to one of this process's descriptors, in a folder that lists them
// (/proc/self/fd, where /dev/fd and /dev/stdout lead, or a thread's). It decides nothing by itself: the
// descriptor is written through, and the folder and name are used only where they hold the
// very file the kernel's own open gave.
struct Place {
  Fd folder;
  std::string name;
  int descriptor = -1;
};

// The number a name of that folder gives, written as the system writes it: decimal digits, no
// leading zero but for 0 itself. Any other name ("01") names nothing there.
int descriptor_number(const std::string& name) {
  int number = -1;
  const char* end = name.data() + name.size();
  const auto [at, error] = std::from_chars(name.data(), end, number);
  const bool plain = name[0] >= '1' ? name[0] <= '9' : name == "0";
  return error == std::errc() && at == end && plain ? number : -1;
}

// Whether `folder` lists this process's descriptors: the "fd" folder /proc keeps for this process
// or for one of its threads (/proc/self/fd, /proc/thread-self/fd, /proc/PID/task/TID/fd, wherever
// /proc is mounted). Its owner says which process it is of in its status file.
bool lists_own_descriptors([[maybe_unused]] int folder) {
#ifdef __linux__
  struct statfs system {};
  struct stat here {}, listed {};
  if (::fstatfs(folder, &system) != 0 || system.f_type != PROC_SUPER_MAGIC || ::fstat(folder, &here) != 0)
    return false;
  const Fd owner(::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (owner.fd < 0 || ::fstatat(owner.fd, "fd", &listed, 0) != 0 || !same_file(here, listed)) return false;
  const Fd status(::openat(owner.fd, "status", O_RDONLY | O_CLOEXEC));
  char text[4096];
  const ssize_t n = status.fd >= 0 ? ::read(status.fd, text, sizeof text - 1) : -1;
  if (n <= 0) return false;
  text[n] = '\0';
  const char* group = std::strstr(text, "\nTgid:");
  return group && std::strtol(group + 6, nullptr, 10) == long(::getpid());
#else
  return false;
#endif
}

Place locate(Fd folder, const std::string& name) {
  Place place{std::move(folder), name};
  for (int hop = 0; hop < 40; hop++) {
    if (lists_own_descriptors(place.folder.fd)) {
      place.descriptor = descriptor_number(place.name);
      break;
    }
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(place.folder.fd, place.name.c_str(), text, sizeof text);
    if (n <= 0 || size_t(n) >= sizeof text) break;
    auto [dir, last] = split(std::string(text, size_t(n)));
    Fd next = open_folder(place.folder.fd, dir);
    if (next.fd < 0 || !is_name(last)) break;
    place = {std::move(next), last};
  }
  return place;
}

// Why the folders parts[from] on cannot be made in `base`, the last name `last` in the final one:
// a ".." after a missing name, which the system never finds (ENOENT), or a name longer than the
// file system takes (ENAMETOOLONG); 0 where they can.
int refusal(int base, const std::vector<std::string>& parts, size_t from, const std::string& last) {
  const long longest = ::fpathconf(base, _PC_NAME_MAX);
  const auto too_long = [&](const std::string& name) { return longest > 0 && name.size() > size_t(longest); };
  for (size_t at = from; at < parts.size(); at++) {
    if (parts[at] == "..") return ENOENT;
    if (too_long(parts[at])) return ENAMETOOLONG;
  }
  return too_long(last) ? ENAMETOOLONG : 0;
}

// The folder of a path, made first where it is missing (with the folders above it, as `mkdir -p`
// makes them), and only where the path then passes through what is made: a ".." after a missing
// name is refused as the system refuses it, and so is a name to be made, or the last name
// `last`, that is longer than the file system takes, before anything is made. Where the folder
// cannot be had, errno tells why: the folder's own error.
Fd open_or_make_folder(const std::string& folder, const std::string& last) {
  Fd fd = open_folder(AT_FDCWD, folder);
  if (fd.fd >= 0 || errno != ENOENT) return fd;
  std::vector<std::string> parts;
  for (size_t at = 0; at < folder.size();) {
    const size_t slash = std::min(folder.find('/', at), folder.size());
    if (slash > at) parts.push_back(folder.substr(at, slash - at));
    at = slash + 1;
  }
  // The folders there are, as far as they go: the rest is to be made in the last of them.
  fd = open_folder(AT_FDCWD, folder[0] == '/' ? "/" : ".");
  size_t missing = 0;
  int error = errno;
  for (; fd.fd >= 0 && missing < parts.size(); missing++) {
    Fd next = open_folder(fd.fd, parts[missing]);
    error = errno;
    if (next.fd < 0) break;
    fd = std::move(next);
  }
  if (fd.fd >= 0 && missing < parts.size()) {
    if (error == ENOENT) error = refusal(fd.fd, parts, missing, last);
    if (error) fd = Fd();
  }
  for (size_t at = missing; fd.fd >= 0 && at < parts.size(); at++) {
    const std::string& part = parts[at];
    Fd next = open_folder(fd.fd, part);
    if (next.fd < 0 && errno == ENOENT && (::mkdirat(fd.fd, part.c_str(), 0777) == 0 || errno == EEXIST))
      next = open_folder(fd.fd, part);
    error = errno;
    fd = std::move(next);
  }
  errno = error;
  return fd;
}

// What the destination is, as far as a rename over it goes.
struct Facts {
  bool exists = false;
  bool regular = false;
  bool named = false;  // the place found holds the file the kernel's open gave
  nlink_t links = 0;
  bool attributes = false;  // extended attributes (a POSIX ACL among them), which a new file lacks
  bool mount_point = false;
  bool append_only_folder = false;  // names can be added to the folder, never taken away
};

// The editors' rule: a rename replaces the file only where it loses nothing the file has and
// can be made at all; elsewhere the file itself takes the content. Making the new file may
// still show that the folder takes none or that the owner cannot be kept: then too in place.
bool replaceable(const Facts& f) {
  if (f.append_only_folder) return false;
  return !f.exists || (f.regular && f.named && f.links == 1 && !f.attributes && !f.mount_point);
}

// Extended attributes a new file would lack. The security namespace is left out: the system's
// own policy (a security label, IMA and EVM, SMACK) sets those on every new file by its rules.
bool has_extended_attributes([[maybe_unused]] int fd) {
#ifdef __linux__
  char names[4096];
  const ssize_t n = ::flistxattr(fd, names, sizeof names);
  if (n < 0) return errno == ERANGE;  // more names than fit: some to lose
  for (const char* name = names; name < names + n; name += std::strlen(name) + 1)
    if (std::strncmp(name, "security.", 9) != 0) return true;
#endif
  return false;
}

// The access ACL a new file inherited from its folder's default ACL, removed: the replacement
// of a file without one then gives exactly that file's access.
bool drop_inherited_acl([[maybe_unused]] int fd) {
#ifdef __linux__
  return ::fremovexattr(fd, "system.posix_acl_access") == 0 || errno == ENODATA || errno == ENOTSUP ||
         errno == EOPNOTSUPP;
#else
  return true;
#endif
}

// The file is the root of a mount (a file bind-mounted over the name: no rename reaches it).
bool mount_root(int fd, int folder, const struct stat& st) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx x {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &x) == 0 && (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
    return (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  (void)fd;
#endif
  struct stat there {};
  return ::fstat(folder, &there) == 0 && there.st_dev != st.st_dev;
}

bool append_only([[maybe_unused]] int folder) {
#ifdef STATX_ATTR_APPEND
  struct statx x {};
  return ::statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &x) == 0 && (x.stx_attributes & STATX_ATTR_APPEND);
#else
  return false;
#endif
}

// A new name, or a changed one, made lasting: its folder synced. A folder opened as a mere path
// (EBADF) or one that cannot be synced (EINVAL) stays as it is. The new file has its name by
// then, so a failure says so.
WriteResult sync_folder(int folder) {
  if (::fsync(folder) == 0 || errno == EBADF || errno == EINVAL) return {};
  return {"the new file is in place, but its folder could not be synced (" + failure(errno).reason + ")"};
}

// The private new file of one write and the name it has, if any: a name that an ending signal
// removes, and that goes when the write ends unless it was renamed.
struct Temporary {
  RemovedOnEnd registered;
  int folder;
  char name[32] = {};
  bool named = false;
  explicit Temporary(int f) : registered(f), folder(f) {}
  ~Temporary() {
    if (named) registered.step(name, [&] { return ::unlinkat(folder, name, 0) != 0; });
  }
  // A fresh random name, so short that any final name leaves room for it.
  void new_name() {
    uint64_t bits = 0;
#ifdef __linux__
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits))
#endif
    {
      static std::atomic<uint64_t> counter{0};
      timespec now{};
      ::clock_gettime(CLOCK_REALTIME, &now);
      bits = (uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 30) ^ (uint64_t(::getpid()) << 48) ^ counter++) *
             0x9E3779B97F4A7C15ull;
    }
    std::snprintf(name, sizeof name, ".kivran-%016llx.tmp", static_cast<unsigned long long>(bits));
  }
  // Retries `make` (which sets errno) under fresh names while the name is taken.
  template <class Make>
  int under_new_name(Make make) {
    int result = -1, error = EEXIST;
    for (int attempt = 0; attempt < kTries && error == EEXIST; attempt++) {
      new_name();
      named = registered.step(name, [&] {
        result = make(name);
        error = result < 0 ? errno : 0;
        return result >= 0;
      });
    }
    errno = error;
    return result;
  }
};

// A new file in `folder` that nobody else can open: unnamed where the system allows it (it is
// named only when complete), else under a random name, registered before the file exists.
Fd make_file(Temporary& temporary, int folder, mode_t mode, bool& unnamed) {
  unnamed = false;
#ifdef O_TMPFILE
  // Linking an unnamed file in by descriptor alone needs a privilege: without /proc it could
  // never be given its name.
  if (::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    unnamed = fd >= 0;
    if (unnamed || (errno != EOPNOTSUPP && errno != EISDIR)) return Fd(fd);
  }
#endif
  return Fd(temporary.under_new_name([&](const char* name) {
    return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  }));
}

// Writes the content to `fd` (which it takes) and syncs it; a device or pipe has nothing to sync.
// A writer that gives up without a system error is reported as such.
WriteResult write_out(Fd fd, const Writer& write) {
  std::FILE* raw = fd.fd >= 0 ? ::fdopen(fd.fd, "wb") : nullptr;
  if (!raw) return failure(errno);
  const int descriptor = std::exchange(fd.fd, -1);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(raw, std::fclose);
  std::setvbuf(raw, nullptr, _IOFBF, 1 << 16);
  errno = 0;
  if (!write(raw) || std::ferror(raw)) return errno || std::ferror(raw) ? failure(errno) : WriteResult{kNoContent};
  if (std::fflush(raw) != 0 || (::fsync(descriptor) != 0 && errno != EINVAL)) return failure(errno);
  return std::fclose(stream.release()) == 0 ? WriteResult{} : failure(errno);
}

bool not_writable(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// How a replacement ended: done, failed, or not begun because the folder takes no new file or
// the old file's owner cannot be kept, so that the file itself is to take the content.
struct Replacement {
  enum { Done, Failed, InPlace } end;
  WriteResult result;
};

// A replacement: a private new file beside the destination takes the old file's owner, group
// and permissions (the owner first: changing it clears the set-id bits the mode then restores)
// and no ACL the folder would give it, gets the content and is renamed over the final name.
Replacement replace(const Place& place, const struct stat* old, const Writer& write) {
  Temporary temporary(place.folder.fd);
  if (!temporary.registered) return {Replacement::Failed, failure(EAGAIN)};
  bool unnamed = false;
  const Fd fresh = make_file(temporary, place.folder.fd, old ? 0600 : 0666, unnamed);
  struct stat now {};
  if (fresh.fd < 0 ||
      (old && (::fstat(fresh.fd, &now) != 0 ||
               ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
                ::fchown(fresh.fd, old->st_uid, old->st_gid) != 0) ||
               !drop_inherited_acl(fresh.fd) || ::fchmod(fresh.fd, old->st_mode & 07777) != 0))) {
    const int error = errno;
    return {old && not_writable(error) ? Replacement::InPlace : Replacement::Failed, failure(error)};
  }
  if (WriteResult written = write_out(duplicate(fresh.fd), write); !written) return {Replacement::Failed, written};
  // Linking cannot replace a name: an unnamed file gets one of its own first.
  const std::string self = "/proc/self/fd/" + std::to_string(fresh.fd);
  if (unnamed && temporary.under_new_name([&](const char* name) {
        return ::linkat(AT_FDCWD, self.c_str(), place.folder.fd, name, AT_SYMLINK_FOLLOW);
      }) < 0)
    return {Replacement::Failed, failure(errno)};
  int error = 0;
  temporary.named = temporary.registered.step(temporary.name, [&] {
    error = ::renameat(place.folder.fd, temporary.name, place.folder.fd, place.name.c_str()) == 0 ? 0 : errno;
    return error != 0;
  });
  if (error) return {Replacement::Failed, failure(error)};
  const WriteResult synced = sync_folder(place.folder.fd);
  return {synced ? Replacement::Done : Replacement::Failed, synced};
}

// The write once the destination is open (or known to be a new name): replaced where that loses
// nothing, else in place, the file itself emptied first where it is a regular one; a new name in a
// folder that only appends is made right there.
WriteResult write_to(const Place& place, Fd file, const struct stat& st, const Facts& facts, const Writer& write) {
  if (replaceable(facts)) {
    Replacement replaced = replace(place, facts.exists ? &st : nullptr, write);
    if (replaced.end != Replacement::InPlace) return replaced.result;
  }
  if (facts.exists) {
    if (facts.regular && ::ftruncate(file.fd, 0) != 0) return failure(errno);
    return write_out(std::move(file), write);
  }
  file = Fd(::openat(place.folder.fd, place.name.c_str(), kOpen | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  if (file.fd < 0) return failure(errno);
  WriteResult written = write_out(std::move(file), write);
  return written ? sync_folder(place.folder.fd) : written;
}

// The caller's descriptor a place names, where it is open for writing: the content goes through
// it, never through a new open. One open for reading only is opened as any name is.
int written_through(const Place& place) {
  if (place.descriptor < 0 || !is_inherited_descriptor(place.descriptor)) return -1;
  const int access = ::fcntl(place.descriptor, F_GETFL);
  return access >= 0 && (access & O_ACCMODE) != O_RDONLY ? place.descriptor : -1;
}

}  // namespace

int descriptor_written_through(const std::filesystem::path& path) {
  const auto [folder_text, name] = split(path.string());
  Fd folder = open_folder(AT_FDCWD, folder_text);
  return is_name(name) && folder.fd >= 0 ? written_through(locate(std::move(folder), name)) : -1;
}

WriteResult write_whole_file(const std::filesystem::path& path, const Writer& write) {
  const auto [folder_text, name] = split(path.string());
  if (!is_name(name)) return failure(EISDIR);
  const Fd folder = open_or_make_folder(folder_text, name);
  if (folder.fd < 0) return failure(errno);
  Fd base = duplicate(folder.fd);
  if (base.fd < 0) return failure(errno);
  const Place place = locate(std::move(base), name);
  // A descriptor the caller did not hand over is none, or one of this program's own (the
  // display's, a folder of this write): never a destination, and never opened again.
  if (place.descriptor >= 0 && !is_inherited_descriptor(place.descriptor)) return failure(EBADF);
  if (const int through = written_through(place); through >= 0) return write_out(duplicate(through), write);

  // The kernel's own open; then, for a regular file or a link to none yet, the open of the
  // shell's `>` without its truncation: it makes the file such a link leads to (or says why it
  // cannot), and the system's protection of files planted in sticky folders applies to it alone.
  Fd file(::openat(folder.fd, name.c_str(), kOpen));
  if (file.fd < 0 && errno != ENOENT) return failure(errno);
  struct stat st {}, own {};
  if (file.fd >= 0 && ::fstat(file.fd, &st) != 0) return failure(errno);
  const bool link = ::fstatat(folder.fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
  // A file made through a dangling link is made where the link leads, exclusively (so that it is
  // this open's own), and registered from the moment it exists: it goes again unless the write
  // succeeds, also when a signal ends the process. Made meanwhile by another, it is opened as any.
  std::optional<RemovedOnEnd> made;
  bool created = false;
  if (file.fd >= 0 ? S_ISREG(st.st_mode) : link) {
    Fd shell;
    if (file.fd < 0) {
      if (!made.emplace(place.folder.fd)) return failure(EAGAIN);
      created = made->step(place.name.c_str(), [&] {
        shell = Fd(::openat(place.folder.fd, place.name.c_str(), kOpen | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
        return shell.fd >= 0;
      });
    }
    if (!created) shell = Fd(::openat(folder.fd, name.c_str(), kOpen | O_CREAT, 0666));
    if (shell.fd < 0) return failure(errno);
    if (file.fd < 0 && ::fstat(shell.fd, &st) == 0) file = std::move(shell);
  }
  Facts facts;
  facts.exists = file.fd >= 0;
  facts.append_only_folder = append_only(place.folder.fd);
  if (facts.exists) {
    struct stat there {};
    facts.regular = S_ISREG(st.st_mode);
    facts.links = st.st_nlink;
    facts.named = ::fstatat(place.folder.fd, place.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                  same_file(there, st);
    facts.attributes = has_extended_attributes(file.fd);
    facts.mount_point = mount_root(file.fd, place.folder.fd, st);
  }
  const auto unmake = [&] {
    if (!created) return;
    made->step(place.name.c_str(), [&] {
      struct stat there {};
      return ::fstatat(place.folder.fd, place.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && same_file(there, st) &&
             ::unlinkat(place.folder.fd, place.name.c_str(), 0) != 0;
    });
  };
  try {
    const WriteResult written = write_to(place, std::move(file), st, facts, write);
    if (!written) unmake();
    return written;
  } catch (...) {
    unmake();
    throw;
  }
}

}  // namespace platform
#endif
