// Loading shader files: include expansion, the seen files, normalised paths, line breaks, comments
// and the fatal cases.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "gpu/shader.h"
#include "support/ordinary_user.h"
#include "support/support.h"

namespace {

void put(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct ShaderFolder {
  test::TempDir dir;
  ShaderFolder() { setenv("KIVRAN_SHADERS", dir.path.c_str(), 1); }
  ~ShaderFolder() { unsetenv("KIVRAN_SHADERS"); }
  void file(const std::string& name, const std::string& text) { put(dir.path / name, text); }
  void link(const std::string& name, const std::string& target) {
    std::filesystem::create_symlink(target, dir.path / name);
  }
};

// Files n0 .. n{count-1}, each including the next twice, through the folder links "a" and "b"
// that lead back to the shader folder; the last one holds "C".
std::vector<std::pair<std::string, std::string>> doubling_chain(int count) {
  auto name = [](int i) { return std::string("n").append(std::to_string(i)).append(".wgsl"); };
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i + 1 < count; ++i) {
    const std::string next = name(i + 1) + "\"\n";
    files.push_back({name(i), std::string("#include \"a/").append(next).append("#include \"b/").append(next)});
  }
  files.push_back({name(count - 1), "C\n"});
  return files;
}

TEST(LoadShader, ExpandsIncludesAsWritten) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // first one is loaded
    std::string want;
    std::vector<std::pair<std::string, std::string>> links;  // link name, target
  } cases[] = {
      {"indented with spaces and tabs",
       {{"main.wgsl", "a\n  \t#include \"lib.wgsl\"\nb\n"}, {"lib.wgsl", "L\n"}},
       "a\nL\n\nb\n"},
      {"other indentation is copied unchanged",
       {{"main.wgsl", "x#include \"lib.wgsl\"\n"}, {"lib.wgsl", "L\n"}},
       "x#include \"lib.wgsl\"\n"},
      {"blanks around the name, or none before its quote",
       {{"main.wgsl", "#include\t \"a.wgsl\" \t\n#include\"b.wgsl\"\nend"}, {"a.wgsl", "A"}, {"b.wgsl", "B"}},
       "A\nB\nend"},
      {"blank space and comments after the name",
       {{"main.wgsl",
         "#include \"a.wgsl\" // helpers\n#include \"b.wgsl\"//x\n#include \"c.wgsl\" /* old /* nested */ */ \t// y\n"
         "#include \"d.wgsl\"\xE2\x80\x8E\xE2\x80\x8F\n"},
        {"a.wgsl", "A"}, {"b.wgsl", "B"}, {"c.wgsl", "C"}, {"d.wgsl", "D"}},
       "A\nB\nC\nD\n"},
      {"a longer word is no include and is copied",
       {{"main.wgsl", "#includes \"lib.wgsl\"\n#include_x \"lib.wgsl\"\n#include/**/\"lib.wgsl\"\n"}, {"lib.wgsl", "L"}},
       "#includes \"lib.wgsl\"\n#include_x \"lib.wgsl\"\n#include/**/\"lib.wgsl\"\n"},
      {"one newline after an include whether or not it ends with one",
       {{"main.wgsl", "#include \"a.wgsl\"\n#include \"b.wgsl\"\n"}, {"a.wgsl", "A\n"}, {"b.wgsl", "B"}},
       "A\n\nB\n"},
      {"a repeated include leaves nothing behind",
       {{"main.wgsl", "#include \"lib.wgsl\"\nmid\n#include \"lib.wgsl\"\nend\n"}, {"lib.wgsl", "L\n"}},
       "L\n\nmid\nend\n"},
      {"a file included through another file is expanded once",
       {{"main.wgsl", "#include \"a.wgsl\"\n#include \"common.wgsl\"\n"},
        {"a.wgsl", "#include \"common.wgsl\"\nA\n"},
        {"common.wgsl", "C\n"}},
       "C\n\nA\n\n"},
      {"self include and cycles terminate",
       {{"main.wgsl", "#include \"main.wgsl\"\n#include \"x.wgsl\"\nM\n"}, {"x.wgsl", "#include \"main.wgsl\"\nX\n"}},
       "X\n\nM\n"},
      {"names resolve against the including file's folder and are normalised",
       {{"post/final.wgsl", "#include \"../lib/./n.wgsl\"\n#include \"../lib/n.wgsl\"\n#include \"x/../../lib/n.wgsl\"\nF\n"},
        {"lib/n.wgsl", "N\n"}},
       "N\n\nF\n"},
      {"a last line without newline and an empty include",
       {{"main.wgsl", "#include \"empty.wgsl\"\ntail"}, {"empty.wgsl", ""}},
       "\ntail"},
      {"short lines and blank lines are copied",
       {{"main.wgsl", "  \n#incl\n\t\n"}},
       "  \n#incl\n\t\n"},
      {"a file reached through a folder link is the same file",
       {{"main.wgsl", "#include \"a/lib.wgsl\"\n#include \"lib.wgsl\"\n#include \"a/a/lib.wgsl\"\n"}, {"lib.wgsl", "L\n"}},
       "L\n\n",
       {{"a", "."}}},
      {"a link to a file, and one back to the top-level file, are those files",
       {{"main.wgsl", "#include \"alias.wgsl\"\n#include \"lib.wgsl\"\n#include \"self.wgsl\"\nM\n"}, {"lib.wgsl", "L\n"}},
       "L\n\nM\n",
       {{"alias.wgsl", "lib.wgsl"}, {"self.wgsl", "main.wgsl"}}},
      {"each file of a chain that includes every file twice is expanded once", doubling_chain(8),
       "C\n" + std::string(7, '\n'),
       {{"a", "."}, {"b", "."}}},
      {"block comments nest, and a line comment opens none",
       {{"main.wgsl",
         "// not /* a comment\n#include \"a.wgsl\"\n/* outer /* inner */\n#include \"b.wgsl\"\n"
         "*/ /* again */\n#include \"b.wgsl\"\n"},
        {"a.wgsl", "A\n"},
        {"b.wgsl", "B\n"}},
       "// not /* a comment\nA\n\n/* outer /* inner */\n#include \"b.wgsl\"\n*/ /* again */\nB\n\n"},
      {"a comment left open by an included file goes on after it",
       {{"main.wgsl", "#include \"lib.wgsl\"\n#include \"x.wgsl\"\n*/\n"}, {"lib.wgsl", "L /* open\n"}, {"x.wgsl", "X\n"}},
       "L /* open\n\n#include \"x.wgsl\"\n*/\n"},
      {"an include inside a block comment is copied, even of a file that does not exist",
       {{"main.wgsl", "/* old:\n  #include \"gone.wgsl\"\n*/\nM\n"}},
       "/* old:\n  #include \"gone.wgsl\"\n*/\nM\n"},
  };
  for (const auto& c : cases) {
    ShaderFolder folder;
    for (const auto& [name, text] : c.files) folder.file(name, text);
    for (const auto& [name, target] : c.links) folder.link(name, target);
    EXPECT_EQ(gpu::load_shader(c.files[0].first), c.want) << c.name;
  }
}

