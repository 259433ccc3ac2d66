// Whole-file writes through a temporary file and a rename.
#include "util/file_write.h"

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // the kernel's own limit on links followed in one lookup

// Where a write to a name goes once symbolic links are followed: a missing file's own path, or
// none for a chain of links that does not end. A link that lives under /proc names an open
// descriptor (/dev/stdout leads to /proc/self/fd/1, /dev/fd/3 lies in it): its text is no path
// to put a file at, so the write goes through the link itself, in place.
struct Destination {
  fs::path path;
  bool in_place = false;
};

std::optional<Destination> destination_of(const fs::path& path) {
  fs::path p = path;
  for (int hop = 0; hop <= kMaxLinks; hop++) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return Destination{p, false};
    const fs::path folder = fs::weakly_canonical(fs::absolute(p, ec).parent_path(), ec);
    if (folder.string().rfind("/proc/", 0) == 0) return Destination{path, true};
    fs::path target = fs::read_symlink(p, ec);
    if (ec) return std::nullopt;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return std::nullopt;
}

// Flushes and closes the stream; true when the content and every step before reached the file.
bool finish(std::FILE* f, bool written) {
  bool ok = written && std::fflush(f) == 0 && !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

bool write_in_place(const fs::path& path, const std::function<bool(std::FILE*)>& write) {
  std::FILE* f = platform::open_file(path, "wb");
  if (!f) return false;
  return finish(f, write(f));
}

}  // namespace

bool write_file_safely(const fs::path& path, const std::function<bool(std::FILE*)>& write) {
  const std::optional<Destination> destination = destination_of(path);
  if (!destination) return false;
  const fs::path& target = destination->path;
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  const bool exists = fs::exists(status);
  if (destination->in_place || (exists && !fs::is_regular_file(status))) return write_in_place(target, write);

  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string name = ".";
  name += target.filename().string();
  name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const fs::path temp = folder / name;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The replacement keeps the permissions of the file it replaces.
  if (exists) (void)::fchmod(fd, static_cast<mode_t>(status.permissions() & fs::perms::mask));
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  std::setvbuf(f, nullptr, _IOFBF, 8192);
  bool ok = finish(f, write(f));
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}
