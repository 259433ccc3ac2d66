// Fluid step planning: grid sizing on resize, pointer smoothing, splats, the passes of a step in
// their order and with their uniforms, and the rest after five idle seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "canvas/fluid.h"

namespace {

using Point = std::array<double, 2>;

// Maps each planned run to its pass name, so whole pass sequences compare as string vectors and a
// failure prints readable names.
std::vector<std::string> names(std::span<const FluidRun> runs) {
  std::vector<std::string> out;
  for (const FluidRun& run : runs) out.emplace_back(fluid_pass_name(run.pass));
  return out;
}

// The values pushed under `name`; empty when the set has no such field.
std::vector<float> value(const gpu::UniformSet& set, std::string_view name) {
  // The first field with a matching name wins, and its `count` floats are copied from `offset` in
  // the flat `values` array.
  for (const gpu::UniformField& f : set.fields)
    if (f.name == name) return {set.values.begin() + f.offset, set.values.begin() + f.offset + f.count};
  return {};
}

// Builds the expected pass order after any splats: four setup passes, twenty pressure passes, the
// gradient, two dye passes only with dye, then velocity advection and a copy. That gives 29 names
// with dye and 27 without.
std::vector<std::string> projection(bool dye) {
  std::vector<std::string> p = {"curl", "vorticity", "divergence", "scale"};
  for (int i = 0; i < 20; ++i) p.push_back("pressure");
  p.push_back("gradient");
  if (dye) {
    p.push_back("displace");
    p.push_back("advect-dye");
  }
  p.push_back("advect-velocity");
  p.push_back("copy");
  return p;
}

// The default largest texture side of a WebGPU device, far above these grids.
constexpr uint32_t kTextureSide = 8192;

// Default settings with only the dye switch changed.
Settings with_dye(bool dye) {
  Settings s;
  s.fluid_dye = dye;
  return s;
}

}  // namespace

// 1512x945 has aspect 1.6. The short side becomes 256 and the long side is 256*1.6=409.6, which
// rounds to 410. A true return means the grid size changed.
TEST(Fluid, ResizeKeepsTheGridForTheSameShape) {
  Fluid f;
  const Settings s;
  EXPECT_TRUE(f.resize_grid(1512, 945, s, kTextureSide));
  EXPECT_EQ(f.size, (std::array<uint32_t, 2>{410, 256}));
  EXPECT_EQ(f.texel, (Point{1.0 / 410, 1.0 / 256}));
  EXPECT_DOUBLE_EQ(f.aspect, 1.6);
  // Twice the pixels at the same ratio gives the same 410x256 grid, so it returns false.
  EXPECT_FALSE(f.resize_grid(3024, 1890, s, kTextureSide));
  EXPECT_FALSE(f.resize_grid(1500, 937, s, kTextureSide));  // 409.8 still rounds to 410
  EXPECT_DOUBLE_EQ(f.aspect, 1500.0 / 937.0);  // the aspect follows the window regardless
  EXPECT_TRUE(f.resize_grid(945, 1512, s, kTextureSide));
  EXPECT_EQ(f.size, (std::array<uint32_t, 2>{256, 410}));
  // A zero-sized window falls back to a square 256x256 grid with aspect 1.
  EXPECT_TRUE(f.resize_grid(0, 0, s, kTextureSide));
  EXPECT_EQ(f.size, (std::array<uint32_t, 2>{256, 256}));
  EXPECT_DOUBLE_EQ(f.aspect, 1.0);
}

// The first pointer only seeds the smoothed position, and idle is infinite afterwards, so no pass
// runs.
TEST(Fluid, FirstPointerSplatsNothingAndRunsNoPass) {
  Fluid f;
  f.resize_grid(160, 90, Settings{}, kTextureSide);
  EXPECT_TRUE(f.plan_step(1.0 / 60, Point{0.2, 0.7}, with_dye(true)).empty());
  EXPECT_TRUE(f.tracking);
  EXPECT_EQ(f.pointer, (Point{0.2, 0.7}));
  EXPECT_TRUE(std::isinf(f.idle));
}

