// Scene arithmetic that needs no GPU: particle counts and salts, warm-up lengths, emitter and
// portal uniforms, and the view uniform set of the pointer wake.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/particles.h"
#include "canvas/portal.h"
#include "canvas/scene.h"
#include "canvas/wake.h"

namespace {
// The floats of the first field named `name`.
std::vector<float> field(const gpu::UniformSet& set, std::string_view name) {
  for (const auto& f : set.fields)
    if (f.name == name) return {set.values.begin() + f.offset, set.values.begin() + f.offset + f.count};
  return {};
}

std::vector<std::string_view> names(const gpu::UniformSet& set) {
  std::vector<std::string_view> out;
  for (const auto& f : set.fields) out.push_back(f.name);
  return out;
}
}  // namespace

TEST(Particles, CountsRoundToWholeWorkgroups) {
  struct Case {
    uint32_t count, n;
  } cases[] = {{0, 0}, {1, 64}, {64, 64}, {65, 128}, {32768, 32768}, {4294967232u, 4294967232u}};
  for (const auto& c : cases) EXPECT_EQ(particle_count(c.count), c.n) << c.count;
}

TEST(Particles, LabelSaltOverUtf16CodeUnits) {
  struct Case {
    const char* label;
    uint32_t salt;
  } cases[] = {
      {"", 1},
      {"ab", 31 * 97 + 98 + 7919 * 2 + 1},
      {"a", 31 * 97 + 97 + 7919 + 1},
      // U+00E9 is one unit; U+1F338 is the pair D83C DF38.
      {"\xC3\xA9x", 31 * 0xE9 + 'x' + 7919 * 2 + 1},
      {"\xF0\x9F\x8C\xB8z", 31 * 0xD83C + 'z' + 7919 * 3 + 1},
      {"z\xF0\x9F\x8C\xB8", 31 * 'z' + 0xDF38 + 7919 * 3 + 1},
      // The last character of each length: U+007F, U+07FF, U+FFFF, U+10FFFF (DBFF DFFF).
      {"\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", 31 * 0x7F + 0xDFFF + 7919 * 5 + 1},
      {"\xE2\x82\xAC-\xE6\xB8\xA9", 31 * 0x20AC + 0x6E29 + 7919 * 3 + 1},
      // Malformed bytes are U+FFFD each, as the decoder reads them: a lead byte whose next byte
      // continues nothing is one U+FFFD and leaves that byte a character of its own.
      {"\xC3(", 31 * 0xFFFD + '(' + 7919 * 2 + 1},
      {"a\xE2\x82(", 31 * 'a' + '(' + 7919 * 3 + 1},
      {"\xF0\x9F\x8Cz", 31 * 0xFFFD + 'z' + 7919 * 2 + 1},
      {"\xED\xA0\x80", 31 * 0xFFFD + 0xFFFD + 7919 * 3 + 1},
  };
  for (const auto& c : cases) EXPECT_EQ(label_salt(c.label), c.salt) << c.label;
  // Wrapping arithmetic: a long label still gives 31 u0 + u_last + 7919 m + 1 modulo 2^32.
  std::string longLabel(600000, 'q');
  EXPECT_EQ(label_salt(longLabel), uint32_t(31u * 'q' + 'q' + 7919u * 600000u + 1u));
  EXPECT_NE(label_salt("cave-walls"), label_salt("cave-glowworms"));
}

TEST(Particles, PrewarmSteps) {
  struct Case {
    double seconds;
    uint32_t steps;
  } cases[] = {{0.4, 12}, {1.0 / 30, 1}, {0.0, 1}, {-1.0, 1}, {NAN, 1}, {0.05, 2}, {1.0 / 60 + 1e-9, 1}, {1e12, 4294967295u}};
  for (const auto& c : cases) EXPECT_EQ(prewarm_steps(c.seconds), c.steps) << c.seconds;
}

TEST(Scene, WarmupLength) {
  SceneLayer flow;
  flow.shader = "kivran/flow.wgsl";
  EXPECT_EQ(layer_warmup_seconds(flow), 0.4);
  SceneLayer other;
  other.shader = "kivran/Flow.wgsl";
  EXPECT_EQ(layer_warmup_seconds(other), 1.0 / 30);
  other.shader = "kivran/flow.wgsl ";
  EXPECT_EQ(layer_warmup_seconds(other), 1.0 / 30);
  other.emitter = Emitter{};
  EXPECT_EQ(layer_warmup_seconds(other), 0.4);
}

TEST(Scene, EmitterUniforms) {
  gpu::UniformSet none = emitter_uniforms(std::nullopt);
  EXPECT_EQ(names(none), (std::vector<std::string_view>{"uDrift", "uEmission"}));
  EXPECT_EQ(none.values, std::vector<float>(8, 0.0f));
  gpu::UniformSet some = emitter_uniforms(Emitter{{0.12, -0.28, -0.05}, {7, 0.12, 0.45, 0.2}});
  EXPECT_EQ(field(some, "uDrift"), (std::vector<float>{0.12f, -0.28f, -0.05f, 0.0f}));
  EXPECT_EQ(field(some, "uEmission"), (std::vector<float>{7.0f, 0.12f, 0.45f, 0.2f}));
}

