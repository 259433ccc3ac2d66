// Sizing rules of the fluid grid and the bloom chain, and the composite's per-frame numbers.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "canvas/composite_plan.h"
#include "canvas/fluid_grid.h"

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
    EXPECT_EQ(fluid_grid_size(c.w, c.h, 256), c.grid) << c.w << "x" << c.h;
  }
  // An extreme shape cannot overflow the grid's side.
  EXPECT_EQ(fluid_grid_size(4294967295u, 1, 256), (Size{4294967295u, 256}));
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
