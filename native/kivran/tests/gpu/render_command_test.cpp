// `render sheet` end to end at 160 x 90: the cells under the project root, the printed lines,
// and a sheet that cannot be written reported on standard error with exit code 1.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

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
  std::regex lines(
      "0\\.02 \u2192 out/capture/cells/at-0\\.0200\\.png \\(\\d+ ms\\)\n"
      "0\\.03 \u2192 out/capture/cells/at-0\\.0300\\.png \\(\\d+ ms\\)\n"
      "sheet \u2192 blocked/sheet\\.png\n");
  EXPECT_TRUE(std::regex_match(r.out, lines)) << r.out;
  EXPECT_NE(r.err.find("Couldn't write blocked/sheet.png.\n"), std::string::npos) << r.err;
  for (const char* name : {"at-0.0200.png", "at-0.0300.png"}) {
    auto image = load_png(root.path / "out/capture/cells" / name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->width, 160u);
    EXPECT_EQ(image->height, 90u);
    EXPECT_EQ(image->pixels[3], 255);
  }
}