TEST(Fluid, StepPassesInOrder) {
  for (const bool dye : {true, false}) {
    Fluid f;
    f.resize_grid(160, 90, Settings{}, kTextureSide);
    // This call only seeds the pointer; the next call produces the motion.
    f.plan_step(1.0 / 60, Point{0.2, 0.5}, with_dye(dye));
    // A moving pointer: splats, then the projection and advection.
    std::vector<std::string> moving = {"splat-velocity"};
    if (dye) moving.push_back("splat-dye");
    for (const auto& p : projection(dye)) moving.push_back(p);
    // Any motion resets the idle clock to zero.
    EXPECT_EQ(names(f.plan_step(1.0 / 60, Point{0.6, 0.5}, with_dye(dye))), moving) << dye;
    EXPECT_EQ(f.idle, 0.0);
    // Without a pointer nothing is splatted but the flow goes on.
    EXPECT_EQ(names(f.plan_step(1.0 / 60, std::nullopt, with_dye(dye))), projection(dye)) << dye;
    EXPECT_FALSE(f.tracking);
  }
  Fluid f;
  f.resize_grid(160, 90, Settings{}, kTextureSide);
  f.plan_step(1.0 / 60, Point{0.2, 0.5}, with_dye(true));
  // With dye a moving step is 2 splats plus 29 passes, 31 in all. The next step, without a pointer
  // and without dye, is the 27-pass projection.
  EXPECT_EQ(f.plan_step(1.0 / 60, Point{0.6, 0.5}, with_dye(true)).size(), 31u);
  EXPECT_EQ(f.plan_step(1.0 / 60, std::nullopt, with_dye(false)).size(), 27u);
}

TEST(Fluid, StopsAfterFiveSecondsOfRest) {
  Fluid f;
  f.resize_grid(160, 90, Settings{}, kTextureSide);
  const Settings s;
  f.plan_step(1.0 / 60, Point{0.2, 0.5}, s);
  f.plan_step(1.0 / 60, Point{0.21, 0.5}, s);
  ASSERT_EQ(f.idle, 0.0);
  // Let the smoothed pointer settle exactly, then count frames that still simulate.
  f.pointer = f.previous = Point{0.21, 0.5};
  int running = 0;
  for (int i = 0; i < 400; ++i)
    if (!f.plan_step(0.02, Point{0.21, 0.5}, s).empty()) ++running;
  // Idle rises by 0.02 each frame. Frames 1 to 250 reach idle 0.02 to 5.0 and still run; frame 251
  // reaches 5.02 and returns no runs, as do all later frames.
  EXPECT_EQ(running, 250);  // idle 0.02 ... 5.0 runs, 5.02 stops
  EXPECT_GT(f.idle, 5.0);
  // The next move starts it again.
  EXPECT_EQ(f.plan_step(0.02, Point{0.5, 0.5}, s).size(), 1u + 27u);
}

TEST(Fluid, SplatUniformsFollowThePointerMotion) {
  Fluid f;
  Settings s = with_dye(true);
  f.resize_grid(1512, 945, s, kTextureSide);
  f.plan_step(1.0 / 60, Point{0.2, 0.5}, s);
  const auto runs = f.plan_step(1.0 / 60, Point{0.8, 0.3}, s);
  ASSERT_GE(runs.size(), 2u);
  // The pointer moves a fraction k of the way to the target: k=1-exp(-25/60)≈0.341, so dx≈0.204
  // and dy≈-0.068, and segment end B is about (0.404, 0.432).
  const double k = 1.0 - std::exp(-25.0 / 60.0);
  const double dx = 0.6 * k, dy = -0.2 * k;
  const gpu::UniformSet& v = runs[0].uniforms;
  EXPECT_EQ(value(v, "uAmount"), std::vector<float>{1.0f});  // fast: clamped to 1
  EXPECT_EQ(value(v, "uAspect"), std::vector<float>{1.6f});
  EXPECT_EQ(value(v, "uPointA"), (std::vector<float>{0.2f, 0.5f}));
  EXPECT_EQ(value(v, "uPointB"), (std::vector<float>{float(0.2 + dx), float(0.5 + dy)}));
  EXPECT_EQ(value(v, "uRadius"), std::vector<float>{0.056f});
  // The splat force is the smoothed step times grid size, 1.25 and 60 steps per second: about
  // 0.204*410*75≈6286 in x and -0.068*256*75≈-1308 in y.
  EXPECT_EQ(value(v, "uColor"), (std::vector<float>{float(dx * 410 * 1.25 * 60), float(dy * 256 * 1.25 * 60)}));
  // The dye splat has no color field but uses the same segment as the velocity splat.
  EXPECT_EQ(value(runs[1].uniforms, "uColor"), std::vector<float>{});
  EXPECT_EQ(value(runs[1].uniforms, "uPointB"), value(v, "uPointB"));

  // A slow move splats a fraction.
  f.pointer = f.previous = Point{0.5, 0.5};
  const auto slow = f.plan_step(1.0 / 60, Point{0.52, 0.5}, s);
  const float amount = value(slow[0].uniforms, "uAmount")[0];
  EXPECT_GT(amount, 0.0f);
  EXPECT_LT(amount, 1.0f);
}

