// Whole-file writes: a failed or interrupted write keeps the previous file, a rename replaces a
// file only where it loses nothing, what an ordinary open refuses is refused, the system follows
// the links. The PNG and WAV writers both go this way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <new>
#include <thread>

#include "capture/crossing.h"
#include "support/ordinary_user.h"
#include "support/support.h"
#include "util/file_write.h"
#include "util/png.h"

namespace fs = std::filesystem;

namespace {

// Names in the folder other than the ones the case made: a temporary file left behind.
std::vector<std::string> leftovers(const fs::path& folder, const std::vector<std::string>& made) {
  std::vector<std::string> extra;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (std::find(made.begin(), made.end(), name) == made.end()) extra.push_back(name);
  }
  return extra;
}

// A writer of `content`, and a whole-file write of it.
std::function<bool(std::FILE*)> text(const char* content) {
  return [content](std::FILE* f) { return std::fputs(content, f) >= 0; };
}
bool write_text(const fs::path& path, const char* content) { return write_file_safely(path, text(content)); }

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
void write_wav(const std::string& path) {
  run_crossing_render(capture::parse_crossing_options({"render", "crossing", "--seconds", "0.1", "--out", path}));
}

// Lets this process map at most `bytes` more than it has mapped now (this child only).
void limit_address_space(rlim_t bytes) {
  std::ifstream status("/proc/self/status");
  rlim_t mapped_kb = 0;
  for (std::string key; status >> key;)
    if (key == "VmSize:" && (status >> mapped_kb)) break;
  rlimit limit{mapped_kb * 1024 + bytes, mapped_kb * 1024 + bytes};
  setrlimit(RLIMIT_AS, &limit);
}

// The longest recording a WAV file holds with 1 GiB to spare: held whole it takes 8.6 GB.
void write_longest_wav(const std::string& path) {
  limit_address_space(rlim_t(1) << 30);
  run_crossing_render(capture::parse_crossing_options({"render", "crossing", "--seconds", "22369", "--out", path}));
}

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
      {"longest wav", write_longest_wav, false},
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
    EXPECT_EQ(test::read_all(good), old_bytes);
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
    EXPECT_EQ(test::read_all(file), "new");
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
    EXPECT_EQ(test::read_all(held), "new");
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
  EXPECT_EQ(test::read_all(file), "good sheet");
}

namespace {

constexpr uid_t kNobody = test::kOrdinaryUser;

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

enum class Outcome { Replaced, InPlace, Refused };

void make_file(const fs::path& file, mode_t mode, uid_t owner, gid_t group) {
  std::ofstream(file) << "old";
  ::chown(file.c_str(), owner, group);
  ::chmod(file.c_str(), mode);
}

}  // namespace

// The editors' rule: replaced by a rename where that loses nothing, written in place where it
// would lose something, refused where an ordinary open is refused; checked with the ids of an
// ordinary user where the case says so.
TEST(SafeWrite, EachDestinationIsReplacedWrittenInPlaceOrRefused) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into the folders made here
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    mode_t folder_mode;
    bool as_nobody;  // written as user and group 65534; the case's files are given away, so it needs root
    void (*setup)(const fs::path& file);  // makes what the case writes over, if anything
    Outcome outcome;
  } cases[] = {
      {"a new name", 0755, false, [](const fs::path&) {}, Outcome::Replaced},
      {"an ordinary file", 0755, false, [](const fs::path& file) { make_file(file, 0640, 0, 0); }, Outcome::Replaced},
      {"a file of the user's own, group and mode kept", 0777, true,
       [](const fs::path& file) { make_file(file, 0604, kNobody, kNobody); }, Outcome::Replaced},
      {"a read-only file of another user", 0777, true, [](const fs::path& file) { make_file(file, 0444, 0, 0); },
       Outcome::Refused},
      {"a writable file in a folder the user cannot write", 0755, true,
       [](const fs::path& file) { make_file(file, 0666, 0, 0); }, Outcome::InPlace},
      {"a file with another hard link", 0755, false,
       [](const fs::path& file) {
         make_file(file, 0644, 0, 0);
         fs::create_hard_link(file, file.parent_path() / "other-link.out");
       },
       Outcome::InPlace},
      {"a file whose owner the user cannot give", 0777, true, [](const fs::path& file) { make_file(file, 0666, 0, 0); },
       Outcome::InPlace},
      {"a file whose group the user cannot give", 0777, true,
       [](const fs::path& file) { make_file(file, 0664, kNobody, 0); }, Outcome::InPlace},
  };
  test::TempDir dir;
  ::chmod(dir.path.c_str(), 0755);
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_nobody && !root) {
      skipped.push_back(c.name);
      continue;
    }
    const fs::path folder = dir.path / std::to_string(&c - cases);
    fs::create_directory(folder);
    const fs::path file = folder / "file.out";
    c.setup(file);
    ::chmod(folder.c_str(), c.folder_mode);
    const bool existed = fs::exists(file);
    const struct stat before = stat_of(file);
    std::vector<std::string> names = names_in(folder);
    names.push_back(file.filename().string());

    const int failed = c.outcome == Outcome::Refused ? 1 : 0;
    EXPECT_EXIT((c.as_nobody && !test::become_ordinary_user() ? std::exit(99) : void(), std::exit(write_text(file, "new") ? 0 : 1)),
                testing::ExitedWithCode(failed), "");

    const struct stat after = stat_of(file);
    EXPECT_EQ(test::read_all(file), c.outcome == Outcome::Refused ? "old" : "new");
    if (existed) {
      EXPECT_EQ(after.st_ino == before.st_ino, c.outcome != Outcome::Replaced);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_EQ(after.st_nlink, before.st_nlink);
    }
    EXPECT_EQ(leftovers(folder, names), std::vector<std::string>{});
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped.size() << " cases need root to give files to user 65534";
}

