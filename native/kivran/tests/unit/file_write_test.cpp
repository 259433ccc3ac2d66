// Whole-file writes: a failed or interrupted write keeps the previous file, a rename replaces a
// file only where it loses nothing, what an ordinary open refuses is refused, the system follows
// the links. The PNG and WAV writers both go this way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <fstream>
#include <functional>
#include <new>
#include <thread>

#include "capture/capture.h"
#include "capture/crossing.h"
#include "support/ordinary_user.h"
#include "support/support.h"
#include "platform/output_file.h"
#include "platform/platform.h"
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
bool write_text(const fs::path& path, const char* content) {
  return bool(platform::write_whole_file(path, text(content)));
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
  if (const platform::WriteResult written = save_png(path, 64, 64, noisy_pixels()); !written) {
    std::fprintf(stderr, "Couldn't write %s: %s.\n", path.c_str(), written.reason.c_str());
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

// In this process only (a child with a mount namespace of its own): an empty file system over
// `folder`, /proc hidden as on a system without it, say.
bool mount_empty(const char* folder, unsigned long flags = 0) {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("none", folder, "tmpfs", flags, nullptr) == 0;
}
bool hide_proc() { return mount_empty("/proc"); }

// Whether `step` succeeds in a child process (a mount of its own, say): false where this machine
// does not allow it.
bool works_in_a_child(const std::function<bool()>& step) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(step() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Rows of a table this machine cannot run, each with its reason: recorded as the test's
// "skipped_rows" property and printed when the test ends. The rows that ran keep the result.
struct SkippedRows {
  std::string rows;
  void add(const std::string& row, const std::string& reason) {
    rows += (rows.empty() ? "" : "; ") + row + " (" + reason + ")";
  }
  ~SkippedRows() {
    if (rows.empty()) return;
    testing::Test::RecordProperty("skipped_rows", rows);
    std::printf("[  SKIPPED ROWS ] %s\n", rows.c_str());
  }
};

}  // namespace

TEST(SafeWrite, FailedWritesKeepThePreviousFile) {
  const std::string old_bytes = "the previous good file";
  struct Case {
    const char* name;
    void (*write)(const std::string&);
    bool through_link;  // the destination is a symbolic link to the good file
    bool through_cwd;   // named from the current folder's magic link, /proc/self/cwd
  } cases[] = {
      {"png", write_png, false, false},
      {"png via link", write_png, true, false},
      {"wav", write_wav, false, false},
      {"wav via link", write_wav, true, false},
      {"longest wav", write_longest_wav, false, false},
      {"png via /proc/self/cwd", write_png, false, true},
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
    const std::string path = c.through_cwd ? "/proc/self/cwd/good.out" : destination.string();
    EXPECT_EXIT((limit_file_size(1024), c.through_cwd && ::chdir(dir.path.c_str()) != 0 ? std::exit(99) : void(),
                 c.write(path)),
                testing::ExitedWithCode(1), "Couldn't write " + path + ": file too large\\.\n");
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
    EXPECT_EXIT(write("/dev/full"), testing::ExitedWithCode(1), "Couldn't write /dev/full: no space left on device\\.\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(SafeWrite, ReplacesFilesFollowsLinksAndLeavesDevicesInPlace) {
  test::TempDir dir;
  fs::create_directories(dir.path / "sub/deeper");
  struct Case {
    const char* file;         // the file that gets the content
    const char* before;       // its existing content, or none for a new name
    mode_t mode;
    const char* destination;  // the name written, as the command takes it
    const char* link;         // a symbolic link made first, leading to `target`
    const char* target;
  } cases[] = {
      {"new.txt", nullptr, 0, "new.txt", nullptr, nullptr},
      {"old.txt", "old", 0640, "old.txt", nullptr, nullptr},
      {"linked.txt", "old", 0600, "linked.txt.link", "linked.txt.link", "linked.txt"},
      // A link to a file not made yet: the file is made through it, and the link stays.
      {"made.txt", nullptr, 0, "made.txt.link", "made.txt.link", "made.txt"},
      // The system resolves ".." after the link, in the folder the link leads to.
      {"sub/x.txt", nullptr, 0, "down/../x.txt", "down", "sub/deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    const fs::path file = dir.path / c.file;
    if (c.before) {
      std::ofstream(file) << c.before;
      ::chmod(file.c_str(), c.mode);
    }
    if (c.link) fs::create_symlink(c.target, dir.path / c.link);
    ASSERT_TRUE(write_text(output_path((dir.path / c.destination).string()), "new"));
    EXPECT_EQ(test::read_all(file), "new");
    if (c.before) {
      struct stat st {};
      ::stat(file.c_str(), &st);
      EXPECT_EQ(st.st_mode & 07777, c.mode);  // the replacement keeps the permissions
    }
    if (c.link) {
      EXPECT_TRUE(fs::is_symlink(dir.path / c.link));
    }
  }
  EXPECT_FALSE(fs::exists(dir.path / "x.txt"));
  // A device is written in place: renaming over it would replace the device node itself.
  EXPECT_TRUE(write_text("/dev/null", "gone"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // So is a name for an open descriptor (as /dev/stdout is, redirected to a file), through the
  // descriptor itself: the open file gets the content at its offset, appended where it appends.
  struct Held {
    const char* names;
    int flags;
    off_t offset;
    const char* after;
  } held_cases[] = {
      {"/dev/fd/", O_RDWR, 0, "new"},
      {"/proc/self/fd/", O_RDWR, 0, "new"},
      {"/dev/fd/", O_WRONLY | O_APPEND, 0, "oldnew"},
      {"/proc/self/fd/", O_WRONLY, 3, "oldnew"},
  };
  for (const Held& c : held_cases) {
    SCOPED_TRACE(std::string(c.names) + " " + c.after);
    const fs::path held = dir.path / "held.txt";
    std::ofstream(held) << "old";
    int fd = ::open(held.c_str(), c.flags);
    ASSERT_GE(fd, 0);
    platform::note_inherited_descriptors();  // as a caller hands it over
    ::lseek(fd, c.offset, SEEK_SET);
    struct stat before {}, after {};
    ::fstat(fd, &before);
    EXPECT_TRUE(write_text(c.names + std::to_string(fd), "new"));
    ::stat(held.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(test::read_all(held), c.after);
    ::close(fd);
    fs::remove(held);
  }
  // A writer that gives up leaves nothing, under the final name or beside it, nor where a link
  // to a file not made yet leads; it is reported as giving up.
  fs::create_symlink("never-made.txt", dir.path / "never.link");
  for (const char* never : {"never.txt", "never.link"}) {
    SCOPED_TRACE(never);
    EXPECT_EQ(platform::write_whole_file(dir.path / never, [](std::FILE*) { return false; }).reason,
              "its content could not be made");
  }
  EXPECT_FALSE(fs::exists(dir.path / "never.txt"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "never.link"));
  EXPECT_EQ(leftovers(dir.path, {"new.txt", "old.txt", "linked.txt", "linked.txt.link", "made.txt", "made.txt.link",
                                 "sub", "down", "never.link"}),
            std::vector<std::string>{});
  // A chain of links that never ends is refused.
  fs::create_symlink("loop.b", dir.path / "loop.a");
  fs::create_symlink("loop.a", dir.path / "loop.b");
  EXPECT_FALSE(write_text(dir.path / "loop.a", "x"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "loop.a"));
}

// A link into a folder that does not exist is refused as the shell's `>` refuses it: the kernel's
// "no such file or directory", the link kept, nothing made.
TEST(SafeWrite, ALinkIntoAMissingFolderIsRefusedAndKept) {
  struct Case {
    const char* name;
    void (*write)(const std::string&);
    std::string target;  // the link's text; "@" stands for the test's folder
  } cases[] = {
      {"a relative target", write_wav, "../nowhere/x.wav"},
      {"an absolute target", write_wav, "@/nowhere/x.wav"},
      {"a target through sub/../..", write_wav, "sub/../../nowhere/x.wav"},
      {"a still", write_png, "../nowhere/x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    fs::create_directories(dir.path / "d/sub");
    std::string target = c.target;
    if (target[0] == '@') target = dir.path.string() + target.substr(1);
    const fs::path link = dir.path / "d/l.out";
    fs::create_symlink(target, link);
    EXPECT_EXIT(c.write(link.string()), testing::ExitedWithCode(1),
                "Couldn't write " + link.string() + ": no such file or directory\\.\n");
    EXPECT_TRUE(fs::is_symlink(link));
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(link, ec).string(), target);
    EXPECT_EQ(leftovers(dir.path / "d", {"l.out", "sub"}), std::vector<std::string>{});
    EXPECT_EQ(leftovers(dir.path, {"d"}), std::vector<std::string>{});
  }
}

// Missing folders are made only for a name that can be a file and where the path then passes
// through them (as `mkdir -p` makes them, but no ".." after a missing name, which the system
// refuses, and no name longer than the file system takes), and a folder that cannot be made is
// reported with its own error; checked as an ordinary user where the case says so.
TEST(SafeWrite, FoldersAreMadeOnlyForAFile) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into the folder made here
  const std::string too_long(256, 'x');  // a name one byte longer than the file systems take
  struct Case {
    const char* name;
    void (*write)(const std::string&);
    std::string out;     // under the test's folder
    const char* reason;  // none: written
    bool as_nobody;  // written as user 65534 where the test runs as root
    bool read_only;  // the test's folder is a read-only file system (a mount of its own)
    std::vector<std::string> after;  // what the test's folder then holds
    bool relative = false;  // given relative to the root, which is the test's folder
    const char* link = nullptr;  // the target of a symbolic link "link" in the test's folder
  } cases[] = {
      {"missing folders", write_wav, "a/b/c.wav", nullptr, false, false, {"a"}},
      {"a still in missing folders", write_png, "a/b/c.png", nullptr, false, false, {"a"}},
      {"a folder name", write_wav, "nofolder/", "is a directory", false, false, {}},
      {"a still's folder name", write_png, "nofolder/", "is a directory", false, false, {}},
      {"a name that leads back out", write_wav, "x.wav/..", "is a directory", false, false, {}},
      {"a folder the user cannot make", write_wav, "locked/sub/x.wav", "permission denied", true, false, {"locked"}},
      {"a folder on a read-only file system", write_wav, "sub/x.wav", "read-only file system", false, true, {}},
      {"a .. after a missing folder", write_wav, "locked/nofolder/../x.wav", "no such file or directory", false, false,
       {}},
      {"..s after missing folders", write_wav, "a/b/../../c/../x.wav", "no such file or directory", false, false, {}},
      {"a still's folder past a missing one", write_png, "nofolder/../at-0.0500.png", "no such file or directory",
       false, false, {}},
      {"a relative path past a missing folder", write_wav, "nofolder/../x.wav", "no such file or directory", false,
       false, {}, true},
      {"a relative path past a link and a missing folder", write_wav, "link/../nofolder/../x.wav",
       "no such file or directory", false, false, {"link"}, true, "locked"},
      {"a last name too long after missing folders", write_wav, "a/b/" + too_long, "file name too long", false, false,
       {}},
      {"a missing folder's name too long", write_wav, "a/" + too_long + "/x.wav", "file name too long", false, false,
       {}},
      {"a .. after a folder there is", write_wav, "locked/../a/x.wav", nullptr, false, false, {"a"}},
      {"a . among missing folders", write_png, "a/./b/x.png", nullptr, false, false, {"a"}},
  };
  SkippedRows skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    ::chmod(dir.path.c_str(), 0755);
    fs::create_directory(dir.path / "locked");
    ::chmod((dir.path / "locked").c_str(), 0555);  // nobody makes a folder in it, unless root
    if (c.link) fs::create_symlink(c.link, dir.path / "link");
    const std::string out = (dir.path / c.out).string();
    const auto read_only = [&] { return mount_empty(dir.path.c_str(), MS_RDONLY); };
    if (c.read_only && !works_in_a_child(read_only)) {
      skipped.add(c.name, "needs a mount namespace of its own, which this machine does not allow");
      continue;
    }
    EXPECT_EXIT(((c.read_only && !read_only()) || (c.as_nobody && ::geteuid() == 0 && !test::become_ordinary_user())
                     ? std::exit(99)
                     : void(),
                 c.relative ? void(::setenv("KIVRAN_ROOT", dir.path.c_str(), 1)) : void(),
                 c.write(c.relative ? c.out : out), std::exit(0)),
                testing::ExitedWithCode(c.reason ? 1 : 0),
                c.reason ? "Couldn't write " + out + ": " + c.reason + "\\.\n" : std::string());
    if (!c.reason) {
      EXPECT_TRUE(fs::is_regular_file(out));
    }
    std::vector<std::string> expected = c.after;
    if (std::find(expected.begin(), expected.end(), "locked") == expected.end()) expected.push_back("locked");
    EXPECT_EQ(leftovers(dir.path, expected), std::vector<std::string>{});
    EXPECT_EQ(leftovers(dir.path / "locked", {}), std::vector<std::string>{});
  }
}

namespace {
// How the descriptor of a case is had: handed over at the start (the record of the caller's
// descriptors made after it is open), opened by the program after the start, handed over but
// then closed and its number reused for a file of the program's own, standard output closed at
// the start, or the number the writer's own first descriptor (its folder) takes.
enum class Start { HandedOver, OpenedSince, ReusedSince, StdoutClosed, WritersOwn };

// In the child: the record of the caller's descriptors made as the case's start has it, and the
// name written, standard output or descriptor N made `fd` (the name's number) where it counts.
std::string descriptor_name(const char* pattern, int fd, Start start, const fs::path& file) {
  const bool standard = std::string(pattern) == "/dev/stdout";
  if (standard) ::dup2(fd, 1);
  if (start == Start::StdoutClosed) ::close(1);
  platform::note_inherited_descriptors();
  if (start == Start::OpenedSince) fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (start == Start::ReusedSince) {
    ::close(fd);
    const int own = ::open((file.string() + ".own").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::dup2(own, fd);
    ::close(own);
  }
  if (start == Start::WritersOwn) {
    fd = ::dup(0);  // the lowest free number, which the writer's next open takes
    ::close(fd);
  }
  return standard ? pattern : pattern + std::to_string(fd);
}
}  // namespace

// A name of one of the descriptors the caller handed over is written through the descriptor,
// which is never opened again: a socket (which no open reaches) and a file the user could not
// open (the shell opened it) both take the content. A descriptor open for reading only is opened
// as any name is. A number the caller did not hand over is refused and nothing goes through it:
// none is open there, or the program's own (opened since, or the writer's folder), or the null
// device held on a standard descriptor closed at the start. A number not written as the system
// writes it names nothing.
TEST(SafeWrite, DescriptorNamesAreWrittenThroughTheDescriptor) {
  GTEST_FLAG_SET(death_test_style, "fast");
  enum Kind { Socket, PrivateFile, ReadOnlyFile, Closed };
  struct Case {
    const char* name;
    const char* pattern;  // the name written, the descriptor's number appended
    Kind kind;            // a private file is root's, of mode 0600, open for writing
    bool as_nobody;
    const char* reason;  // empty: written
    Start start = Start::HandedOver;
  } cases[] = {
      {"a socket as /dev/stdout", "/dev/stdout", Socket, false, ""},
      {"a socket as /dev/fd/N", "/dev/fd/", Socket, false, ""},
      {"a socket as /proc/self/fd/N", "/proc/self/fd/", Socket, false, ""},
      {"another user's private file as /dev/stdout", "/dev/stdout", PrivateFile, true, ""},
      {"another user's private file as /dev/fd/N", "/dev/fd/", PrivateFile, true, ""},
      {"a file open for reading only", "/dev/fd/", ReadOnlyFile, false, ""},
      {"a number that is no open descriptor", "/dev/fd/", Closed, false, "bad file descriptor"},
      {"a leading zero, /dev/fd/0N", "/dev/fd/0", PrivateFile, false, "no such file or directory"},
      {"leading zeros, /proc/self/fd/00N", "/proc/self/fd/00", Socket, false, "no such file or directory"},
      {"a socket as /proc/thread-self/fd/N", "/proc/thread-self/fd/", Socket, false, ""},
      {"a file the program opened since the start", "/dev/fd/", PrivateFile, false, "bad file descriptor",
       Start::OpenedSince},
      {"a file the program opened since, as /proc/thread-self/fd/N", "/proc/thread-self/fd/", PrivateFile, false,
       "bad file descriptor", Start::OpenedSince},
      {"a number handed over, closed and reused since", "/dev/fd/", PrivateFile, false, "bad file descriptor",
       Start::ReusedSince},
      {"the number the writer's folder takes", "/dev/fd/", Closed, false, "bad file descriptor", Start::WritersOwn},
      {"/dev/stdout closed at the start", "/dev/stdout", PrivateFile, false, "bad file descriptor",
       Start::StdoutClosed},
  };
  SkippedRows skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_nobody && ::geteuid() != 0) {
      skipped.add(c.name, "a file the user cannot open needs root to make");
      continue;
    }
    test::TempDir dir;
    const fs::path file = dir.path / "private.out";
    int ends[2] = {-1, -1};
    if (c.kind == Socket) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    } else {
      ends[0] = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      ASSERT_GE(ends[0], 0);
      if (c.kind != PrivateFile) ::close(ends[0]);
      if (c.kind == ReadOnlyFile) ends[0] = ::open(file.c_str(), O_RDONLY);
      if (c.kind == Closed) ends[0] = 1000;  // far above what the test and its child hold open
      ASSERT_EQ(::fcntl(ends[0], F_GETFD) < 0, c.kind == Closed);
    }
    EXPECT_EXIT((c.as_nobody && !test::become_ordinary_user() ? std::exit(99) : void(),
                 ::_exit(platform::write_whole_file(descriptor_name(c.pattern, ends[0], c.start, file), text("new"))
                                     .reason == c.reason
                             ? 0
                             : 1)),
                testing::ExitedWithCode(0), "");
    if (c.kind != Closed) ::close(ends[0]);
    std::string got;
    if (c.kind == Socket) {
      char buffer[16];
      const ssize_t n = ::read(ends[1], buffer, sizeof buffer);
      got.assign(buffer, size_t(std::max<ssize_t>(n, 0)));
      ::close(ends[1]);
    } else {
      got = test::read_all(file);
    }
    EXPECT_EQ(got, *c.reason ? "" : "new");
  }
}

// An image that cannot be encoded leaves the file as it was, and the reason names what failed.
TEST(SafeWrite, AnImageThatCannotBeEncodedLeavesTheFileUntouched) {
  const std::string no_size = "a PNG can't hold an image of that size";
  struct Case {
    const char* name;
    uint32_t width, height;
    size_t bytes;
    std::string reason;
  } cases[] = {
      {"an empty sheet", 0, 0, 0, no_size},
      {"fewer bytes than pixels", 2, 1, 7, no_size},
      // Wider than the encoder takes: it fails on its own, with no system error.
      {"wider than the encoder takes", 1000001, 1, 4000004, "the PNG encoder failed: invalid IHDR data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path file = dir.path / "sheet.png";
    std::ofstream(file) << "good sheet";
    EXPECT_EQ(save_png(file, c.width, c.height, std::vector<uint8_t>(c.bytes)).reason, c.reason);
    EXPECT_EQ(test::read_all(file), "good sheet");
    EXPECT_EQ(leftovers(dir.path, {"sheet.png"}), std::vector<std::string>{});
  }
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

bool make_file(const fs::path& file, mode_t mode, uid_t owner, gid_t group) {
  std::ofstream(file) << "old";
  return ::chown(file.c_str(), owner, group) == 0 && ::chmod(file.c_str(), mode) == 0;
}
// A file of the user running the test, and the user a file is given to as another user's
// (root cannot be given a file, so a case that needs one then needs root).
bool make_own_file(const fs::path& file, mode_t mode) { return make_file(file, mode, ::geteuid(), ::getegid()); }
uid_t another_user() { return ::geteuid() == 0 ? kNobody : 0; }
// A file of the user who writes in the cases run as an ordinary user: user 65534 where the test
// runs as root (which gives the file away), else the user running the test.
bool make_writers_file(const fs::path& file, mode_t mode) {
  return ::geteuid() == 0 ? make_file(file, mode, kNobody, kNobody) : make_own_file(file, mode);
}

// A POSIX ACL in the system's form, as `attribute` (the access or the default ACL):
// user::rw- user:65534:rw- group::--- mask::rw- other::---.
bool give_acl(const fs::path& file, const char* attribute = "system.posix_acl_access") {
  struct Entry {
    uint16_t tag, permissions;
    uint32_t id;
  } entries[] = {{0x01, 6, ~0u}, {0x02, 6, kNobody}, {0x04, 0, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  const uint32_t version = 2;
  std::string value(reinterpret_cast<const char*>(&version), sizeof version);
  value.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return ::setxattr(file.c_str(), attribute, value.data(), value.size(), 0) == 0;
}

// A folder whose default ACL gives user 65534 read and write access to every new file in it.
bool give_default_acl(const fs::path& file) { return give_acl(file.parent_path(), "system.posix_acl_default"); }

// The file's access ACL as the system stores it; empty without one.
std::string access_acl(const fs::path& file) {
  char value[256];
  const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", value, sizeof value);
  return n > 0 ? std::string(value, size_t(n)) : std::string();
}

// Sets or clears a folder's append-only flag (chattr +a).
bool set_append_only(const fs::path& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return done;
}

// Switches a protection of the kernel's on for a test (root only) and puts the setting back
// afterwards; `on` tells whether it is in force.
struct KernelProtection {
  const char* setting;
  std::string before = test::read_all(setting);
  bool on = before == "1\n";
  explicit KernelProtection(const char* path) : setting(path) {
    if (on || ::geteuid() != 0) return;
    std::ofstream(setting) << "1\n";
    on = test::read_all(setting) == "1\n";
  }
  ~KernelProtection() {
    if (test::read_all(setting) != before) std::ofstream(setting) << before;
  }
};
constexpr const char* kRegularProtection = "/proc/sys/fs/protected_regular";


// Whether any file of the process was open to others before fchmod gave it its mode.
std::atomic<bool> exposed{false};

}  // namespace

// Every fsync of this program: whether a folder was synced (a new or changed name made lasting),
// and, where a case asks for it, a failing sync of a file or of a folder.
std::atomic<bool> folder_synced{false};
std::atomic<int> failing_sync{0};  // S_IFREG or S_IFDIR: syncs of that kind fail with EIO
extern "C" int fsync(int fd) {
  struct stat st {};
  const int kind = ::fstat(fd, &st) == 0 ? int(st.st_mode & S_IFMT) : 0;
  if (kind == S_IFDIR) folder_synced = true;
  if (kind != 0 && kind == failing_sync) {
    errno = EIO;
    return -1;
  }
  return int(::syscall(SYS_fsync, fd));
}

// Every fchmod of this program: the writer gives its new file the old file's mode, and the new
// file must have been private until then.
extern "C" int fchmod(int fd, mode_t mode) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077)) exposed = true;
  return int(::syscall(SYS_fchmod, fd, mode));
}

// The editors' rule: replaced by a rename where that loses nothing, written in place where it
// would lose something, refused where an ordinary open is refused; checked with the ids of an
// ordinary user where the case says so.
TEST(SafeWrite, EachDestinationIsReplacedWrittenInPlaceOrRefused) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into the folders made here
  const bool root = ::geteuid() == 0;
  const KernelProtection regular_protection(kRegularProtection);
  struct Case {
    const char* name;
    mode_t folder_mode;
    bool as_nobody;  // run by root, written as user and group 65534; run by anyone else, as that user
    bool without_proc;
    bool (*setup)(const fs::path& file);  // makes what the case writes over, if anything; false: not here
    Outcome outcome;
  } cases[] = {
      {"a new name", 0755, false, false, [](const fs::path&) { return true; }, Outcome::Replaced},
      {"an ordinary file", 0755, false, false, [](const fs::path& file) { return make_own_file(file, 0640); },
       Outcome::Replaced},
      {"an ordinary file where /proc is missing", 0755, false, true,
       [](const fs::path& file) { return make_own_file(file, 0600); }, Outcome::Replaced},
      {"a file of the user's own, group and mode kept", 0777, true, false,
       [](const fs::path& file) { return make_writers_file(file, 0604); }, Outcome::Replaced},
      {"a read-only file of another user", 0777, true, false,
       [](const fs::path& file) { return make_file(file, 0444, 0, 0); }, Outcome::Refused},
      {"a file another user planted in a sticky folder", 01777, false, false,
       [](const fs::path& file) {
         return make_file(file, 0666, another_user(), another_user()) && test::read_all(kRegularProtection) != "0\n";
       },
       Outcome::Refused},
      {"a writable file in a folder the user cannot write", 0555, true, false,
       [](const fs::path& file) { return make_own_file(file, 0666); }, Outcome::InPlace},
      {"a file with another hard link", 0755, false, false,
       [](const fs::path& file) {
         const bool made = make_own_file(file, 0644);
         fs::create_hard_link(file, file.parent_path() / "other-link.out");
         return made;
       },
       Outcome::InPlace},
      {"a file whose owner the user cannot give", 0777, true, false,
       [](const fs::path& file) { return make_file(file, 0666, 0, 0); }, Outcome::InPlace},
      {"a file whose group the user cannot give", 0777, true, false,
       [](const fs::path& file) { return make_file(file, 0664, kNobody, 0); }, Outcome::InPlace},
      {"a file with a POSIX ACL", 0755, false, false,
       [](const fs::path& file) { return make_own_file(file, 0600) && give_acl(file); }, Outcome::InPlace},
      {"an ordinary file in a folder with a default ACL", 0755, false, false,
       [](const fs::path& file) { return make_own_file(file, 0640) && give_default_acl(file); }, Outcome::Replaced},
      {"a file of the user's own in a folder with a default ACL", 0777, true, false,
       [](const fs::path& file) { return make_writers_file(file, 0600) && give_default_acl(file); },
       Outcome::Replaced},
      {"a file with an attribute of the system's security policy", 0755, false, false,
       [](const fs::path& file) {
         return make_own_file(file, 0644) && ::setxattr(file.c_str(), "security.kivran", "set", 3, 0) == 0;
       },
       Outcome::Replaced},
      {"a file with an extended attribute", 0755, false, false,
       [](const fs::path& file) {
         return make_own_file(file, 0644) && ::setxattr(file.c_str(), "user.origin", "kept", 4, 0) == 0;
       },
       Outcome::InPlace},
      {"a file bind-mounted over its name", 0755, false, false,
       [](const fs::path& file) {
         const fs::path source = file.parent_path() / "source.out";
         return make_own_file(file, 0644) && make_own_file(source, 0644) &&
                ::mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0;
       },
       Outcome::InPlace},
      {"a file in an append-only folder", 0755, false, false,
       [](const fs::path& file) { return make_own_file(file, 0644) && set_append_only(file.parent_path(), true); },
       Outcome::InPlace},
      {"a new name in an append-only folder", 0755, false, false,
       [](const fs::path& file) { return set_append_only(file.parent_path(), true); }, Outcome::InPlace},
  };
  test::TempDir dir;
  ::chmod(dir.path.c_str(), 0755);
  SkippedRows skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path / std::to_string(&c - cases);
    fs::create_directory(folder);
    const fs::path file = folder / "file.out";
    if (!c.setup(file)) {
      skipped.add(c.name, "its setup needs root, or what this machine does not allow");
      set_append_only(folder, false);
      continue;
    }
    if (c.without_proc && !works_in_a_child(hide_proc)) {
      skipped.add(c.name, "needs a mount namespace of its own, which this machine does not allow");
      continue;
    }
    ::chmod(folder.c_str(), c.folder_mode);
    const bool existed = fs::exists(file);
    const struct stat before = stat_of(file);
    const std::string acl_before = access_acl(file);
    std::vector<std::string> names = names_in(folder);
    names.push_back(file.filename().string());

    // 1: not written; 2: the new file was open to others before it had its mode; 3: a new or
    // changed name was not made lasting. The child ends at once: a leak check at exit would
    // need the /proc that a case hides.
    const bool renamed = c.outcome == Outcome::Replaced || (!existed && c.outcome == Outcome::InPlace);
    const int failed = c.outcome == Outcome::Refused ? 1 : 0;
    EXPECT_EXIT(((c.without_proc && !hide_proc()) || (c.as_nobody && root && !test::become_ordinary_user())
                     ? std::exit(99)
                     : void(),
                 ::umask(022), exposed = false, folder_synced = false,
                 ::_exit(!write_text(file, "new") ? 1 : exposed ? 2 : renamed && !folder_synced ? 3 : 0)),
                testing::ExitedWithCode(failed), "");

    const struct stat after = stat_of(file);
    EXPECT_EQ(test::read_all(file), c.outcome == Outcome::Refused ? "old" : "new");
    if (existed) {
      EXPECT_EQ(after.st_ino == before.st_ino, c.outcome != Outcome::Replaced);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_EQ(after.st_nlink, before.st_nlink);
      EXPECT_EQ(access_acl(file), acl_before);  // exactly the old file's access
    }
    EXPECT_EQ(leftovers(folder, names), std::vector<std::string>{});
    ::umount2(file.c_str(), MNT_DETACH);
    set_append_only(folder, false);
    ::chmod(folder.c_str(), 0755);  // so that an ordinary user can remove what the case left
  }
}

// A sync that fails is a failed write, whether of the new file or of the folder that gets its name;
// the reason keeps the system's, and says where the new file is in place by then.
TEST(SafeWrite, AFailedSyncIsAFailedWrite) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string in_place = "the new file is in place, but its folder could not be synced (input/output error)";
  struct Case {
    const char* name;
    int failing;  // the kind of file whose sync fails
    bool append_only;  // the new name is made in place, in a folder that only appends
    std::string reason;
    const char* after;  // what the file then holds, if it exists
  } cases[] = {
      {"the new file's sync", S_IFREG, false, "input/output error", nullptr},
      {"the folder's sync after the rename", S_IFDIR, false, in_place, "new"},
      {"the folder's sync after a name made in place", S_IFDIR, true, in_place, "new"},
  };
  SkippedRows skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.append_only && !set_append_only(dir.path, true)) {
      skipped.add(c.name, "setting a folder append-only needs root and a file system that allows it");
      continue;
    }
    const fs::path file = dir.path / "new.out";
    EXPECT_EXIT((failing_sync = c.failing,
                 ::_exit(platform::write_whole_file(file, text("new")).reason == c.reason ? 0 : 1)),
                testing::ExitedWithCode(0), "");
    EXPECT_EQ(fs::exists(file), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(test::read_all(file), c.after);
    }
    set_append_only(dir.path, false);
  }
}

