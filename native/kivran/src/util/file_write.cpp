// Whole-file writes through a temporary file and a rename.
#include "util/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // the kernel's own limit on links followed in one lookup

// The path a name leads to once symbolic links are followed; a missing file's own path. None for
// a chain of links that does not end.
std::optional<fs::path> followed(const fs::path& path) {
  fs::path p = path;
  for (int hop = 0; hop <= kMaxLinks; hop++) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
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
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  return finish(f, write(f));
}

}  // namespace

bool write_file_safely(const fs::path& path, const std::function<bool(std::FILE*)>& write) {
  std::optional<fs::path> target = followed(path);
  if (!target) return false;
  std::error_code ec;
  const fs::file_status status = fs::status(*target, ec);
  const bool exists = fs::exists(status);
  if (exists && !fs::is_regular_file(status)) return write_in_place(*target, write);

  static std::atomic<unsigned> counter{0};
  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  const fs::path temp = folder / ("." + target->filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1)));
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
  ok = ok && ::rename(temp.c_str(), target->c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}
