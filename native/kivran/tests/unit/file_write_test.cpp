// Whole-file writes: a failed write keeps the previous file, devices are written in place,
// links are followed. The PNG and WAV writers both go this way.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "capture/crossing.h"
#include "support/support.h"
#include "util/file_write.h"
#include "util/png.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names in the folder other than the ones the case made: a temporary file left behind.
std::vector<std::string> leftovers(const fs::path& folder, const std::vector<std::string>& made) {
  std::vector<std::string> extra;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (std::find(made.begin(), made.end(), name) == made.end()) extra.push_back(name);
  }
  return extra;
}

// A 64 x 64 image whose PNG is a few kilobytes, far over the file-size limit of the cases.
std::vector<uint8_t> noisy_pixels() {
  std::vector<uint8_t> px(64 * 64 * 4);
  uint32_t x = 2463534242u;  // xorshift: noise that does not compress
  for (uint8_t& p : px) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    p = uint8_t(x);
  }
  return px;
}

// The still, cell, sheet and screenshot writer as the capture command reports it, and the
// crossing WAV writer as the command itself.
void write_png(const std::string& path) {
  if (!save_png(path, 64, 64, noisy_pixels())) {
    std::fprintf(stderr, "Couldn't write %s.\n", path.c_str());
    std::exit(1);
  }
  std::exit(0);
}
void write_wav(const std::string& path) { run_crossing_render({"render", "crossing", "--seconds", "0.1", "--out", path}); }

// Lets writes past `bytes` fail with EFBIG instead of killing the process (this child only).
void limit_file_size(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace

TEST(SafeWrite, FailedWritesKeepThePreviousFile) {
  const std::string old_bytes = "the previous good file";
  struct Case {
    const char* name;
    void (*write)(const std::string&);
    bool through_link;  // the destination is a symbolic link to the good file
  } cases[] = {
      {"png", write_png, false},
      {"png via link", write_png, true},
      {"wav", write_wav, false},
      {"wav via link", write_wav, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path good = dir.path / "good.out";
    std::ofstream(good) << old_bytes;
    std::vector<std::string> made = {"good.out"};
    fs::path destination = good;
    if (c.through_link) {
      destination = dir.path / "link.out";
      fs::create_symlink("good.out", destination);
      made.push_back("link.out");
    }
    const std::string path = destination.string();
    EXPECT_EXIT((limit_file_size(1024), c.write(path)), testing::ExitedWithCode(1),
                "Couldn't write " + path + "\\.\n");
    EXPECT_EQ(read_all(good), old_bytes);
    EXPECT_EQ(leftovers(dir.path, made), std::vector<std::string>{});
    if (c.through_link) {
      EXPECT_TRUE(fs::is_symlink(destination));
    }
  }
}

TEST(SafeWrite, FullDeviceIsWrittenInPlaceAndFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (auto write : {write_png, write_wav})
    EXPECT_EXIT(write("/dev/full"), testing::ExitedWithCode(1), "Couldn't write /dev/full\\.\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(SafeWrite, ReplacesFilesFollowsLinksAndLeavesDevicesInPlace) {
  test::TempDir dir;
  auto text = [](const char* content) {
    return [content](std::FILE* f) { return std::fputs(content, f) >= 0; };
  };
  struct Case {
    const char* name;
    const char* before;  // existing content, or none for a new name
    mode_t mode;
    bool link;
  } cases[] = {
      {"new.txt", nullptr, 0, false},
      {"old.txt", "old", 0640, false},
      {"linked.txt", "old", 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path / c.name;
    fs::path destination = file;
    if (c.before) {
      std::ofstream(file) << c.before;
      ::chmod(file.c_str(), c.mode);
    }
    if (c.link) {
      destination = dir.path / (std::string(c.name) + ".link");
      fs::create_symlink(file, destination);
    }
    ASSERT_TRUE(write_file_safely(destination, text("new")));
    EXPECT_EQ(read_all(file), "new");
    if (c.before) {
      struct stat st {};
      ::stat(file.c_str(), &st);
      EXPECT_EQ(st.st_mode & 07777, c.mode);  // the replacement keeps the permissions
    }
    if (c.link) {
      EXPECT_TRUE(fs::is_symlink(destination));
    }
  }
  // A device is written in place: renaming over it would replace the device node itself.
  EXPECT_TRUE(write_file_safely("/dev/null", text("gone")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // So is a name for an open descriptor (as /dev/stdout is, redirected to a file): the open file
  // gets the content, where a rename would put it at a name the descriptor no longer reaches.
  for (const char* names : {"/dev/fd/", "/proc/self/fd/"}) {
    SCOPED_TRACE(names);
    const fs::path held = dir.path / "held.txt";
    std::ofstream(held) << "old";
    int fd = ::open(held.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct stat before {}, after {};
    ::fstat(fd, &before);
    EXPECT_TRUE(write_file_safely(names + std::to_string(fd), text("new")));
    ::stat(held.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_all(held), "new");
    ::close(fd);
    fs::remove(held);
  }
  // A writer that gives up leaves nothing, under the final name or beside it.
  EXPECT_FALSE(write_file_safely(dir.path / "never.txt", [](std::FILE*) { return false; }));
  EXPECT_FALSE(fs::exists(dir.path / "never.txt"));
  EXPECT_EQ(leftovers(dir.path, {"new.txt", "old.txt", "linked.txt", "linked.txt.link"}), std::vector<std::string>{});
  // A chain of links that never ends is refused.
  fs::create_symlink("loop.b", dir.path / "loop.a");
  fs::create_symlink("loop.a", dir.path / "loop.b");
  EXPECT_FALSE(write_file_safely(dir.path / "loop.a", text("x")));
  EXPECT_TRUE(fs::is_symlink(dir.path / "loop.a"));
}

TEST(SafeWrite, AnImageThatCannotBeEncodedLeavesTheFileUntouched) {
  test::TempDir dir;
  const fs::path file = dir.path / "sheet.png";
  std::ofstream(file) << "good sheet";
  EXPECT_FALSE(save_png(file, 0, 0, {}));  // an empty sheet
  EXPECT_FALSE(save_png(file, 2, 1, std::vector<uint8_t>(7)));
  EXPECT_EQ(read_all(file), "good sheet");
}
