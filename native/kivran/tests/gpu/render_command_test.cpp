// `render sheet` end to end at 160 x 90: the cells under the project root, the printed lines,
// and a sheet that cannot be written reported on standard error with exit code 1.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "support/support.h"
#include "util/png.h"

TEST(RenderCommand, SheetWithAnUnwritableSheetFile) {
  test::TempDir root;
  std::ofstream(root.path / "blocked") << "a file, so no folder can be made under it";
  test::ChildResult r = test::run_child(
      {test::kivran_binary(), "render", "sheet", "--at", "0.02, x ,0.03", "--width", "160", "--height", "90",
       "--preroll", "0", "--out", "blocked/sheet.png"},
      {{"KIVRAN_ROOT", root.path.string()},
       {"KIVRAN_SHADERS", (test::project_root() / "src/shaders").string()},
       {"DISPLAY", std::nullopt},
       {"WAYLAND_DISPLAY", std::nullopt}},
      300.0);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string at = root.path.string();  // the lines name the paths written
  std::regex lines("0\\.02 \u2192 " + at + "/out/capture/cells/at-0\\.0200\\.png \\(\\d+ ms\\)\n"
                   "0\\.03 \u2192 " + at + "/out/capture/cells/at-0\\.0300\\.png \\(\\d+ ms\\)\n");  // no sheet line
  EXPECT_TRUE(std::regex_match(r.out, lines)) << r.out;
  EXPECT_NE(r.err.find("Couldn't write " + at + "/blocked/sheet.png: not a directory.\n"), std::string::npos) << r.err;
  for (const char* name : {"at-0.0200.png", "at-0.0300.png"}) {
    auto image = load_png(root.path / "out/capture/cells" / name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->width, 160u);
    EXPECT_EQ(image->height, 90u);
    EXPECT_EQ(image->pixels[3], 255);
  }
}

namespace {

std::map<std::string, std::optional<std::string>> render_env(const test::TempDir& root,
                                                             const std::filesystem::path& shaders) {
  return {{"KIVRAN_ROOT", root.path.string()},
          {"KIVRAN_SHADERS", shaders.string()},
          {"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt}};
}

std::vector<std::string> kivran(std::vector<std::string> args) {
  args.insert(args.begin(), test::kivran_binary());
  return args;
}

// The GPU's own reports: every line the error handler prints starts "[gpu] " and is not one of
// the start-up's debug lines.
bool has_gpu_error(const std::string& err) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("[gpu] ", 0) == 0 && line.rfind("[gpu] adapter", 0) != 0 && line.rfind("[gpu] surface", 0) != 0)
      return true;
  return false;
}

}  // namespace

