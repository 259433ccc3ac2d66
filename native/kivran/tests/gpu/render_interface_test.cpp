// `render stills --interface` end to end at 320 x 180: the logo and the poem appear over the still.
#include <gtest/gtest.h>

#include "support/support.h"
#include "util/png.h"

namespace {
RgbaImage render_still(const test::TempDir& root, bool interface) {
  std::vector<std::string> args = {test::kivran_binary(), "render", "stills", "--at", "0.05", "--width", "320",
                                   "--height", "180", "--preroll", "0", "--out", "stills"};
  if (interface) args.push_back("--interface");
  test::ChildResult r = test::run_child(args,
                                        {{"KIVRAN_ROOT", root.path.string()},
                                         {"KIVRAN_SHADERS", (test::project_root() / "src/shaders").string()},
                                         {"DISPLAY", std::nullopt},
                                         {"WAYLAND_DISPLAY", std::nullopt}},
                                        300.0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto image = load_png(root.path / "stills/at-0.0500.png");
  EXPECT_TRUE(image);
  return image.value_or(RgbaImage{});
}

// Texels in a rectangle that the interface made clearly brighter.
int brighter(const RgbaImage& with, const RgbaImage& without, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      size_t i = (static_cast<size_t>(y) * with.width + x) * 4;
      int a = with.pixels[i] + with.pixels[i + 1] + with.pixels[i + 2];
      int b = without.pixels[i] + without.pixels[i + 1] + without.pixels[i + 2];
      count += a > b + 90;
    }
  return count;
}
}  // namespace

TEST(RenderInterface, LogoAndPoemOverTheStill) {
  test::TempDir root;
  RgbaImage plain = render_still(root, false);
  RgbaImage drawn = render_still(root, true);
  ASSERT_EQ(drawn.width, 320u);
  ASSERT_EQ(plain.width, 320u);
  EXPECT_GT(brighter(drawn, plain, 24, 24, 112, 46), 40);      // the logo, 88 x 22
  EXPECT_GT(brighter(drawn, plain, 24, 180 - 24 - 64, 200, 180 - 24), 100);  // stanza 0, four rows
  EXPECT_EQ(brighter(drawn, plain, 120, 60, 300, 100), 0);   // the middle stays the scene's
}