TEST(Fluid, TimeStepIsClampedButIdleTimeIsNot) {
  struct Case {
    double dt, used;
  };
  // The step is clamped to the range 1/240 to 1/30: 0.5 becomes 1/30, 0 becomes 1/240, and 1/60
  // passes through unchanged.
  for (const Case c : {Case{0.5, 1.0 / 30}, Case{0.0, 1.0 / 240}, Case{1.0 / 60, 1.0 / 60}}) {
    Fluid f;
    Settings s = with_dye(true);
    f.resize_grid(160, 90, s, kTextureSide);
    f.plan_step(1.0 / 60, Point{0.2, 0.5}, s);
    const auto runs = f.plan_step(c.dt, Point{0.6, 0.5}, s);
    // For used=1/30 the pointer moves 0.4*(1-exp(-0.833))≈0.226 toward the target.
    const double moved = 0.4 * (1.0 - std::exp(-25.0 * c.used));
    EXPECT_NEAR(f.pointer[0] - 0.2, moved, 1e-12) << c.dt;
    std::vector<float> delta;
    for (const FluidRun& run : runs)
      if (run.pass == FluidPass::AdvectVelocity) delta = value(run.uniforms, "uDelta");
    EXPECT_EQ(delta, std::vector<float>{float(c.used)}) << c.dt;
    f.plan_step(c.dt, Point{0.6, 0.5}, s);
    // A second step at the same target may still move the smoothed pointer. Idle then grows by the
    // raw, unclamped dt only if the pointer stood still, and is otherwise zero.
    EXPECT_NEAR(f.idle, f.pointer == f.previous ? c.dt : 0.0, 1e-12);
  }
  // dt 0.5 with a resting pointer: idle grows by the stall itself.
  Fluid f;
  // A step of 0.5 with no pointer adds the full 0.5 to idle, not the clamped 1/30, giving exactly
  // 1.5.
  f.idle = 1.0;
  f.plan_step(0.5, std::nullopt, Settings{});
  EXPECT_EQ(f.idle, 1.5);
}

TEST(Fluid, PassUniformsOfTheProjection) {
  Fluid f;
  Settings s = with_dye(true);
  // The portrait window gives a 256x410 grid, so the texel is (1/256, 1/410).
  f.resize_grid(945, 1512, s, kTextureSide);
  // Idle is forced to zero so a step without a pointer still runs the whole projection.
  f.idle = 0.0;
  const auto runs = f.plan_step(0.02, std::nullopt, s);
  const std::vector<float> texel{float(1.0 / 256), float(1.0 / 410)};
  for (const FluidRun& run : runs) {
    const auto& u = run.uniforms;
    switch (run.pass) {
      case FluidPass::Vorticity:
        EXPECT_EQ(value(u, "uCurl"), std::vector<float>{11.0f});
        EXPECT_EQ(value(u, "uDelta"), std::vector<float>{0.02f});
        EXPECT_EQ(value(u, "uTexel"), texel);
        break;
      case FluidPass::Scale: EXPECT_EQ(value(u, "uValue"), std::vector<float>{0.8f}); break;
      case FluidPass::Copy: EXPECT_EQ(value(u, "uValue"), std::vector<float>{1.0f}); break;
      case FluidPass::Displace:
        // Over 0.02 s the decay is exp(-0.022)≈0.978.
        EXPECT_EQ(value(u, "uDecay"), std::vector<float>{float(std::exp(-1.1 * 0.02))});
        EXPECT_EQ(value(u, "uDrag"), std::vector<float>{1.0f});
        break;
      case FluidPass::AdvectDye:
        EXPECT_EQ(value(u, "uDissipation"), std::vector<float>{0.9f});
        EXPECT_EQ(value(u, "uScale"), std::vector<float>{0.35f});
        break;
      case FluidPass::AdvectVelocity:
        EXPECT_EQ(value(u, "uDissipation"), std::vector<float>{1.2f});
        EXPECT_EQ(value(u, "uScale"), std::vector<float>{1.0f});
        EXPECT_EQ(value(u, "uTexel"), texel);
        break;
      // Every other pass, such as curl, pressure and gradient, is checked only for its texel size.
      default: EXPECT_EQ(value(u, "uTexel"), texel) << fluid_pass_name(run.pass);
    }
  }
}