// The system follows symbolic links, with its own protection for links planted in a sticky
// world-writable folder (fs.protected_symlinks): such a link is not followed, a link of one's
// own is.
TEST(SafeWrite, LinksAreFollowedByTheSystemWithItsProtections) {
  const KernelProtection protection("/proc/sys/fs/protected_symlinks");
  const bool protected_links = protection.on;
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    bool planted;  // the link belongs to another user than the writer and the folder's owner
    bool written;
    bool dangling = false;  // the link leads to no file yet
  } cases[] = {
      {"a link of the writer's own", false, true},
      {"a link planted by another user", true, false},
      {"a link of the writer's own to no file yet", false, true, true},
      {"a link planted by another user to no file yet", true, false, true},
  };
  SkippedRows skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.planted && (!protected_links || !root)) {
      skipped.add(c.name, "can only be checked as root where fs.protected_symlinks is 1");
      continue;
    }
    test::TempDir dir;
    ::chmod(dir.path.c_str(), 01777);
    const fs::path file = dir.path / "target.out", link = dir.path / "link.out";
    if (!c.dangling) std::ofstream(file) << "old";
    fs::create_symlink(file, link);
    if (c.planted) ::lchown(link.c_str(), kNobody, kNobody);
    EXPECT_EQ(write_text(link, "new"), c.written);
    if (c.written || !c.dangling) {
      EXPECT_EQ(test::read_all(file), c.written ? "new" : "old");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(leftovers(dir.path, {"target.out", "link.out"}), std::vector<std::string>{});
  }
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
    EXPECT_THROW(platform::write_whole_file(file,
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

// Whether the process holds a file open in `folder` other than `file`: the new one it writes.
bool writes_beside(pid_t pid, const fs::path& folder, const fs::path& file) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && target != file && target.string().rfind(folder.string() + "/", 0) == 0) return true;
  }
  return false;
}

