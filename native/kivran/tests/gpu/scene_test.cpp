// Scenes on the real GPU: the shared pipelines and their cache, the portal's bind-group rules,
// the scene lifecycle and a small two-layer scene with a portal rendered and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "audio/analysis.h"
#include "canvas/journey.h"
#include "canvas/scene.h"
#include "canvas/wake.h"
#include "gpu/pass.h"
#include "gpu/resources.h"
#include "gpu/shader.h"
#include "gpu/target.h"
#include "gpu_support.h"
#include "support/support.h"
#include "util/png.h"
#include "util/resource.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kW = 160, kH = 90;

// The shader folder of the tree plus the test layer, in a scratch folder.
struct ShaderFolder {
  test::TempDir dir;
  ShaderFolder() {
    fs::copy(test::project_root() / "src" / "shaders", dir.path, fs::copy_options::recursive);
    fs::create_directories(dir.path / "test");
    fs::copy_file(fs::path(KIVRAN_TEST_DATA) / "cloud-layer.wgsl", dir.path / "test" / "cloud-layer.wgsl");
    setenv("KIVRAN_SHADERS", dir.path.c_str(), 1);
  }
};

struct Fixture {
  ShaderFolder shaders;
  SharedPipelines shared;
  gpu::Texture fluid, spectrum;
  gpu::TextureView fluidView, spectrumView;
  Analysis analysis = Analysis::create(48000, 4096);
  KickTracker kick;
  Journey journey;
  Camera camera = Camera::create();
  CameraBasis basis = CameraBasis::create();
  PointerWake wake;

  Fixture() {
    test::context();
    shared = SharedPipelines::create();
    fluid = gpu::create_texture("fluid-flow", 320, 180, WGPUTextureFormat_RGBA16Float,
                                WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    fluidView = gpu::create_view(fluid.get());
    spectrum = gpu::create_texture("audio-spectrum", 256, 1, WGPUTextureFormat_R8Unorm,
                                   WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    spectrumView = gpu::create_view(spectrum.get());
    journey = Journey::create({PathSpec{0.0, 0.0, 8.0, 0.0, 0.0}});
    camera.set_aspect(double(kW) / kH);
    update_camera(camera, basis, journey, 0.0, 0.0);
  }

  PrepareContext context() const {
    PrepareContext c;
    c.fluidView = fluidView.get();
    c.spectrumView = spectrumView.get();
    c.shared = &shared;
    c.nextTint = {1.0, 0.5, 0.3};
    c.nextPalette = {Rgb{0.3, 0.05, 0.02}, Rgb{0.8, 0.2, 0.05}, Rgb{1.0, 0.55, 0.2}, Rgb{1.0, 0.9, 0.6},
                     Rgb{0.6, 1.0, 0.8}};
    return c;
  }

  SceneFrame frame(double dt) const { return SceneFrame{&analysis, &kick, dt, 1.0}; }

  gpu::UniformSet extra(double zOffset) const {
    gpu::UniformSet set;
    camera_uniforms(set, wake, camera, basis, FluidView{1.0 / 256, 1.0 / 144, 1e9}, zOffset);
    return set;
  }

  // The scene's target as 8-bit RGBA.
  std::vector<uint8_t> read(const Scene& scene, double exposure) {
    return test::read_tonemapped(scene.target->view.get(), kW, kH, exposure);
  }
};

SceneLayer cloud_layer(std::string_view name, double layerValue, Vec3 centre) {
  SceneLayer l;
  l.name = name;
  l.shader = "test/cloud-layer.wgsl";
  l.count = 64 * 3;
  l.look = Look{{Rgb{0.05, 0.1, 0.4}, Rgb{0.2, 0.35, 0.9}, Rgb{0.5, 0.7, 1.0}, Rgb{0.9, 0.95, 1.0}},
                Rgb{1.0, 0.8, 0.5}, 1.0, 1.2, 0.06, 0.6, 0.03};
  l.uniforms.vec4("uBox", centre.x, centre.y, centre.z, 1.6).scalar("uLayer", layerValue);
  return l;
}

BackgroundStyle night_sky() {
  BackgroundStyle s;
  s.glowPosition[0] = 0.5;
  s.glowPosition[1] = 0.45;
  s.top = {0.002, 0.004, 0.02};
  s.bottom = {0.01, 0.012, 0.05};
  s.glow = {0.05, 0.06, 0.2};
  s.glowSize = 0.35;
  return s;
}

}  // namespace

TEST(SharedPipelines, SimulateCacheCompilesOncePerPath) {
  Fixture f;
  ComputeProgram a = simulate_pipeline(f.shared, "kivran/portal.wgsl");
  ComputeProgram b = simulate_pipeline(f.shared, "test/cloud-layer.wgsl");
  ComputeProgram c = simulate_pipeline(f.shared, "kivran/portal.wgsl");
  EXPECT_EQ(f.shared.simulateCache.size(), 2u);
  EXPECT_EQ(a.pipeline.get(), c.pipeline.get());
  EXPECT_EQ(a.shader.get(), c.shader.get());
  EXPECT_NE(a.pipeline.get(), b.pipeline.get());
  EXPECT_EQ(a.shader->label, "kivran/portal.wgsl");
}

namespace {
float member_f32(const gpu::UniformBuffer& u, std::string_view name, int component = 0) {
  const gpu::UniformMember* m = u.shader->member(name);
  if (!m) return NAN;
  float v;
  std::memcpy(&v, u.bytes.data() + m->offset + 4 * component, 4);
  return v;
}

double luma(const std::vector<uint8_t>& px, size_t i) { return 0.2126 * px[i] + 0.7152 * px[i + 1] + 0.0722 * px[i + 2]; }

// Brightest luma minus the background's in a column range, and the luma spread over the image.
struct Stats {
  double mean = 0.0, spread = 0.0, max = 0.0;
};
Stats stats(const std::vector<uint8_t>& px, uint32_t x0, uint32_t x1) {
  Stats s;
  double sum = 0, sum2 = 0;
  size_t n = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = x0; x < x1; ++x) {
      double l = luma(px, (size_t(y) * kW + x) * 4);
      sum += l;
      sum2 += l * l;
      s.max = std::max(s.max, l);
      ++n;
    }
  s.mean = sum / n;
  s.spread = std::sqrt(std::max(0.0, sum2 / n - s.mean * s.mean));
  return s;
}
}  // namespace