// Include lines end at every WGSL line break, as the lines of code around them do; a carriage
// return before a line feed is one break with it.
TEST(LoadShader, IncludeLinesEndAtEveryLineBreak) {
  struct Case {
    const char* name;
    std::string brk;
  } cases[] = {
      {"carriage return", "\r"},      {"vertical tab", "\v"},          {"form feed", "\f"},
      {"next line", "\xC2\x85"}, {"line separator", "\xE2\x80\xA8"}, {"paragraph separator", "\xE2\x80\xA9"},
  };
  for (const auto& c : cases) {
    ShaderFolder folder;
    folder.file("main.wgsl", "#include \"a.wgsl\"" + c.brk + "y" + c.brk + "#include \"b.wgsl\"\r\nz");
    folder.file("a.wgsl", "A");
    folder.file("b.wgsl", "B\n");
    EXPECT_EQ(gpu::load_shader("main.wgsl"), "A\ny" + c.brk + "B\n\nz") << c.name;
  }
}

TEST(LoadShader, SeparateLoadsStartWithFreshSeenLists) {
  ShaderFolder folder;
  folder.file("a.wgsl", "#include \"lib.wgsl\"\nA");
  folder.file("lib.wgsl", "L");
  EXPECT_EQ(gpu::load_shader("a.wgsl"), "L\nA");
  EXPECT_EQ(gpu::load_shader("./a.wgsl"), "L\nA");
}