// Whether the child has ended (it is not reaped here).
bool ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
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

// Where a case asks for it, the handler that removes the names (in a child) first sends a second
// signal to the whole process, as `timeout` sends one to the process and then to its group, and
// goes on only once another thread has taken it; it then writes a byte to `twice_report`.
std::atomic<int> second_signal{0};
std::atomic<bool> second_taken{false};
int twice_report = -1;
extern "C" void kivran_ending_signal_taken(int sig, bool removing) {
  if (!removing) {
    second_taken = true;
    return;
  }
  if (second_signal.exchange(0) == 0) return;
  ::kill(::getpid(), sig);
  while (!second_taken.load()) ::sched_yield();
  const char taken = 't';
  if (::write(twice_report, &taken, 1) != 1) ::_exit(97);
}

namespace {
// The next byte the child writes to `fd`, or 0 at its end or after `seconds`.
char next_byte(int fd, int seconds) {
  pollfd ready{fd, POLLIN, 0};
  char byte = 0;
  return ::poll(&ready, 1, seconds * 1000) == 1 && ::read(fd, &byte, 1) == 1 ? byte : 0;
}

// A child of this process with no core file and no signal blocked, and a pipe from it: `report`
// is the end each side keeps (the child's writes, the parent's reads).
pid_t fork_reporting(int& report) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  const pid_t pid = ::fork();
  ::close(ends[pid == 0 ? 0 : 1]);
  report = ends[pid == 0 ? 1 : 0];
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  }
  return pid;
}
}  // namespace

