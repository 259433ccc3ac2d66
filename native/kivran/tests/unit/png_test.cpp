// PNG reading (expansions, limits, damage) and writing (validation, complete files).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>

#include "support/support.h"
#include "util/png.h"

namespace fs = std::filesystem;
namespace {
// Writes a PNG with libpng directly, in formats the program itself never writes.
void write_raw(const fs::path& path, uint32_t w, uint32_t h, int depth, int color, const std::vector<uint8_t>& data,
               const std::vector<png_color>& palette = {}, const std::vector<png_byte>& trns = {}) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, color, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
  png_write_info(png, info);
  size_t row = data.size() / h;
  for (uint32_t y = 0; y < h; y++) png_write_row(png, const_cast<png_bytep>(data.data() + y * row));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}
}  // namespace

TEST(LoadPng, ExpandsToRgba) {
  test::TempDir tmp;
  // 16-bit RGBA, one pixel: big-endian samples, the high byte survives.
  write_raw(tmp.path / "16.png", 1, 1, 16, PNG_COLOR_TYPE_RGBA, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff});
  auto a = load_png(tmp.path / "16.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->pixels, (std::vector<uint8_t>{0x12, 0x56, 0x9a, 0xff}));

  // Palette with transparency: index 0 half transparent red, index 1 opaque blue.
  write_raw(tmp.path / "pal.png", 2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, {{255, 0, 0}, {0, 0, 255}}, {128});
  auto b = load_png(tmp.path / "pal.png");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->pixels, (std::vector<uint8_t>{255, 0, 0, 128, 0, 0, 255, 255}));

  // 1-bit gray, 3 pixels in one byte: 1, 0, 1.
  write_raw(tmp.path / "bit.png", 3, 1, 1, PNG_COLOR_TYPE_GRAY, {0b10100000});
  auto c = load_png(tmp.path / "bit.png");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 3u);
  EXPECT_EQ(c->pixels, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}));

  // Gray with alpha and plain RGB.
  write_raw(tmp.path / "ga.png", 1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {40, 90});
  EXPECT_EQ(load_png(tmp.path / "ga.png")->pixels, (std::vector<uint8_t>{40, 40, 40, 90}));
  write_raw(tmp.path / "rgb.png", 1, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3});
  EXPECT_EQ(load_png(tmp.path / "rgb.png")->pixels, (std::vector<uint8_t>{1, 2, 3, 255}));
}

TEST(LoadPng, FailuresGiveNone) {
  test::TempDir tmp;
  EXPECT_FALSE(load_png(tmp.path / "missing.png"));
  std::vector<uint8_t> px(64 * 64 * 4, 200);
  ASSERT_TRUE(save_png(tmp.path / "ok.png", 64, 64, px));
  auto size = fs::file_size(tmp.path / "ok.png");
  fs::copy_file(tmp.path / "ok.png", tmp.path / "cut.png");
  fs::resize_file(tmp.path / "cut.png", size / 2);
  EXPECT_FALSE(load_png(tmp.path / "cut.png"));
  std::ofstream(tmp.path / "text.png") << "not a png at all";
  EXPECT_FALSE(load_png(tmp.path / "text.png"));
  // 4200 x 4200 RGBA needs about 70 MB of output: over the 64 MiB limit.
  std::vector<uint8_t> big(size_t(4200) * 4 * 4200, 0);
  write_raw(tmp.path / "big.png", 4200, 4200, 8, PNG_COLOR_TYPE_RGBA, big);
  EXPECT_FALSE(load_png(tmp.path / "big.png"));
}

TEST(SavePng, RoundTripAndValidation) {
  test::TempDir tmp;
  std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6, 7, 8};
  fs::path nested = tmp.path / "a" / "b" / "c.png";
  ASSERT_TRUE(save_png(nested, 2, 1, px));
  auto back = load_png(nested);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, px);

  fs::path bad = tmp.path / "x" / "y" / "bad.png";
  EXPECT_FALSE(save_png(bad, 0, 1, {}));
  EXPECT_FALSE(fs::exists(tmp.path / "x"));  // a refused image makes no folder either
  EXPECT_FALSE(save_png(bad, 2, 1, std::vector<uint8_t>(7)));
  EXPECT_FALSE(save_png(bad, 2, 1, std::vector<uint8_t>(9)));
  EXPECT_FALSE(save_png(tmp.path, 2, 1, px));  // a folder can't be created as a file
}

TEST(SavePng, FullDeviceIsAFailure) {
  // The data doesn't fit anywhere: a write that only looks done must not count.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::vector<uint8_t> px(256 * 256 * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i * 7919 >> 3);
  EXPECT_FALSE(save_png("/dev/full", 256, 256, px));
}
