// The logo's alpha-weighted mip chain.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/logo.h"

using namespace ui;

namespace {
RgbaImage image(uint32_t w, uint32_t h, std::array<uint8_t, 4> fill = {0, 0, 0, 0}) {
  RgbaImage img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (size_t i = 0; i < img.pixels.size(); i++) img.pixels[i] = fill[i % 4];
  return img;
}
void set(RgbaImage& img, uint32_t x, uint32_t y, std::array<uint8_t, 4> v) {
  std::copy(v.begin(), v.end(), img.pixels.begin() + (y * img.width + x) * 4);
}
std::array<uint8_t, 4> get(const RgbaImage& img, uint32_t x, uint32_t y) {
  std::array<uint8_t, 4> v;
  std::copy_n(img.pixels.begin() + (y * img.width + x) * 4, 4, v.begin());
  return v;
}
}  // namespace

TEST(LogoMips, LevelSizes) {
  auto chain = logo_mip_chain(image(256, 64));
  ASSERT_EQ(chain.size(), 9u);
  uint32_t w = 256, h = 64;
  for (const RgbaImage& level : chain) {
    EXPECT_EQ(level.width, w);
    EXPECT_EQ(level.height, h);
    EXPECT_EQ(level.pixels.size(), static_cast<size_t>(w) * h * 4);
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  EXPECT_EQ(chain.back().width, 1u);
  EXPECT_EQ(logo_mip_chain(image(1, 1)).size(), 1u);
  EXPECT_EQ(logo_mip_chain(image(5, 3)).size(), 3u);  // 5x3, 2x1, 1x1
}

TEST(LogoMips, AlphaWeightedColours) {
  RgbaImage img = image(4, 2);
  set(img, 0, 0, {255, 0, 0, 255});  // one opaque red texel among transparent black ones
  set(img, 2, 0, {200, 100, 0, 255});
  set(img, 3, 0, {0, 0, 255, 85});
  set(img, 2, 1, {0, 0, 0, 1});
  auto chain = logo_mip_chain(img);
  ASSERT_EQ(chain.size(), 3u);
  // Red keeps its colour, its alpha is a quarter: transparent black does not darken it.
  EXPECT_EQ(get(chain[1], 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 64}));
  // (200*255 + 0*85 + 0*1) / 341 = 149.56, (100*255) / 341 = 74.78, (255*85) / 341 = 63.56, 341/4 = 85.25
  EXPECT_EQ(get(chain[1], 1, 0), (std::array<uint8_t, 4>{150, 75, 64, 85}));
  // A 3-wide level repeats its last column.
  RgbaImage odd = image(3, 1);
  set(odd, 2, 0, {10, 20, 30, 40});
  auto c2 = logo_mip_chain(odd);
  ASSERT_EQ(c2.size(), 2u);
  EXPECT_EQ(c2[1].width, 1u);
  EXPECT_EQ(get(c2[1], 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));  // columns 0 and 1 only
  RgbaImage tall = image(1, 2);
  set(tall, 0, 1, {10, 20, 30, 40});
  EXPECT_EQ(get(logo_mip_chain(tall)[1], 0, 0), (std::array<uint8_t, 4>{10, 20, 30, 20}));  // edge repeats
}

// The logo texture's levels: the mip chain of an image the GPU can hold, else the transparent
// 1 x 1 fallback of an unreadable logo, whichever side is too long.
TEST(LogoMips, OversizedOrMissingLogosFallBack) {
  constexpr uint32_t kLimit = 64;
  struct Case {
    std::optional<RgbaImage> logo;
    size_t levels;  // 1 with a 1 x 1 transparent level for the fallback
    uint32_t width, height;
  } cases[] = {
      {std::nullopt, 1, 1, 1},
      {RgbaImage{0, 0, {}}, 1, 1, 1},
      {image(65, 8, {9, 9, 9, 255}), 1, 1, 1},
      {image(8, 65, {9, 9, 9, 255}), 1, 1, 1},
      {image(64, 8, {9, 9, 9, 255}), 7, 64, 8},  // at the limit it is kept
      {image(1, 64), 7, 1, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logo ? std::to_string(c.logo->width) + " x " + std::to_string(c.logo->height) : "no logo");
    std::vector<RgbaImage> levels = logo_levels(c.logo, kLimit);
    ASSERT_EQ(levels.size(), c.levels);
    EXPECT_EQ(levels[0].width, c.width);
    EXPECT_EQ(levels[0].height, c.height);
    const std::vector<uint8_t> fallback = {0, 0, 0, 0};
    EXPECT_EQ(levels[0].pixels, c.levels == 1 ? fallback : c.logo->pixels);
  }
}