// The crossing render ended by a signal part-way through writing its file leaves the previous
// file and nothing beside it; written through a link to no file yet, it leaves no file there. The
// render runs in a child of this program, as the command runs it.
TEST(SafeWrite, AnInterruptedRenderLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    int signal;
    bool file_size_limit;  // the system sends it when the file grows past the limit
    bool without_proc;     // the temporary file has a name from the start
    bool twice;            // a second signal arrives while the first removes the names, in another thread
    bool dangling_link;    // the name given is a link to a file that does not exist yet
  } cases[] = {
      {"SIGINT", SIGINT, false, false, false, false},
      {"SIGTERM", SIGTERM, false, false, false, false},
      {"SIGXFSZ", SIGXFSZ, true, false, false, false},
      {"SIGHUP where /proc is missing", SIGHUP, false, true, false, false},
      {"SIGQUIT where /proc is missing", SIGQUIT, false, true, false, false},
      {"SIGHUP twice where /proc is missing", SIGHUP, false, true, true, false},
      {"SIGTERM twice where /proc is missing", SIGTERM, false, true, true, false},
      {"SIGTERM through a dangling link", SIGTERM, false, false, false, true},
      {"SIGINT through a dangling link", SIGINT, false, false, false, true},
      {"SIGHUP through a dangling link", SIGHUP, false, false, false, true},
      {"SIGTERM twice through a dangling link", SIGTERM, false, false, true, true},
  };
  SkippedRows skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path folder = fs::canonical(dir.path);
    const fs::path file = folder / "crossing.wav";
    const fs::path named = c.dangling_link ? folder / "link.wav" : file;
    if (c.dangling_link) {
      fs::create_symlink("crossing.wav", named);
    } else {
      std::ofstream(file) << "the previous recording";
    }
    const std::string out = named.string();
    int report = -1;
    const pid_t pid = fork_reporting(report);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      twice_report = report;
      rlimit small{1 << 16, 1 << 16};
      if (c.file_size_limit) ::setrlimit(RLIMIT_FSIZE, &small);
      if (c.without_proc && !hide_proc()) ::_exit(98);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (c.twice) {
        second_signal = c.signal;
        std::thread([] {
          for (;;) ::pause();
        }).detach();
      }
      run_crossing_render(capture::parse_crossing_options({"render", "crossing", "--seconds", "600", "--out", out}));
      ::_exit(0);
    }
    if (!c.file_size_limit) {
      // Waits until the render is writing, then interrupts it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!writes_beside(pid, folder, named) && !ended(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      ::kill(pid, c.signal);
    }
    const int status = wait_for(pid, 60.0);
    const char reported = next_byte(report, 0);
    ::close(report);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 98) {
      skipped.add(c.name, "needs a mount namespace of its own, which this machine does not allow");
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(reported, c.twice ? 't' : 0) << "the second signal was not taken while the first removed the names";
    if (c.dangling_link) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
      EXPECT_TRUE(fs::is_symlink(named));
      EXPECT_EQ(leftovers(folder, {"link.wav"}), std::vector<std::string>{});
    } else {
      EXPECT_EQ(test::read_all(file), "the previous recording");
      EXPECT_EQ(leftovers(folder, {"crossing.wav"}), std::vector<std::string>{});
    }
  }
}

