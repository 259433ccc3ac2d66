// Loading shader files: include expansion, the seen files, normalised paths, line breaks, comments
// and the fatal cases.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "gpu/shader.h"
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

TEST(LoadShaderDeath, MissingUnreadableAndMalformed) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the scratch folder must be the same in the child
  ShaderFolder folder;
  std::string root = folder.dir.path.string();
  folder.file("one-quote.wgsl", "#include \"lib.wgsl\n");
  folder.file("no-quote.wgsl", "ok\n  #include lib.wgsl\n");
  folder.file("bad-utf8.wgsl", std::string("fn f() {}\n\xC3\x28\n"));
  folder.file("includes-missing.wgsl", "#include \"sub/../gone.wgsl\"\n");
  EXPECT_EXIT(gpu::load_shader("nothing.wgsl"), testing::ExitedWithCode(1),
              "Couldn't read shader '" + root + "/nothing.wgsl'");
  EXPECT_EXIT(gpu::load_shader("bad-utf8.wgsl"), testing::ExitedWithCode(1), "Couldn't read shader '.*bad-utf8.wgsl'");
  EXPECT_EXIT(gpu::load_shader("includes-missing.wgsl"), testing::ExitedWithCode(1),
              "Couldn't read shader '" + root + "/gone.wgsl'");
  EXPECT_EXIT(gpu::load_shader("one-quote.wgsl"), testing::ExitedWithCode(1),
              "Malformed #include in '" + root + "/one-quote.wgsl'");
  EXPECT_EXIT(gpu::load_shader("no-quote.wgsl"), testing::ExitedWithCode(1),
              "Malformed #include in '" + root + "/no-quote.wgsl'");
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
      {"text after the name", "#include \"lib.wgsl\" // helpers", ": text after the name: '// helpers'"},
      {"a comment opened after the name", "#include \"lib.wgsl\" /* old", ": text after the name: '/\\* old'"},
      {"long text after the name is quoted short", "#include \"lib.wgsl\" " + std::string(100000, 'x'),
       ": text after the name: 'x{300}\u2026'"},
      {"a NUL in the name", std::string("#include \"lib.wgsl") + '\0' + ".old\"", ": the name holds a NUL character"},
      {"text before the name", "#include <\"lib.wgsl\"", ""},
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
  EXPECT_EXIT(gpu::load_shader("pipe.wgsl"), testing::ExitedWithCode(1), "^Couldn't read shader '" + root + "/pipe.wgsl'\n$");
  // Every page of the address space has an entry here, so the file is far larger than the bound.
  if (!std::filesystem::exists("/proc/self/pagemap")) GTEST_SKIP() << "no /proc/self/pagemap: /proc is not mounted";
  folder.link("pagemap.wgsl", "/proc/self/pagemap");
  EXPECT_EXIT(gpu::load_shader("pagemap.wgsl"), testing::ExitedWithCode(1),
              "^Couldn't read shader '" + root + "/pagemap.wgsl': a shader and the files it includes may hold at most 4 "
              "MiB together\n$");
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
