// The final grade's uniforms: their push order, the fluid surface switch, and the boundary terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/composite.h"

namespace {
// Copies the floats of the first field with this name out of the set's flat value array, starting
// at its offset and running for its count. An unknown name gives an empty vector.
std::vector<float> value(const gpu::UniformSet& set, std::string_view name) {
  for (const gpu::UniformField& f : set.fields)
    if (f.name == name) return {set.values.begin() + f.offset, set.values.begin() + f.offset + f.count};
  return {};
}
// Reads a one-float uniform. at() throws std::out_of_range when the name is missing, so a dropped
// uniform fails the test instead of reading past the data.
float scalar(const gpu::UniformSet& set, std::string_view name) { return value(set, name).at(0); }
}  // namespace

// The expected list is the order in which the fields were pushed into the set. Reordering the
// pushes breaks this test even when every value is still right.
TEST(FinalUniforms, PushOrderAndDefaults) {
  CompositeInput in;
  in.fade = 0.5;
  in.clock = 12.0;
  in.light = {0.25, 0.75};
  in.shafts = 0.4;
  gpu::UniformSet set;
  final_uniforms(set, in, {1512, 945}, {1.0 / 410, 1.0 / 256}, Settings{});
  std::vector<std::string> order;
  for (const auto& f : set.fields) order.emplace_back(f.name);
  EXPECT_EQ(order, (std::vector<std::string>{"resolution", "uAberration", "uBloom", "uChromatic", "uFluidTexel",
                                             "uLight", "uRefraction", "uRipple", "uShading", "uShininess",
                                             "uSpecular", "uSurface", "uExposure", "uFade", "uGrain", "uKey",
                                             "uMaximum", "uMinimum", "uOnset", "uShafts", "uTime", "uVignette",
                                             "uWarp", "uNextKey"}));
  EXPECT_EQ(value(set, "resolution"), (std::vector<float>{1512.0f, 945.0f}));
  EXPECT_EQ(value(set, "uFluidTexel"), (std::vector<float>{float(1.0 / 410), float(1.0 / 256)}));
  // uLight carries four floats; only the first three are checked here.
  const auto light = value(set, "uLight");
  ASSERT_EQ(light.size(), 4u);
  EXPECT_NEAR(light[0], -0.367194, 1e-6);
  EXPECT_NEAR(light[1], -0.524408, 1e-6);
  EXPECT_NEAR(light[2], 0.768221, 1e-6);
  // The dye switch is off by default: no surface terms.
  for (const char* name : {"uChromatic", "uRefraction", "uShading", "uSpecular", "uSurface"})
    EXPECT_EQ(scalar(set, name), 0.0f) << name;
  EXPECT_EQ(scalar(set, "uRipple"), 2.67f);
  EXPECT_EQ(scalar(set, "uShininess"), 120.0f);
  EXPECT_EQ(scalar(set, "uExposure"), 1.0f);
  EXPECT_EQ(scalar(set, "uFade"), 0.5f);
  EXPECT_EQ(scalar(set, "uKey"), 0.07f);
  EXPECT_EQ(scalar(set, "uWarp"), 0.0f);
  // uShafts packs the light position, then the shaft strength, then a zero.
  EXPECT_EQ(value(set, "uShafts"), (std::vector<float>{0.25f, 0.75f, 0.4f, 0.0f}));
  EXPECT_EQ(scalar(set, "uTime"), 12.0f);
}

// The key of what the portal shows: the next scene's while it shows one, else the frame's own.
TEST(FinalUniforms, NextKeyIsTheShownScenes) {
  // Never drawn: only its address fills the next scene's target.
  const gpu::RenderTarget shown;
  struct Case {
    std::optional<NextSceneView> next;
    float want;
  } cases[] = {{std::nullopt, 0.105f}, {NextSceneView{.target = &shown, .key = 10.0}, 0.7f}};
  for (const Case& c : cases) {
    CompositeInput in;
    in.key = 1.5;
    in.next = c.next;
    gpu::UniformSet set;
    EXPECT_FLOAT_EQ(scalar(final_uniforms(set, in, {2, 2}, {1, 1}, Settings{}), "uNextKey"), c.want) << c.next.has_value();
  }
}

// Each surface term is a fixed weight times uSurface. uSurface is 1 only when fluid_enabled and
// fluid_dye are both set, so turning either off zeroes all five.
TEST(FinalUniforms, SurfaceTermsNeedFluidAndDye) {
  struct Case {
    bool enabled, dye;
    float surface;
  };
  for (const Case c : {Case{true, true, 1.0f}, Case{true, false, 0.0f}, Case{false, true, 0.0f}}) {
    Settings s;
    s.fluid_enabled = c.enabled;
    s.fluid_dye = c.dye;
    gpu::UniformSet set;
    final_uniforms(set, CompositeInput{}, {2, 2}, {1, 1}, s);
    EXPECT_EQ(scalar(set, "uSurface"), c.surface);
    EXPECT_EQ(scalar(set, "uChromatic"), 0.7f * c.surface);
    EXPECT_EQ(scalar(set, "uRefraction"), 2.62f * c.surface);
    EXPECT_EQ(scalar(set, "uShading"), 0.15f * c.surface);
    EXPECT_EQ(scalar(set, "uSpecular"), 1.5f * c.surface);
  }
}

TEST(FinalUniforms, BoundaryRaisesExposureAndWarps) {
  CompositeInput in;
  in.motion = 0.35;
  in.boundary = 1.0;
  in.envelope = 0.5;
  in.kick = 0.5;
  in.shafts = 1.0;
  in.key = 10.0;
  gpu::UniformSet set;
  final_uniforms(set, in, {2, 2}, {1, 1}, Settings{});
  // With motion 0.35 and envelope 0.5, the exposure is (1 + 0.1 × 0.5 × 0.35) × 1.8 = 1.0175 × 1.8
  // = 1.8315.
  EXPECT_FLOAT_EQ(scalar(set, "uExposure"), float((1.0 + 0.1 * 0.5 * 0.35) * 1.8));
  // Warp equals the motion, and aberration is 0.004 per unit of motion, giving 0.0014 here.
  EXPECT_FLOAT_EQ(scalar(set, "uWarp"), 0.35f);
  EXPECT_FLOAT_EQ(scalar(set, "uAberration"), float(0.004 * 0.35));
  // Bloom 0.75 and shaft strength 1.0 are both raised by the same factor of 1.25, to 0.9375 and
  // 1.25.
  EXPECT_FLOAT_EQ(scalar(set, "uBloom"), float(0.75 * 1.25));
  EXPECT_FLOAT_EQ(value(set, "uShafts")[2], 1.25f);
  // The key of 10, scaled by 0.07 as in the next-key test.
  EXPECT_FLOAT_EQ(scalar(set, "uKey"), 0.7f);
}