namespace {
int interrupts[2] = {-1, -1};  // the console interrupt's handler writes a byte to [1] each time
void on_interrupt(void*) {
  const char byte = 'i';
  if (::write(interrupts[1], &byte, 1) != 1) ::_exit(97);
}
}  // namespace

// The window mode's console interrupt: after the first SIGINT or SIGTERM the process goes on,
// the second ends it by its own signal, and the file a write through a link to no file yet is
// making goes with it. The write runs in a child of this program, its writer waiting on the
// interrupts.
TEST(SafeWrite, ASecondConsoleInterruptEndsTheWriteAndLeavesNoFile) {
  struct Case {
    const char* name;
    int first, second;
  } cases[] = {
      {"SIGINT, SIGINT", SIGINT, SIGINT},
      {"SIGTERM, SIGTERM", SIGTERM, SIGTERM},
      {"SIGINT, SIGTERM", SIGINT, SIGTERM},
      {"SIGTERM, SIGINT", SIGTERM, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path folder = fs::canonical(dir.path);
    fs::create_symlink("shot.png", folder / "link.png");
    int report = -1;
    const pid_t pid = fork_reporting(report);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::pipe(interrupts) != 0 || !platform::install_console_interrupt(on_interrupt, nullptr)) ::_exit(96);
      platform::write_whole_file(folder / "link.png", [&](std::FILE*) {
        char byte = 'w';  // writing; then, once interrupted, still running
        if (::write(report, &byte, 1) != 1 || ::read(interrupts[0], &byte, 1) != 1) ::_exit(95);
        byte = 'r';
        if (::write(report, &byte, 1) != 1) ::_exit(95);
        for (;;) ::pause();
        return true;
      });
      ::_exit(0);
    }
    EXPECT_EQ(next_byte(report, 30), 'w');
    ::kill(pid, c.first);
    EXPECT_EQ(next_byte(report, 30), 'r');
    ::kill(pid, c.second);
    const int status = wait_for(pid, 30.0);
    ::close(report);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.second) << status;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "shot.png")));
    EXPECT_EQ(leftovers(folder, {"link.png"}), std::vector<std::string>{});
  }
}