// Each refusal names the file and says why: the system's reason, what is wrong with the UTF-8 and
// where, or the line of a malformed include.
TEST(LoadShaderDeath, MissingUnreadableAndMalformed) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the scratch folder must be the same in the child
  const std::string longName(300, 'x');
  struct Case {
    const char* name;
    std::string main;     // main.wgsl, unless empty
    std::string message;  // after "^", with <root> for the shader folder
    bool as_nobody = false;
  } cases[] = {
      {"a missing file", "", "Couldn't read shader '<root>/main.wgsl': no such file or directory"},
      {"a missing include", "#include \"sub/../gone.wgsl\"\n",
       "Couldn't read shader '<root>/gone.wgsl': no such file or directory"},
      {"an empty name", "\n#include \"\"\n", "Couldn't read shader '<root>': is a directory"},
      {"a name too long for the system", "#include \"" + longName + "\"\n",
       "Couldn't read shader '<root>/x+\u2026': file name too long"},
      {"a file the user may not read", "#include \"secret.wgsl\"\n",
       "Couldn't read shader '<root>/secret.wgsl': permission denied", true},
      {"one quote", "#include \"lib.wgsl\n", "Malformed #include in '<root>/main.wgsl', line 1"},
      {"no quote", "ok\n  #include lib.wgsl\n", "Malformed #include in '<root>/main.wgsl', line 2"},
  };
  for (const Case& c : cases) {
    ShaderFolder folder;
    const std::string root = folder.dir.path.string();
    if (!c.main.empty()) folder.file("main.wgsl", c.main);
    folder.file("secret.wgsl", "S\n");
    std::filesystem::permissions(folder.dir.path / "secret.wgsl", std::filesystem::perms::none);
    std::string message = c.message;
    message.replace(message.find("<root>"), 6, root);
    EXPECT_EXIT((c.as_nobody && !test::become_ordinary_user() ? std::exit(99) : void(), gpu::load_shader("main.wgsl")),
                testing::ExitedWithCode(1), "^" + message + "\n$")
        << c.name;
  }
}

// Malformed UTF-8 is refused at its line and column (characters, from 1), saying what is wrong.
TEST(LoadShaderDeath, MalformedUtf8IsPlaced) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // after "malformed UTF-8 at "
  } cases[] = {
      {"no continuation byte", "fn f() {}\n\xC3\x28\n", "line 2, column 1: byte 0x28 after 0xC3 is no continuation byte"},
      {"columns count characters", "// \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\xB8 \xE2\x82x",
       "line 1, column 8: byte 0x78 after 0xE2 0x82 is no continuation byte"},
      {"lines end at every line break", "a\r\nb\rc\v\xE2\x80\xA8\xC2\x85\x80",
       "line 6, column 1: byte 0x80 continues no character"},
      {"a byte never in UTF-8", "x\xFF", "line 1, column 2: byte 0xFF is never in UTF-8"},
      {"cut short by the end", "x\xF0\x9F\x8C", "line 1, column 2: the text ends inside the 4-byte character that 0xF0 0x9F 0x8C starts"},
      {"an overlong form", "\xE0\x9F\xBF", "line 1, column 1: 0xE0 0x9F would be an overlong form"},
      {"a surrogate", "\xED\xA0\x80", "line 1, column 1: 0xED 0xA0 would encode a surrogate"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "line 1, column 1: 0xF4 0x90 would encode a value past U\\+10FFFF"},
  };
  for (const Case& c : cases) {
    ShaderFolder folder;
    folder.file("main.wgsl", "#include \"lib.wgsl\"\n");
    folder.file("lib.wgsl", c.text);
    EXPECT_EXIT(gpu::load_shader("main.wgsl"), testing::ExitedWithCode(1),
                "^Couldn't read shader '" + folder.dir.path.string() + "/lib.wgsl': malformed UTF-8 at " + c.message + "\n$")
        << c.name;
  }
}

// An include line is `#include "name"` with blanks around its parts and nothing else: a line that
// starts with the word but holds more, or a name cut by a NUL, is refused with what is wrong.
TEST(LoadShaderDeath, IncludeLinesAreReadStrictly) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    std::string line;
    std::string message;  // after "Malformed #include in '<folder>/main.wgsl'"
  } cases[] = {
      {"text after the name", "#include \"lib.wgsl\" helpers", ", line 1: text after the name: 'helpers'"},
      {"text after a comment", "#include \"lib.wgsl\" /* old */ x", ", line 1: text after the name: '/\\* old \\*/ x'"},
      {"a comment opened after the name", "#include \"lib.wgsl\" /* old", ", line 1: text after the name: '/\\* old'"},
      {"a comment closed that never opened", "#include \"lib.wgsl\" */", ", line 1: text after the name: '\\*/'"},
      {"long text after the name is quoted short", "#include \"lib.wgsl\" " + std::string(100000, 'x'),
       ", line 1: text after the name: 'x{300}\u2026'"},
      {"a NUL in the name", std::string("#include \"lib.wgsl") + '\0' + ".old\"", ", line 1: the name holds a NUL character"},
      {"text before the name", "#include <\"lib.wgsl\"", ", line 1"},
      {"on a later line, lines ending at every line break", "a\r\nb\rc\v\xE2\x80\xA8#include \"lib.wgsl\" ;",
       ", line 5: text after the name: ';'"},
      {"a line after an include", "#include \"lib.wgsl\"\n\n#include \"lib.wgsl\" ;", ", line 3: text after the name: ';'"},
  };
  for (const Case& c : cases) {
    ShaderFolder folder;
    folder.file("main.wgsl", c.line + "\n");
    folder.file("lib.wgsl", "L\n");
    EXPECT_EXIT(gpu::load_shader("main.wgsl"), testing::ExitedWithCode(1),
                "^Malformed #include in '" + folder.dir.path.string() + "/main.wgsl'" + c.message + "\n$")
        << c.name;
  }
}

