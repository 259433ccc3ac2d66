// Sizing rules of the fluid grid and the bloom chain, and the composite's per-frame numbers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "canvas/composite_plan.h"
#include "canvas/fluid_grid.h"
#include "capture/renderer.h"
#include "gpu/target.h"

using Size = std::array<uint32_t, 2>;

TEST(FluidGrid, ShortSideIsTheResolutionAndTheLongSideFollowsTheShape) {
  struct Case {
    uint32_t w, h;
    Size grid;
  };
  for (const Case c : {Case{1512, 945, {410, 256}},  // 256 x 1.6 = 409.6
                       Case{945, 1512, {256, 410}}, Case{256, 256, {256, 256}},
                       Case{1000, 1000, {256, 256}}, Case{1920, 1080, {455, 256}},
                       Case{1, 1, {256, 256}}, Case{0, 0, {256, 256}}}) {
    EXPECT_EQ(fluid_grid_size(c.w, c.h, 256, UINT32_MAX), c.grid) << c.w << "x" << c.h;
  }
  // An extreme shape cannot overflow the grid's side (with no device limit in the way).
  EXPECT_EQ(fluid_grid_size(4294967295u, 1, 256, UINT32_MAX), (Size{4294967295u, 256}));
}

TEST(BloomChain, LevelCountAndSizes) {
  struct Case {
    uint32_t w, h;
    std::vector<Size> levels;
  };
  const Case cases[] = {
      {2, 2, {{1, 1}}},
      {1, 1, {{1, 1}}},
      {31, 1000, {{16, 500}}},  // e = 4: 15.5 rounds away from zero
      {32, 1000, {{16, 500}, {8, 250}}},
      {1920, 1080, {{960, 540}, {480, 270}, {240, 135}, {120, 68}, {60, 34}, {30, 17}}},
      {4096, 4096, {{2048, 2048}, {1024, 1024}, {512, 512}, {256, 256}, {128, 128}, {64, 64}}},
      {3, 200, {{2, 100}}},
  };
  for (const Case& c : cases) EXPECT_EQ(bloom_level_sizes(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST(Exposure, PairAlternatesAndAdaptationFollowsTheTimeStep) {
  EXPECT_EQ(exposure_turn(0).read, 0u);
  EXPECT_EQ(exposure_turn(0).write, 1u);
  EXPECT_EQ(exposure_turn(1).read, 1u);
  EXPECT_EQ(exposure_turn(1).write, 0u);
  EXPECT_EQ(exposure_turn(1000).read, 0u);

  EXPECT_NEAR(exposure_adaptation(0.016, false, false), 0.0315, 1e-4);
  EXPECT_EQ(exposure_adaptation(0.0, false, false), 0.0f);
  EXPECT_EQ(exposure_adaptation(0.016, true, false), 1.0f);
  EXPECT_EQ(exposure_adaptation(0.0, false, true), 1.0f);
}

TEST(FinalGrade, LightDirectionIsNormalised) {
  const auto l = light_direction(125.0);
  EXPECT_NEAR(l[0], -0.367194, 1e-6);
  EXPECT_NEAR(l[1], -0.524408, 1e-6);
  EXPECT_NEAR(l[2], 0.768221, 1e-6);
  EXPECT_EQ(l[3], 0.0);
}

// The part of the next scene's image its portal shows, for the portal's metering: device
// coordinates (y up) to texture coordinates (v down), kept within the image; the whole image
// without a clip or when a coordinate is not a number.
TEST(Exposure, PortalClipToTextureRect) {
  struct Case {
    std::array<double, 4> clip, want;
  } cases[] = {
      {{-1, -1, 1, 1}, {0, 0, 1, 1}},
      {{0, -1, 1, 1}, {0.5, 0, 1, 1}},
      {{-1, 0, 1, 1}, {0, 0, 1, 0.5}},
      {{-0.5, -0.25, 0.5, 0.75}, {0.25, 0.125, 0.75, 0.625}},
      {{-3, -2, 2.5, 4}, {0, 0, 1, 1}},
      {{-0.5, std::nan(""), 0.5, 0.5}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_texture_rect(c.clip), c.want) << c.clip[0] << " " << c.clip[1];
  EXPECT_EQ(clip_texture_rect(std::nullopt), (std::array<double, 4>{0, 0, 1, 1}));
}

TEST(FluidGrid, EachSideIsClampedToTheDeviceLimit) {
  struct Case {
    uint32_t w, h, resolution, limit;
    Size grid;
  } cases[] = {
      {1920, 20, 256, 16384, {16384, 256}},  // 256 x 96 = 24576 passes the limit: clamped
      {20, 1920, 256, 8192, {256, 8192}},
      {65, 1, 256, 8192, {8192, 256}},
      {1512, 945, 256, 8192, {410, 256}},   // within the limit: unchanged
      {100, 100, 9000, 8192, {8192, 8192}},  // a resolution setting beyond the limit
  };
  for (const Case& c : cases) EXPECT_EQ(fluid_grid_size(c.w, c.h, c.resolution, c.limit), c.grid) << c.w << "x" << c.h;
}

// The size problem is data; each command words its own line around `describe`.
TEST(CaptureSizes, PicturesTheDeviceCannotHoldAreRefused) {
  WGPULimits limits{};
  limits.maxTextureDimension2D = 8192;
  limits.maxBufferSize = 268435456;  // 256 MiB
  struct Case {
    uint32_t w, h;
    bool read_back;
    std::optional<std::string> problem;
  } cases[] = {
      {8192, 8192, false, std::nullopt},
      {8192, 8192, true, std::nullopt},  // 32768-byte rows x 8192 = exactly 256 MiB
      {8193, 1, true, "8193\u00d71 pixels: the GPU holds at most 8192 pixels each way."},
      {1, 100000, false, "1\u00d7100000 pixels: the GPU holds at most 8192 pixels each way."},
      {4294967295u, 4294967295u, true, "4294967295\u00d74294967295 pixels: the GPU holds at most 8192 pixels each way."},
  };
  auto described = [](std::optional<SizeProblem> p) { return p ? std::optional(describe(*p)) : std::nullopt; };
  for (const Case& c : cases) EXPECT_EQ(described(device_size_problem(c.w, c.h, limits, c.read_back)), c.problem);
  limits.maxBufferSize = 1 << 20;
  EXPECT_EQ(described(device_size_problem(1000, 300, limits, true)),
            "1000\u00d7300 pixels: reading a frame back takes 1228800 bytes, the GPU's buffers hold at most 1048576.");
  EXPECT_EQ(device_size_problem(1000, 300, limits, false), std::nullopt);
  EXPECT_EQ(described(empty_size_problem(0, 1080)),
            "0\u00d71080 pixels: the width, height and ratio must give at least one pixel each way.");
  EXPECT_EQ(empty_size_problem(1, 1), std::nullopt);
}

TEST(CaptureSizes, ReadBackRowsIn64Bits) {
  struct Case {
    uint32_t w, h;
    uint64_t pitch, size;
  } cases[] = {
      {100, 1, 512, 512},
      {65, 2, 512, 1024},
      {1073741761u, 1, 4294967296ull, 4294967296ull},  // wrapped to 0 in 32 bits
      {4294967295u, 4294967295u, 17179869184ull, UINT64_MAX},  // 2^34 x 2^32 saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gpu::read_row_pitch(c.w), c.pitch) << c.w;
    EXPECT_EQ(gpu::read_buffer_size(c.w, c.h), c.size) << c.w;
  }
  // Rows 8 bytes apart, 1 texel wide: the padding is dropped; no mapped range gives none.
  const uint8_t mapped[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0};
  EXPECT_EQ(gpu::tight_rows(mapped, 8, 1, 2), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(gpu::tight_rows(nullptr, 8, 1, 2), std::nullopt);
}