// The system follows symbolic links, with its own protection for links planted in a sticky
// world-writable folder (fs.protected_symlinks): such a link is not followed, a link of one's
// own is.
namespace {
// Switches the kernel's protection of links in sticky world-writable folders on for a test (root
// only) and puts the setting back afterwards; `on` tells whether it is in force.
struct LinkProtection {
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
  std::string before = test::read_all(kSetting);
  bool on = before == "1\n";
  LinkProtection() {
    if (on || ::geteuid() != 0) return;
    std::ofstream(kSetting) << "1\n";
    on = test::read_all(kSetting) == "1\n";
  }
  ~LinkProtection() {
    if (test::read_all(kSetting) != before) std::ofstream(kSetting) << before;
  }
};
}  // namespace

TEST(SafeWrite, LinksAreFollowedByTheSystemWithItsProtections) {
  const LinkProtection protection;
  const bool protected_links = protection.on;
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    bool planted;  // the link belongs to another user than the writer and the folder's owner
    bool written;
  } cases[] = {
      {"a link of the writer's own", false, true},
      {"a link planted by another user", true, false},
  };
  int checked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.planted && (!protected_links || !root)) continue;
    test::TempDir dir;
    ::chmod(dir.path.c_str(), 01777);
    const fs::path file = dir.path / "target.out", link = dir.path / "link.out";
    std::ofstream(file) << "old";
    fs::create_symlink(file, link);
    if (c.planted) ::lchown(link.c_str(), kNobody, kNobody);
    EXPECT_EQ(write_text(link, "new"), c.written);
    EXPECT_EQ(test::read_all(file), c.written ? "new" : "old");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(leftovers(dir.path, {"target.out", "link.out"}), std::vector<std::string>{});
    checked++;
  }
  if (checked < int(std::size(cases)))
    GTEST_SKIP() << "a planted link can only be checked as root where fs.protected_symlinks is 1";
}

namespace {
size_t open_descriptors() {
  return size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}
}  // namespace

// A writer that throws (encoding allocates) leaves no temporary file and no open stream, and the
// previous file as it was.
TEST(SafeWrite, AWriterThatThrowsLeavesNothingBehind) {
  struct Case {
    const char* name;
    const char* before;  // the previous content, or none for a new name
  } cases[] = {{"a new name", nullptr}, {"an existing file", "old"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path file = dir.path / "out.png";
    std::vector<std::string> names;
    if (c.before) {
      std::ofstream(file) << c.before;
      names.push_back("out.png");
    }
    const size_t descriptors = open_descriptors();
    EXPECT_THROW(write_file_safely(file,
                                   [](std::FILE* f) -> bool {
                                     std::fputs("half an image", f);
                                     throw std::bad_alloc();
                                   }),
                 std::bad_alloc);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(leftovers(dir.path, names), std::vector<std::string>{});
    if (c.before) {
      EXPECT_EQ(test::read_all(file), c.before);
    }
  }
}

// Any name the file system takes can be written, up to its longest (255 bytes): the temporary
// name never grows with it.
TEST(SafeWrite, NamesUpToTheLongestAreWritable) {
  struct Case {
    size_t length;
    bool existing;
  } cases[] = {{248, false}, {255, false}, {255, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.existing ? " existing" : " new"));
    test::TempDir dir;
    const fs::path file = dir.path / (std::string(c.length - 4, 'a') + ".png");
    if (c.existing) std::ofstream(file) << "old";
    EXPECT_TRUE(write_text(file, "new"));
    EXPECT_EQ(test::read_all(file), "new");
    EXPECT_EQ(leftovers(dir.path, {file.filename().string()}), std::vector<std::string>{});
  }
}

namespace {

// Whether the process holds a file open in `folder`.
bool holds_file_in(pid_t pid, const fs::path& folder) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && target.string().rfind(folder.string() + "/", 0) == 0) return true;
  }
  return false;
}

// Waits for the child's end (killing it after `seconds`); its wait status.
int wait_for(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status;
}

}  // namespace

// `kivran render` ended by a signal part-way through writing its file leaves the previous file
// and nothing beside it.
TEST(SafeWrite, AnInterruptedRenderLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    int signal;
    bool file_size_limit;  // the system sends it when the file grows past the limit
  } cases[] = {
      {"SIGINT", SIGINT, false},
      {"SIGTERM", SIGTERM, false},
      {"SIGXFSZ", SIGXFSZ, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path folder = fs::canonical(dir.path);
    const fs::path file = folder / "crossing.wav";
    std::ofstream(file) << "the previous recording";
    const std::string binary = test::kivran_binary(), out = file.string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      rlimit no_core{0, 0}, small{1 << 16, 1 << 16};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (c.file_size_limit) ::setrlimit(RLIMIT_FSIZE, &small);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      std::signal(c.signal, SIG_DFL);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(binary.c_str(), binary.c_str(), "render", "crossing", "--seconds", "600", "--out", out.c_str(), nullptr);
      ::_exit(127);
    }
    if (!c.file_size_limit) {
      // Waits until the render is writing, then interrupts it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!holds_file_in(pid, folder) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      ::kill(pid, c.signal);
    }
    const int status = wait_for(pid, 60.0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(test::read_all(file), "the previous recording");
    EXPECT_EQ(leftovers(folder, {"crossing.wav"}), std::vector<std::string>{});
  }
}