TEST(Scene, LifecycleRules) {
  Fixture f;
  Scene s = Scene::create(f.shared, "Lifecycle", PathSpec{0.0, 0.0, 8.0, 0.0, 0.0}, {1, 1, 1}, {}, night_sky());
  s.layers.push_back(cloud_layer("near", 0.0, {0.0, 1.2, -3.5}));
  SceneLayer own = cloud_layer("own", 1.0, {0.0, 1.2, -5.0});
  own.uniforms.scalar("uTime", 123.0);  // a layer value named like a frame value
  s.layers.push_back(std::move(own));

  SceneLayer emitting = cloud_layer("emitting", 0.0, {0.0, 1.2, -4.0});
  emitting.emitter = Emitter{{0.0, -0.1, 0.0}, {1, 2, 3, 4}};
  s.layers.push_back(std::move(emitting));

  // Ready after n + 1 steps; a ready scene stays as it is.
  EXPECT_FALSE(s.load_step(f.context()));
  EXPECT_EQ(s.prepared.size(), 1u);
  EXPECT_FALSE(s.load_step(f.context()));
  EXPECT_FALSE(s.load_step(f.context()));
  // The emitting layer warmed up for 12 steps of 1/30 s, the last at uTime 11/30.
  const Particles& warm = s.prepared[2].particles;
  EXPECT_EQ(warm.frame, 12u);
  EXPECT_FLOAT_EQ(member_f32(warm.simulateUniforms, "uTime"), float(11.0 / 30.0));
  EXPECT_FLOAT_EQ(member_f32(warm.simulateUniforms, "uDelta"), float(1.0 / 30.0));
  EXPECT_FLOAT_EQ(member_f32(warm.simulateUniforms, "uFrame"), 11.0f);
  EXPECT_FLOAT_EQ(member_f32(warm.simulateUniforms, "uDrift", 1), -0.1f);
  EXPECT_FLOAT_EQ(member_f32(warm.simulateUniforms, "uLength"), 8.0f);
  EXPECT_FALSE(s.portal.has_value());
  EXPECT_TRUE(s.load_step(f.context()));
  EXPECT_TRUE(s.ready);
  ASSERT_TRUE(s.portal.has_value());
  EXPECT_TRUE(s.load_step(f.context()));
  EXPECT_EQ(s.prepared.size(), 3u);
  EXPECT_EQ(s.prepared[0].particles.label, "lifecycle-near");
  EXPECT_EQ(s.prepared[1].particles.label, "lifecycle-own");
  EXPECT_EQ(s.portal->particles.label, "lifecycle-portal");
  EXPECT_EQ(s.portal->particles.n, 32768u);
  EXPECT_EQ(s.prepared[0].particles.n, 192u);
  // Two layers on one shader share the compute pipeline but not their buffers.
  EXPECT_EQ(s.prepared[0].particles.simulateProgram.pipeline.get(), s.prepared[1].particles.simulateProgram.pipeline.get());
  EXPECT_NE(s.prepared[0].particles.buffer.get(), s.prepared[1].particles.buffer.get());
  // One warm-up step each: the first saw uFrame 0.
  EXPECT_EQ(s.prepared[0].particles.frame, 1u);
  EXPECT_EQ(s.portal->particles.frame, 1u);

  // Without a target, render does nothing at all, not even the simulation.
  SceneView view;
  view.eye = f.journey.eye;
  s.update(f.frame(1.0 / 60), view, f.extra(0.0), f.shared);
  s.render_once(f.camera, f.shared);
  EXPECT_EQ(s.prepared[0].particles.frame, 1u);

  // No clip: (0, 0, -1, -1) in every layer's uClip.
  for (const PreparedLayer& pl : s.prepared) {
    EXPECT_EQ(member_f32(pl.particles.spriteUniforms, "uClip", 0), 0.0f);
    EXPECT_EQ(member_f32(pl.particles.spriteUniforms, "uClip", 2), -1.0f);
    EXPECT_EQ(member_f32(pl.particles.spriteUniforms, "uClip", 3), -1.0f);
  }

  // The focus is smoothed between updates ...
  EXPECT_EQ(s.focusDistance, 8.0);  // |(0, 1.15, -8) - eye (0, 1.15, 0)|, the first value unsmoothed
  view.eye.z = -2.0;
  s.update(f.frame(1.0 / 60), view, f.extra(0.0), f.shared);
  EXPECT_NEAR(s.focusDistance, 8.0 - 2.0 * (1.0 - std::exp(-2.5 / 60)), 1e-12);
  // ... but taken as it is (clamped) by the first update after a new target.
  s.release_gpu();
  EXPECT_FALSE(s.ready);
  EXPECT_TRUE(s.prepared.empty());
  EXPECT_FALSE(s.portal.has_value());
  s.ensure_target(kW, kH);
  EXPECT_FALSE(s.focusInitialised);
  EXPECT_EQ(s.target->label, "kivran-lifecycle");
  const uint64_t id = s.target->id;
  s.ensure_target(kW, kH);
  EXPECT_EQ(s.target->id, id);
  s.update(f.frame(1.0 / 60), view, f.extra(0.0), f.shared);
  EXPECT_EQ(s.focusDistance, 6.0);

  // Preparation starts over; later uniforms win: the layer's own uTime over the frame's, and
  // the extra set over both.
  while (!s.load_step(f.context())) {
  }
  gpu::UniformSet extra = f.extra(0.0);
  extra.scalar("uLength", 77.0);
  s.update(f.frame(0.5), view, extra, f.shared);
  s.render_once(f.camera, f.shared);
  EXPECT_EQ(s.prepared[0].particles.frame, 2u);
  EXPECT_FLOAT_EQ(member_f32(s.prepared[0].particles.simulateUniforms, "uTime"), float(s.time));
  EXPECT_FLOAT_EQ(member_f32(s.prepared[1].particles.simulateUniforms, "uTime"), 123.0f);
  EXPECT_FLOAT_EQ(member_f32(s.prepared[0].particles.simulateUniforms, "uLength"), 77.0f);
  EXPECT_FLOAT_EQ(member_f32(s.prepared[0].particles.simulateUniforms, "uDelta"), 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(member_f32(s.prepared[0].particles.simulateUniforms, "uFrame"), 1.0f);
  // Presence 0: the portal swarm is neither simulated nor drawn.
  EXPECT_FALSE(s.portal->particles.visible);
  EXPECT_EQ(s.portal->particles.frame, 1u);
}

TEST(Portal, ActivityAndBindGroupRebuild) {
  Fixture f;
  Portal p = Portal::create(f.shared, {0, 0, -8}, {1, 0.5, 0.2}, "cave", {}, 1, f.fluidView.get(), f.spectrumView.get());
  EXPECT_EQ(p.particles.label, "cave-portal");
  gpu::UniformSet set = p.particle_uniforms();
  ASSERT_EQ(set.fields.size(), 5u);
  EXPECT_EQ(set.fields[4].name, "uSize");
  EXPECT_EQ(set.values[set.fields[4].offset + 0], 0.012f);
  EXPECT_EQ(set.values[set.fields[4].offset + 1], 3.4f);
  EXPECT_EQ(set.values[set.fields[4].offset + 2], 1.1f);
  EXPECT_EQ(set.values[set.fields[4].offset + 3], 1.15f);

  gpu::RenderTarget a = gpu::RenderTarget::with_depth(kW, kH, WGPUTextureFormat_RGBA16Float, "kivran-a");
  gpu::RenderTarget b = gpu::RenderTarget::with_depth(kW, kH, WGPUTextureFormat_RGBA16Float, "kivran-b");
  p.update(0.5, &a, 0.5, 0.001, 1.0, f.shared);
  EXPECT_FALSE(p.active);
  EXPECT_FALSE(p.cachedBindGroup);
  p.update(0.5, nullptr, 0.5, 1.0, 1.0, f.shared);
  EXPECT_FALSE(p.active);
  EXPECT_EQ(p.open, 0.5);
  p.update(0.5, &a, 0.5, 0.5, 1.0, f.shared);
  EXPECT_TRUE(p.active);
  WGPUBindGroup first = p.cachedBindGroup.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(p.cachedTargetId, a.id);
  EXPECT_FLOAT_EQ(member_f32(p.viewUniforms, "uHalfWidth"), float(0.5 * 1.138 + 0.012));
  EXPECT_FLOAT_EQ(member_f32(p.viewUniforms, "uGlow", 1), 0.25f);  // glow x presence
  p.update(0.5, &a, 0.6, 0.5, 1.1, f.shared);
  EXPECT_EQ(p.cachedBindGroup.get(), first);
  p.update(0.5, &b, 0.6, 0.5, 1.2, f.shared);
  EXPECT_NE(p.cachedBindGroup.get(), first);
  EXPECT_EQ(p.cachedTargetId, b.id);
  WGPUBindGroup second = p.cachedBindGroup.get();
  // Inactive frames leave the cache and the view uniforms in place.
  p.update(0.9, &a, 0.9, 0.0, 2.0, f.shared);
  EXPECT_FALSE(p.active);
  EXPECT_EQ(p.cachedBindGroup.get(), second);
  EXPECT_FLOAT_EQ(member_f32(p.viewUniforms, "uOpen"), 0.6f);
  // A resized target has a new id and forces a new group.
  b.resize(kW / 2, kH / 2);
  p.update(0.5, &b, 0.6, 0.5, 1.2, f.shared);
  EXPECT_NE(p.cachedBindGroup.get(), second);
}

TEST(Scene, RendersSoftParticlesUnderASkyThroughAClip) {
  Fixture f;
  // Every GPU validation error would show as a "[gpu]" line.
  testing::internal::CaptureStderr();
  // The next scene: a warm sky and one layer, seen through the portal.
  BackgroundStyle warm = night_sky();
  warm.top = {0.03, 0.01, 0.004};
  warm.bottom = {0.12, 0.04, 0.01};
  warm.glow = {0.5, 0.2, 0.05};
  Scene next = Scene::create(f.shared, "Next", PathSpec{0.0, 0.0, 8.0, 0.0, 0.0}, {1, 0.5, 0.3}, {}, warm);
  next.layers.push_back(cloud_layer("motes", 1.0, {0.0, 1.2, -4.0}));
  next.zOffset = 8.0;
  while (!next.load_step(f.context())) {
  }
  next.ensure_target(kW, kH);

  Scene s = Scene::create(f.shared, "Test", PathSpec{0.0, 0.0, 8.0, 0.0, 0.0}, {0.2, 0.5, 1}, {}, night_sky());
  s.layers.push_back(cloud_layer("near", 0.0, {-0.8, 1.0, -3.0}));
  s.layers.push_back(cloud_layer("far", 1.0, {0.9, 1.4, -5.5}));
  while (!s.load_step(f.context())) {
  }
  s.ensure_target(kW, kH);

  SceneView nextView;
  nextView.eye = f.journey.eye;
  SceneView view;
  view.eye = f.journey.eye;
  view.open = 1.0;
  view.presence = 1.0;
  view.nextTarget = &*next.target;
  // A third of a second of frames, so the portal's swarm has mostly gathered on the open outline.
  for (int frame = 0; frame < 20; ++frame) {
    next.update(f.frame(1.0 / 60), nextView, f.extra(next.zOffset), f.shared);
    s.update(f.frame(1.0 / 60), view, f.extra(0.0), f.shared);
    gpu::CommandEncoder encoder = gpu::create_encoder();
    next.render(encoder.get(), f.camera, f.shared);
    s.render(encoder.get(), f.camera, f.shared);
    gpu::submit(encoder);
  }
  EXPECT_TRUE(s.portal->active);
  EXPECT_TRUE(s.portal->particles.visible);
  // The opening marks what it shows of the next scene with alpha 0, for the final grade to expose
  // it as that scene; the rest of the image keeps alpha 1.
  const std::vector<uint8_t> alpha = test::read_alpha(s.target->view.get(), kW, kH);
  ASSERT_EQ(alpha.size(), size_t(kW) * kH);
  const size_t marked = size_t(std::count(alpha.begin(), alpha.end(), uint8_t(0)));
  EXPECT_GT(marked, 0u) << "the opening is marked";
  EXPECT_LT(marked, alpha.size() / 2) << "only the opening is marked";
  EXPECT_EQ(alpha[0], 255) << "the corner is the scene's own";
  std::vector<uint8_t> image = f.read(s, 6.0);
  ASSERT_EQ(image.size(), size_t(kW) * kH * 4);
  fs::create_directories("test-images");
  EXPECT_TRUE(save_png("test-images/scene-particles.png", kW, kH, image));

  // The sky alone, for comparison: a scene of the same style without layers or visible portal.
  Scene sky = Scene::create(f.shared, "Sky", PathSpec{0.0, 0.0, 8.0, 0.0, 0.0}, {1, 1, 1}, {}, night_sky());
  while (!sky.load_step(f.context())) {
  }
  sky.ensure_target(kW, kH);
  sky.update(f.frame(1.0 / 60), SceneView{}, f.extra(0.0), f.shared);
  sky.render_once(f.camera, f.shared);
  std::vector<uint8_t> bare = f.read(sky, 6.0);

  const Stats lit = stats(image, 0, kW), plain = stats(bare, 0, kW);
  EXPECT_GT(plain.mean, 2.0) << "the sky is not black";
  EXPECT_GT(lit.mean, plain.mean + 1.0) << "particles add light";
  EXPECT_GT(lit.max, plain.max + 40.0) << "particles show as bright points";
  EXPECT_GT(lit.spread, 2.0 * plain.spread) << "the image is not uniform";

  // A clip rectangle over the left half hides everything the layers draw on the right.
  SceneView clipped = nextView;
  clipped.clip = std::array<double, 4>{-1.0, -1.0, 0.0, 1.0};
  s.update(f.frame(1.0 / 60), clipped, f.extra(0.0), f.shared);
  s.render_once(f.camera, f.shared);
  std::vector<uint8_t> half = f.read(s, 6.0);
  EXPECT_TRUE(save_png("test-images/scene-clipped.png", kW, kH, half));
  int differing = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = kW / 2 + 1; x < kW; ++x) {
      size_t i = (size_t(y) * kW + x) * 4;
      for (int c = 0; c < 3; ++c) differing += std::abs(int(half[i + c]) - int(bare[i + c])) > 1;
    }
  EXPECT_EQ(differing, 0) << "nothing of the layers lies right of the clip";
  EXPECT_GT(stats(half, 0, kW / 2).max, plain.max + 40.0) << "the left half still shows particles";
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors.find("[gpu]"), std::string::npos) << errors;
}