// A shader and the files it includes hold at most 4 MiB together: a larger file is refused by its
// size before it is read, and so is the file of a chain that passes the bound, by name.
TEST(LoadShaderDeath, ShaderTextIsBounded) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const size_t bound = size_t(4) << 20;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, size_t>> sparse;  // files of that many NUL bytes
    std::string main;                                     // the loaded file's text, unless sparse
    const char* refused;                                  // the file named, or none when it loads
  } cases[] = {
      {"a file of the bound", {{"main.wgsl", bound}}, "", nullptr},
      {"a file past the bound", {{"main.wgsl", bound + 1}}, "", "main.wgsl"},
      {"a file far past it", {{"main.wgsl", size_t(512) << 20}}, "", "main.wgsl"},
      {"an included file past the bound", {{"big.wgsl", bound + 1}}, "#include \"big.wgsl\"\n", "big.wgsl"},
      {"included files that pass it together",
       {{"a.wgsl", bound / 2}, {"b.wgsl", bound / 2}},
       "#include \"a.wgsl\"\n#include \"b.wgsl\"\n",
       "b.wgsl"},
  };
  for (const Case& c : cases) {
    ShaderFolder folder;
    const std::string root = folder.dir.path.string();
    for (const auto& [name, size] : c.sparse) {
      folder.file(name, "");
      std::filesystem::resize_file(folder.dir.path / name, size);
    }
    if (!c.main.empty()) folder.file("main.wgsl", c.main);
    if (!c.refused) {
      EXPECT_EQ(gpu::load_shader("main.wgsl").size(), bound) << c.name;
      continue;
    }
    EXPECT_EXIT(gpu::load_shader("main.wgsl"), testing::ExitedWithCode(1),
                "^Couldn't read shader '" + root + "/" + c.refused +
                    "': a shader and the files it includes may hold at most 4 MiB together\n$")
        << c.name;
  }
}

// The read itself is bounded, for files whose size the system gives as 0 (those under /proc); and
// a pipe is no shader file, refused without waiting for a writer.
TEST(LoadShaderDeath, FilesThatGiveNoSizeAreReadWithinTheBound) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ShaderFolder folder;
  const std::string root = folder.dir.path.string();
  ASSERT_EQ(mkfifo((folder.dir.path / "pipe.wgsl").c_str(), 0600), 0);
  EXPECT_EXIT(gpu::load_shader("pipe.wgsl"), testing::ExitedWithCode(1), "^Couldn't read shader '" + root + "/pipe.wgsl': is a FIFO\n$");
  // Every page of the address space has an entry here, so the file is far larger than the bound.
  if (!std::filesystem::exists("/proc/self/pagemap")) GTEST_SKIP() << "no /proc/self/pagemap: /proc is not mounted";
  folder.link("pagemap.wgsl", "/proc/self/pagemap");
  EXPECT_EXIT(gpu::load_shader("pagemap.wgsl"), testing::ExitedWithCode(1),
              "^Couldn't read shader '" + root + "/pagemap.wgsl': a shader and the files it includes may hold at most 4 "
              "MiB together\n$");
}