// Where a case arms it, the next open that may make a file first makes this one, as another
// process may between the opens of a write.
std::atomic<const char*> made_meanwhile{nullptr};
extern "C" int openat(int folder, const char* name, int flags, ...) {
  int mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, int);
    va_end(args);
  }
  if (const char* other = flags & O_CREAT ? made_meanwhile.exchange(nullptr) : nullptr) {
    const int fd = int(::syscall(SYS_openat, AT_FDCWD, other, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd >= 0 && ::write(fd, "another's", 9) == 9) ::close(fd);
  }
  return int(::syscall(SYS_openat, folder, name, flags, mode));
}

// A write through a link to no file yet makes the file where the link leads, as the system's own
// open would make it for that user; one that fails takes away the file it made there, and only
// that: a file another process made there meanwhile stays. Each write runs in a child, as an
// ordinary user where the case says so.
TEST(SafeWrite, AWriteThroughADanglingLinkRemovesOnlyItsOwnFile) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into the folder made here
  struct Case {
    const char* name;
    const char* target;    // where the link leads, under the test's folder
    bool gives_up;         // the writer makes no content
    bool made_by_another;  // a file is made there between the write's opens
    bool as_nobody;
    const char* reason;  // why the write failed, or none
    const char* after;   // what the target then holds, or none
  } cases[] = {
      {"written", "target.txt", false, false, false, nullptr, "new"},
      {"given up", "target.txt", true, false, false, "its content could not be made", nullptr},
      {"given up, made by another between the opens", "target.txt", true, true, false,
       "its content could not be made", "another's"},
      {"written by an ordinary user where it may", "open/target.txt", false, false, true, nullptr, "new"},
      {"refused to an ordinary user where it may not", "locked/target.txt", false, false, true, "permission denied",
       nullptr},
  };
  SkippedRows skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_nobody && ::geteuid() != 0) {
      skipped.add(c.name, "the files are given away, which needs root");
      continue;
    }
    test::TempDir dir;
    ::chmod(dir.path.c_str(), 0755);
    fs::create_directory(dir.path / "locked");
    fs::create_directory(dir.path / "open");
    ::chmod((dir.path / "open").c_str(), 0777);
    const fs::path target = dir.path / c.target, link = dir.path / "link.txt";
    fs::create_symlink(c.target, link);
    if (c.made_by_another) made_meanwhile = target.c_str();
    EXPECT_EXIT((c.as_nobody && !test::become_ordinary_user() ? std::exit(99) : void(),
                 std::exit(platform::write_whole_file(link, c.gives_up ? [](std::FILE*) { return false; } : text("new"))
                                   .reason == (c.reason ? c.reason : "")
                               ? 0
                               : 1)),
                testing::ExitedWithCode(0), "");
    made_meanwhile = nullptr;
    if (c.after) {
      EXPECT_EQ(test::read_all(target), c.after);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(leftovers(target.parent_path(), {"target.txt", "link.txt", "locked", "open"}), std::vector<std::string>{});
  }
}