// A picture the GPU cannot hold ends at start-up with one line; a shape whose internal targets
// alone pass a limit (the fluid grid of a very wide picture) is clamped and rendered cleanly.
TEST(RenderCommand, SizesAgainstTheDeviceLimits) {
  const std::filesystem::path shaders = test::project_root() / "src/shaders";
  struct Case {
    std::vector<std::string> args;
    const char* refusal;  // a regular expression for standard error; none: the picture is made
    uint32_t width, height;
  } cases[] = {
      {{"render", "--width", "100000", "--height", "1"},
       "Can't render 100000\u00d71 pixels: the GPU holds at most \\d+ pixels each way\\.\n", 0, 0},
      {{"render", "--width", "1048576", "--ratio", "1024"},
       "Can't render 1073741824\u00d71105920 pixels: the GPU holds at most \\d+ pixels each way\\.\n", 0, 0},
      {{"render", "--ratio", "1024"},
       "Can't render 1966080\u00d71105920 pixels: the GPU holds at most \\d+ pixels each way\\.\n", 0, 0},
      {{"bench", "--width", "100000", "--height", "1", "--ratio", "1"},
       "Can't measure at 100000\u00d71 pixels: the GPU holds at most \\d+ pixels each way\\.\n", 0, 0},
      {{"render", "--width", "65", "--height", "1", "--preroll", "0"}, nullptr, 65, 1},
      {{"render", "--width", "2080", "--height", "20", "--preroll", "0"}, nullptr, 2080, 20},  // 104:1
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    test::TempDir root;
    test::ChildResult r = test::run_child(kivran(c.args), render_env(root, shaders), 300.0);
    if (c.refusal) {
      EXPECT_EQ(r.exit_code, 1) << r.err;
      std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
      EXPECT_TRUE(std::regex_match(last, std::regex(c.refusal))) << r.err;
      EXPECT_FALSE(has_gpu_error(r.err)) << r.err;  // refused before any target was made
      EXPECT_EQ(r.out, "");
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(has_gpu_error(r.err)) << r.err;
    auto image = load_png(root.path / "out/capture/stills/at-0.0500.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
  }
}

// A frame during which the GPU reported an error is no good still: the previous file stays, the
// line names the still, and the exit code is 1. Here a shader loses its fragment entry point.
TEST(RenderCommand, AFrameWithAGpuErrorIsNotWritten) {
  test::TempDir root;
  std::filesystem::copy(test::project_root() / "src/shaders", root.path / "shaders",
                        std::filesystem::copy_options::recursive);
  std::string source = test::read_all(root.path / "shaders/background.wgsl");
  const size_t at = source.find("fn fs(");
  ASSERT_NE(at, std::string::npos);
  source.replace(at, 6, "fn gone(");
  std::ofstream(root.path / "shaders/background.wgsl") << source;
  std::filesystem::create_directories(root.path / "out/capture/stills");
  std::ofstream(root.path / "out/capture/stills/at-0.0500.png") << "the previous still";
  test::ChildResult r = test::run_child(kivran({"render", "--width", "32", "--height", "18", "--preroll", "0"}),
                                        render_env(root, root.path / "shaders"), 300.0);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(has_gpu_error(r.err));
  EXPECT_NE(r.err.find("The GPU reported an error while rendering " + root.path.string() +
                       "/out/capture/stills/at-0.0500.png; it was not written.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(test::read_all(root.path / "out/capture/stills/at-0.0500.png"), "the previous still");
}

// The capture's writers on a failing destination: the previous file survives, the line and the
// exit code are the ones of any write failure, and no status line claims the file was written.
TEST(RenderCommand, FailedWritesKeepThePreviousStillAndSheet) {
  const std::filesystem::path shaders = test::project_root() / "src/shaders";
  const std::string size_args = " --width 64 --height 40 --preroll 0";
  struct Case {
    const char* name;
    std::string command;  // run by the shell; "$0" is the program
    const char* file;     // the file not written: under the root, unless it starts with a slash
    bool kept;            // it held bytes before, which must survive
    const char* reason;   // the system's reason the line gives
  } cases[] = {
      // Ignored, SIGXFSZ lets a write past the file-size limit fail instead of killing the process.
      {"still past the file-size limit", "trap '' XFSZ; ulimit -f 1; exec \"$0\" render" + size_args,
       "out/capture/stills/at-0.0500.png", true, "file too large"},
      {"sheet past the file-size limit", "trap '' XFSZ; ulimit -f 1; exec \"$0\" render sheet" + size_args,
       "out/capture/sheet.png", true, "file too large"},
      {"sheet on a full device", "exec \"$0\" render sheet --out /dev/full" + size_args, "/dev/full", false,
       "no space left on device"},
      // A descriptor's number as the system never writes it names nothing, and standard output
      // closed at the start is none the program was handed, whatever it opens meanwhile.
      {"a WAV to /dev/fd/01", "exec \"$0\" render crossing --seconds 0.01 --out /dev/fd/01", "/dev/fd/01", false,
       "no such file or directory"},
      {"a WAV to a closed standard output", "exec \"$0\" render crossing --seconds 0.01 --out /dev/stdout >&-",
       "/dev/stdout", false, "bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    const std::string file = c.file[0] == '/' ? c.file : (root.path / c.file).string();
    if (c.kept) {
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      std::ofstream(file) << "the previous file";
    }
    test::ChildResult r = test::run_child({"/bin/sh", "-c", c.command, test::kivran_binary()},
                                          render_env(root, shaders), 300.0);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("Couldn't write " + file + ": " + c.reason + ".\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(file), std::string::npos) << r.out;
    if (c.kept) {
      EXPECT_EQ(test::read_all(file), "the previous file");
    }
  }
}

// A status line never goes into the file it reports on: when the destination is standard output
// the lines go to standard error, and nowhere when that is the destination too. Every line names
// the path written (here under KIVRAN_ROOT).
TEST(RenderCommand, StatusLinesStayOutOfTheFileAndNameThePathWritten) {
  const std::filesystem::path shaders = test::project_root() / "src/shaders";
  const std::string tiny = " --width 32 --height 18 --preroll 0";
  const std::string png = "\x89PNG\r\n\x1a\n";
  struct Case {
    const char* name;
    std::string command;  // run by the shell; "$0" is the program, "$1" the root
    const char* file;     // under the root; none: the file is standard output
    std::string magic;    // how the file starts
    size_t size;          // its size; 0: a PNG of one 640 x 360 cell
    bool lines_on_err;    // the status lines are on standard error
    std::string lines;    // a regular expression for them, "@" for the root's path
  } cases[] = {
      {"a WAV to standard output", "exec \"$0\" render crossing --seconds 0.01 --out /dev/stdout", nullptr, "RIFF",
       44 + 4 * 480, true, "crossing \u2192 /dev/stdout \\(0\\.01 s in \\d+ ms\\)\n"},
      {"a sheet to standard output", "exec \"$0\" render sheet --out /dev/stdout" + tiny, nullptr, png, 0, true,
       "0\\.05 \u2192 @/out/capture/cells/at-0\\.0500\\.png \\(\\d+ ms\\)\nsheet \u2192 /dev/stdout\n"},
      {"a WAV to standard output with standard error there too",
       "exec \"$0\" render crossing --seconds 0.01 --out /dev/stdout >\"$1/both.wav\" 2>&1", "both.wav", "RIFF",
       44 + 4 * 480, true, ""},
      {"a file standard output was sent to", "exec \"$0\" render crossing --seconds 0 --out \"$1/a.wav\" >\"$1/a.wav\"",
       "a.wav", "RIFF", 44, true, "crossing \u2192 @/a\\.wav \\(0 s in \\d+ ms\\)\n"},
      {"a WAV under the root", "cd / && exec \"$0\" render crossing --seconds 0", "out/capture/crossing.wav", "RIFF",
       44, false, "crossing \u2192 @/out/capture/crossing\\.wav \\(0 s in \\d+ ms\\)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    test::ChildResult r = test::run_child({"/bin/sh", "-c", c.command, test::kivran_binary(), root.path.string()},
                                          render_env(root, shaders), 300.0);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::istringstream printed(c.lines_on_err ? r.err : r.out);
    std::string lines;  // without the GPU's start-up lines
    for (std::string line; std::getline(printed, line);)
      if (line.rfind("[gpu] ", 0) != 0) lines += line + "\n";
    EXPECT_TRUE(std::regex_match(lines, std::regex(std::regex_replace(c.lines, std::regex("@"), root.path.string()))))
        << lines;
    if (c.file && c.lines_on_err) {
      EXPECT_EQ(r.out, "");
    }
    const std::string file = c.file ? test::read_all(root.path / c.file) : r.out;
    EXPECT_EQ(file.substr(0, c.magic.size()), c.magic);
    if (c.size) {
      EXPECT_EQ(file.size(), c.size);
      continue;
    }
    std::ofstream(root.path / "sheet.png", std::ios::binary) << file;
    auto image = load_png(root.path / "sheet.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 640u);
    EXPECT_EQ(image->height, 360u);
  }
}