// A writer process blocked in its open of a FIFO until a reader comes, then writing "W".
struct WaitingWriter {
  pid_t pid = -1;
  explicit WaitingWriter(const std::filesystem::path& fifo) {
    pid = fork();
    if (pid == 0) {
      alarm(60);  // the time limit, should nobody ever read
      const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      _exit(fd >= 0 && write(fd, "W", 1) == 1 ? 0 : 3);
    }
  }
  // False once the writer waits in its open (its system call is openat), or when /proc can't tell.
  bool starting() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string call;
    return in >> call && call != std::to_string(SYS_openat);
  }
  // What a reader coming now receives, within a bound in case no writer is left; then how the
  // writer ended.
  std::string release(const std::filesystem::path& fifo, int& status) {
    std::string got;
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    if (fd >= 0 && poll(&p, 1, 20000) == 1 && read(fd, &byte, 1) == 1) got.assign(1, byte);
    if (fd >= 0) close(fd);
    if (got.empty()) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return got;
  }
};

// Opens of a file seen through inotify: the kernel queues the event as the open happens.
struct OpenWatch {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  explicit OpenWatch(const std::filesystem::path& path) { inotify_add_watch(fd, path.c_str(), IN_OPEN); }
  ~OpenWatch() { close(fd); }
  bool opened() const {
    alignas(inotify_event) char events[4096];
    return read(fd, events, sizeof events) > 0;
  }
};

// A FIFO, a device or a folder is refused by its type, asked of the name without opening it: a
// writer waiting on a FIFO is not released, and the FIFO sees no open.
TEST(LoadShaderDeath, FilesOfOtherTypesAreNeverOpened) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    const char* loaded;
    const char* link;  // to this target, as "other.wgsl"; none for the FIFO "pipe.wgsl"
    const char* refused;
    const char* reason;
  } cases[] = {
      {"a FIFO included, a writer waiting", "main.wgsl", nullptr, "pipe.wgsl", "is a FIFO"},
      {"a FIFO loaded, a writer waiting", "pipe.wgsl", nullptr, "pipe.wgsl", "is a FIFO"},
      {"a device included", "main.wgsl", "/dev/null", "other.wgsl", "is a character device"},
      {"another device included", "main.wgsl", "/dev/zero", "other.wgsl", "is a character device"},
      {"a folder included", "main.wgsl", ".", "other.wgsl", "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderFolder folder;
    const std::string root = folder.dir.path.string();
    const std::filesystem::path fifo = folder.dir.path / "pipe.wgsl";
    folder.file("main.wgsl", std::string("#include \"") + c.refused + "\"\n");
    if (c.link) {
      folder.link("other.wgsl", c.link);
      EXPECT_EXIT(gpu::load_shader(c.loaded), testing::ExitedWithCode(1),
                  "^Couldn't read shader '" + root + "/" + c.refused + "': " + c.reason + "\n$");
      continue;
    }
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    OpenWatch watch(fifo);
    ASSERT_GE(watch.fd, 0);
    WaitingWriter writer(fifo);
    ASSERT_GT(writer.pid, 0);
    for (int i = 0; i < 20000 && writer.starting(); ++i) usleep(1000);
    EXPECT_EXIT(gpu::load_shader(c.loaded), testing::ExitedWithCode(1),
                "^Couldn't read shader '" + root + "/" + c.refused + "': " + c.reason + "\n$");
    EXPECT_FALSE(watch.opened());
    int status = 0;
    EXPECT_EQ(writer.release(fifo, status), "W");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer ended with status " << status;
  }
}

// Includes nest up to 64 files deep, the top-level file counted; a deeper chain is refused with
// the chain named, never expanded until the stack runs out.
TEST(LoadShaderDeath, IncludeNestingIsBounded) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const size_t limit = 64;
  for (size_t files : {limit, limit + 1, size_t(1000)}) {
    ShaderFolder folder;
    const std::string root = folder.dir.path.string();
    auto name = [](size_t i) { return std::string("n").append(std::to_string(i)).append(".wgsl"); };
    for (size_t i = 0; i < files; ++i)
      folder.file(name(i), (i + 1 < files ? "#include \"" + name(i + 1) + "\"\n" : "") + "L" + std::to_string(i) + "\n");
    if (files <= limit) {
      std::string want = "L" + std::to_string(files - 1) + "\n";
      for (size_t i = files - 1; i-- > 0;) want += "\nL" + std::to_string(i) + "\n";
      EXPECT_EQ(gpu::load_shader(name(0)), want) << files;
      continue;
    }
    std::string chain;
    for (size_t i = 0; i <= limit; ++i) chain += "\n  " + root + "/" + name(i);
    EXPECT_EXIT(gpu::load_shader(name(0)), testing::ExitedWithCode(1),
                "^Couldn't compile '" + root + "/n0.wgsl':\n#include nested more than 64 files deep:" + chain + "\n$")
        << files;
  }
}

}  // namespace
