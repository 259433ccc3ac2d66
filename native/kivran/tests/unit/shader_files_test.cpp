// Loading shader files: include expansion, the seen list, normalised paths and the fatal cases.
#include <gtest/gtest.h>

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
};

TEST(LoadShader, ExpandsIncludesAsWritten) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // first one is loaded
    std::string want;
  } cases[] = {
      {"indented with spaces and tabs",
       {{"main.wgsl", "a\n  \t#include \"lib.wgsl\"\nb\n"}, {"lib.wgsl", "L\n"}},
       "a\nL\n\nb\n"},
      {"other indentation is copied unchanged",
       {{"main.wgsl", "x#include \"lib.wgsl\"\n"}, {"lib.wgsl", "L\n"}},
       "x#include \"lib.wgsl\"\n"},
      {"text after the closing quote is ignored",
       {{"main.wgsl", "#include \"lib.wgsl\" // helpers\nend"}, {"lib.wgsl", "L"}},
       "L\nend"},
      {"text before the first quote is ignored",
       {{"main.wgsl", "#include   <\"lib.wgsl\"\n"}, {"lib.wgsl", "L"}},
       "L\n"},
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
  };
  for (const auto& c : cases) {
    ShaderFolder folder;
    for (const auto& [name, text] : c.files) folder.file(name, text);
    EXPECT_EQ(gpu::load_shader(c.files[0].first), c.want) << c.name;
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