TEST(Portal, ShapeTable) {
  EXPECT_EQ(portal_half_width(1, 0.0), 0.012f);
  EXPECT_EQ(portal_half_width(1, 1.0), static_cast<float>(1.138 + 0.012));
  EXPECT_EQ(portal_half_width(0, 0.5), static_cast<float>(0.5 * 1.28 + 0.02));
  EXPECT_EQ(portal_shape(2).shape, 2.0f);
  EXPECT_EQ(portal_shape(2).height, 3.0f);
  EXPECT_EQ(portal_shape(0).round, 1.0f);
}

TEST(PointerWake, UniformsCarryAllSlots) {
  PointerWake w;
  CameraBasis b = CameraBasis::create();
  b.aspect = 1.5;
  for (int i = 0; i < 12; ++i) w.update(1.0 / 60, b, 1.0);  // two renewals
  gpu::UniformSet set;
  w.uniforms(set, 0.0, b);
  EXPECT_EQ(names(set), (std::vector<std::string_view>{"uPointerDirection", "uPointerDrag", "uPointerOrigin", "uPulse", "uWake"}));
  std::vector<float> wake = field(set, "uWake");
  ASSERT_EQ(wake.size(), 128u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(wake[i * 8 + 3], static_cast<float>(w.slots[i].age)) << i;
    EXPECT_EQ(wake[i * 8 + 7], static_cast<float>(w.slots[i].strength)) << i;
    EXPECT_EQ(wake[i * 8 + 2], static_cast<float>(w.slots[i].direction.z)) << i;
  }
  EXPECT_EQ(wake[15 * 8 + 3], 1.6f);  // spent slots are sent too
  EXPECT_EQ(field(set, "uPointerDirection")[3], 0.09f);
  EXPECT_EQ(field(set, "uPulse")[3], 3.0f);
  EXPECT_EQ(field(set, "uPointerOrigin")[3], static_cast<float>(w.presence));
}

TEST(PointerWake, NextSceneViewSetDiffersOnlyInOriginAndMatrix) {
  PointerWake w;
  Camera c = Camera::create();
  c.set_aspect(16.0 / 9);
  c.look_at({0.3, 1.2, -4}, {0.1, 1.3, -10});
  CameraBasis b = CameraBasis::create();
  b.eye = {0.3, 1.2, -4};
  for (int i = 0; i < 30; ++i) w.update(1.0 / 60, b, 1.0);
  gpu::UniformSet here, next;
  camera_uniforms(here, w, c, b, FluidView{1.0 / 410, 1.0 / 256, 0.0}, 0.0);
  camera_uniforms(next, w, c, b, FluidView{1.0 / 410, 1.0 / 256, 0.0}, 50.0);
  EXPECT_EQ(names(here), (std::vector<std::string_view>{"uPointerDirection", "uPointerDrag", "uPointerOrigin", "uPulse",
                                                        "uWake", "uCameraRight", "uCameraUp", "uFluid",
                                                        "uViewProjection"}));
  for (const auto& f : here.fields) {
    if (f.name == "uPointerOrigin" || f.name == "uViewProjection") continue;
    EXPECT_EQ(field(here, f.name), field(next, f.name)) << f.name;
  }
  EXPECT_EQ(field(here, "uPointerOrigin")[2], -4.0f);
  EXPECT_EQ(field(next, "uPointerOrigin")[2], 46.0f);
  EXPECT_EQ(field(here, "uViewProjection"), std::vector<float>(c.viewProjection.begin(), c.viewProjection.end()));
  Mat4 moved = mat4_mul(c.viewProjection, mat4_translation({0, 0, -50}));
  EXPECT_EQ(field(next, "uViewProjection"), std::vector<float>(moved.begin(), moved.end()));
  // A resting fluid sends no strength; a running one the setting.
  EXPECT_EQ(field(here, "uFluid"), (std::vector<float>{1.0f / 410, 1.0f / 256, 0.3f, 0.0f}));
  gpu::UniformSet rest;
  camera_uniforms(rest, w, c, b, FluidView{1.0 / 410, 1.0 / 256, 5.5}, 0.0);
  EXPECT_EQ(field(rest, "uFluid")[2], 0.0f);
  // The screen extent at unit depth.
  const float right = static_cast<float>(2.0 * b.tanHalfFov * b.aspect);
  EXPECT_FLOAT_EQ(field(here, "uCameraRight")[0], right);
  // Reusing the set replaces its content.
  camera_uniforms(here, w, c, b, FluidView{}, 0.0);
  EXPECT_EQ(here.fields.size(), 9u);
}

// The warm-up of a new scene's particles sees a spent click (age = the pulse's life), never a
// fresh one at the scene's origin, whatever the scene's own uniforms hold.
TEST(Scene, WarmupUniformsCarryASpentPulse) {
  Scene s;
  s.path.length = 40.0;
  s.sceneUniforms.scalar("uFog", 0.02);
  const gpu::UniformSet set = s.warmup_uniforms();
  const std::vector<float> pulse = field(set, "uPulse");
  ASSERT_EQ(pulse.size(), 4u);
  EXPECT_EQ(pulse[3], float(PointerWake::kPulseLife));
  EXPECT_GT(std::hypot(pulse[0], pulse[1], pulse[2]), 0.5f);  // a direction, not a zero ray
  EXPECT_EQ(field(set, "uFog"), (std::vector<float>{0.02f}));
  EXPECT_EQ(field(set, "uLength"), (std::vector<float>{40.0f}));
}
