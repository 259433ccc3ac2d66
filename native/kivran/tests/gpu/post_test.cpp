// The fluid and the composite on the real GPU: a splat moves the flow texture, and the composite
// of a known scene spreads bloom around bright spots and goes black at fade 0. Writes the
// composite of a small test scene to "post-composite.png" in the working folder (the build folder
// under ctest) for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "canvas/composite.h"
#include "canvas/composite_plan.h"
#include "canvas/fluid.h"
#include "gpu/pass.h"
#include "gpu/resources.h"
#include "gpu/target.h"
#include "gpu_support.h"
#include "util/png.h"

namespace {

// A night scene in linear light: a dark blue gradient, a few bright lamps of different colours and
// a faint band of mist, enough to show bloom, exposure and grade.
const char* kScene = R"(
struct Uniforms { aspect: f32, lamps: f32 }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
struct VertexOut { @builtin(position) position: vec4f, @location(0) uv: vec2f }
@vertex fn vs(@location(0) position: vec3f, @location(1) uv: vec2f) -> VertexOut {
  return VertexOut(vec4f(position, 1.0), vec2f(uv.x, 1.0 - uv.y));
}
fn lamp(uv: vec2f, at: vec2f, radius: f32) -> f32 {
  let d = (uv - at) * vec2f(uniforms.aspect, 1.0);
  return select(0.0, uniforms.lamps, length(d) < radius);
}
@fragment fn fs(in: VertexOut) -> @location(0) vec4f {
  let uv = in.uv;
  var c = mix(vec3f(0.02, 0.03, 0.09), vec3f(0.005, 0.01, 0.03), uv.y);
  c += vec3f(0.05, 0.07, 0.12) * exp(-pow((uv.y - 0.7) * 9.0, 2.0));
  c += vec3f(12.0, 6.0, 2.0) * lamp(uv, vec2f(0.3, 0.45), 0.025);
  c += vec3f(2.0, 6.0, 12.0) * lamp(uv, vec2f(0.72, 0.35), 0.018);
  c += vec3f(8.0, 2.0, 9.0) * lamp(uv, vec2f(0.55, 0.75), 0.012);
  return vec4f(c, 1.0);
}
)";

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  const uint8_t* at(uint32_t x, uint32_t y) const { return bytes.data() + (size_t(y) * width + x) * 4; }
  int brightness(uint32_t x, uint32_t y) const { return at(x, y)[0] + at(x, y)[1] + at(x, y)[2]; }
};

Image read(const gpu::RenderTarget& t) {
  auto bytes = gpu::read_texture(t.texture.get(), t.width, t.height);
  EXPECT_TRUE(bytes.has_value());
  return Image{t.width, t.height, bytes.value_or(std::vector<uint8_t>{})};
}

gpu::RenderTarget draw_scene(uint32_t w, uint32_t h, double lamps = 1.0) {
  gpu::RenderTarget scene = gpu::RenderTarget::create(w, h, WGPUTextureFormat_RGBA16Float, "test-scene");
  gpu::Pass pass = gpu::Pass::create(test::fullscreen_program("test-scene", kScene, WGPUTextureFormat_RGBA16Float), "test-scene");
  pass.rebind({});
  gpu::CommandEncoder encoder = gpu::create_encoder();
  pass.render(encoder.get(), scene.view.get(), gpu::UniformSet().scalar("aspect", double(w) / h).scalar("lamps", lamps), true);
  gpu::submit(encoder);
  return scene;
}

// Starts the context, then collects what the GPU reports on stderr; no "[gpu]" error may appear.
struct GpuErrors {
  GpuErrors() {
    test::context();
    testing::internal::CaptureStderr();
  }
  ~GpuErrors() {
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[gpu]"), std::string::npos) << err;
  }
};

// A composite at 320 x 180 over the test scene, drawing into an 8-bit target.
struct CompositeRig {
  static constexpr uint32_t w = 320, h = 180;
  gpu::RenderTarget scene = draw_scene(w, h);
  Fluid fluid = Fluid::create();
  Composite composite = Composite::create(WGPUTextureFormat_RGBA8Unorm);
  gpu::RenderTarget out = gpu::RenderTarget::create(w, h, WGPUTextureFormat_RGBA8Unorm, "composite-out");
  CompositeInput input;

  CompositeRig() {
    fluid.resize(w, h);
    composite.resize(w, h);
    input.fluid = &fluid;
    input.sceneTarget = &scene;
    input.dt = 1.0 / 60;
    input.fade = 1.0;
    input.clock = 1.0;
  }
  Image render(const Settings& settings = Settings{}) {
    gpu::CommandEncoder encoder = gpu::create_encoder();
    composite.render(encoder.get(), out.view.get(), {w, h}, input, settings);
    gpu::submit(encoder);
    return read(out);
  }
};

}  // namespace

TEST(FluidGpu, SplatMovesTheFlowTexture) {
  GpuErrors errors;
  Fluid fluid = Fluid::create();
  fluid.resize(160, 90);
  ASSERT_EQ(fluid.size, (std::array<uint32_t, 2>{455, 256}));

  // A stroke to the right across the middle of the window, over a few frames.
  size_t cached = 0;
  for (int i = 0; i < 6; ++i) {
    gpu::CommandEncoder encoder = gpu::create_encoder();
    fluid.step(encoder.get(), 1.0 / 60, std::array<double, 2>{0.3 + 0.05 * i, 0.5});
    gpu::submit(encoder);
    if (i == 3) cached = fluid.bindGroups.size();
  }
  // Once both parities of the pairs have been seen, the steps reuse their bind groups.
  EXPECT_EQ(fluid.bindGroups.size(), cached);
  EXPECT_LE(fluid.bindGroups.size(), 2 * FLUID_PASSES);
  // Velocity as 8-bit colour: 0.5 + x / 200 in red, 0.5 + y / 200 in green.
  const Image image{320, 180, test::read_through(fluid.flow.view.get(), 320, 180, "vec4f(0.5 + c.xy / 200.0, 0.0, 1.0)")};
  int strongest = 0;
  for (uint32_t x = 80; x < 240; ++x) strongest = std::max(strongest, int(image.at(x, 90)[0]) - 128);
  EXPECT_GT(strongest, 20);  // rightward flow along the stroke (more than 2000 texels/s)
  // Far from the stroke the field stays nearly at rest.
  EXPECT_NEAR(image.at(300, 5)[0], 128, 6);
  EXPECT_NEAR(image.at(300, 5)[1], 128, 6);
}

TEST(FluidGpu, RestingFluidLeavesTheFlowAlone) {
  GpuErrors errors;
  Fluid fluid = Fluid::create();
  fluid.resize(160, 90);
  gpu::CommandEncoder encoder = gpu::create_encoder();
  fluid.step(encoder.get(), 1.0 / 60, std::array<double, 2>{0.5, 0.5});
  gpu::submit(encoder);
  EXPECT_EQ(fluid.runCount, 0u);
  EXPECT_TRUE(fluid.bindGroups.empty());
}

TEST(CompositeGpu, BloomSpreadsLightAndFadeZeroIsBlack) {
  GpuErrors errors;
  CompositeRig rig;
  ASSERT_EQ(rig.composite.bloomChain.size(), 4u);
  const gpu::RenderTarget unlit = draw_scene(rig.w, rig.h, 0.0);
  CompositeInput& input = rig.input;
  input.light = {0.3, 0.45};
  input.sceneTarget = &unlit;
  input.capture = true;  // each frame takes its own exposure
  const Image sky = rig.render();
  input.sceneTarget = &rig.scene;
  const Image lit = rig.render();
  EXPECT_EQ(rig.composite.frame, 2u);

  // The orange lamp sits at (96, 81) with a radius of 4.5 pixels: 12 pixels away there is no lamp,
  // only its bloom, which must brighten the sky there.
  for (const auto& [x, y] : {std::pair{96u, 93u}, std::pair{84u, 81u}, std::pair{108u, 81u}})
    EXPECT_GT(lit.brightness(x, y), sky.brightness(x, y) + 30) << x << "," << y;
  // Far from every lamp the two frames agree.
  EXPECT_NEAR(lit.brightness(10, 170), sky.brightness(10, 170), 6);
  EXPECT_GT(lit.brightness(96, 81), 600);  // the lamp itself is near white

  // With light shafts from the lamp, as the still to look at.
  input.shafts = 0.3;
  const Image shafts = rig.render();
  EXPECT_TRUE(save_png(std::filesystem::current_path() / "post-composite.png", rig.w, rig.h, shafts.bytes));
  EXPECT_GT(shafts.brightness(96, 81 + 30), lit.brightness(96, 81 + 30));

  input.fade = 0.0;
  const Image dark = rig.render();
  int brightest = 0;
  for (uint32_t y = 0; y < rig.h; ++y)
    for (uint32_t x = 0; x < rig.w; ++x) brightest = std::max(brightest, dark.brightness(x, y));
  EXPECT_EQ(brightest, 0);
}

// A target of one half-float value everywhere, uploaded as bits: infinity (0x7c00) or NaN
// (0x7e00), which a shader could not write into a target as they stand.
gpu::RenderTarget uniform_scene(uint32_t w, uint32_t h, uint16_t bits) {
  gpu::RenderTarget t;
  t.label = "bad-scene";
  t.format = WGPUTextureFormat_RGBA16Float;
  t.width = w;
  t.height = h;
  t.texture = gpu::create_texture(t.label, w, h, t.format, WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  t.view = gpu::create_view(t.texture.get());
  const uint16_t one = 0x3c00;
  std::vector<uint16_t> texels;
  for (uint32_t i = 0; i < w * h; ++i) texels.insert(texels.end(), {bits, bits, bits, one});
  gpu::write_texture(t.texture.get(), texels.data(), texels.size() * 2, w * 8, w, h);
  return t;
}

// The log-average a meter wrote in the composite's last frame (red of its target).
float metered_exposure(const Composite& c, const Metering& meter) {
  const gpu::RenderTarget& t = meter.targets[exposure_turn(c.frame - 1).write];
  const auto bytes = gpu::read_texture(t.texture.get(), 1, 1);
  EXPECT_TRUE(bytes && bytes->size() >= 2);
  if (!bytes || bytes->size() < 2) return std::nanf("");
  const uint16_t h = uint16_t((*bytes)[0] | ((*bytes)[1] << 8));  // half float, little-endian
  const int exponent = (h >> 10) & 31, mantissa = h & 1023;
  const float sign = (h & 0x8000) ? -1.0f : 1.0f;
  if (exponent == 31) return mantissa ? std::nanf("") : sign * INFINITY;
  if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
  return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
}

// Exposure that is not finite never sticks: a frame whose scene holds infinity or NaN leaves a
// finite exposure, and a previous exposure that is not finite gives way to the metered one.
TEST(CompositeGpu, ExposureStaysFinite) {
  GpuErrors errors;
  CompositeRig rig;
  for (int i = 0; i < 3; ++i) rig.render();
  struct Case {
    const char* what;
    bool in_scene;
    uint16_t bits;
  } cases[] = {{"infinite scene", true, 0x7c00}, {"NaN scene", true, 0x7e00},
               {"infinite previous exposure", false, 0x7c00}, {"NaN previous exposure", false, 0x7e00}};
  for (const Case& c : cases) {
    ASSERT_TRUE(std::isfinite(metered_exposure(rig.composite, rig.composite.exposure))) << c.what;
    const gpu::RenderTarget bad = uniform_scene(c.in_scene ? rig.w : 1, c.in_scene ? rig.h : 1, c.bits);
    gpu::RenderTarget& previous = rig.composite.exposure.targets[exposure_turn(rig.composite.frame).read];
    gpu::RenderTarget kept;
    if (c.in_scene) {
      rig.input.sceneTarget = &bad;
    } else {
      kept = std::move(previous);
      previous = uniform_scene(1, 1, c.bits);
    }
    rig.render();
    EXPECT_TRUE(std::isfinite(metered_exposure(rig.composite, rig.composite.exposure))) << c.what;
    rig.input.sceneTarget = &rig.scene;
    if (!c.in_scene) previous = std::move(kept);
    for (int i = 0; i < 2; ++i) rig.render();
    EXPECT_TRUE(std::isfinite(metered_exposure(rig.composite, rig.composite.exposure))) << c.what;
  }
}

TEST(CompositeGpu, DyeSurfaceBendsAndShadesTheSceneAlongTheStroke) {
  GpuErrors errors;
  CompositeRig rig;
  Settings dye;
  dye.fluid_dye = true;
  for (int i = 0; i < 8; ++i) {
    gpu::CommandEncoder encoder = gpu::create_encoder();
    rig.fluid.step(encoder.get(), 1.0 / 60, std::array<double, 2>{0.12 + 0.05 * i, 0.45 + 0.01 * i}, dye);
    gpu::submit(encoder);
  }
  const Image flat = rig.render();
  const Image surface = rig.render(dye);
  EXPECT_TRUE(save_png(std::filesystem::current_path() / "post-composite-surface.png", rig.w, rig.h, surface.bytes));

  // Along the stroke the surface changes the picture; far away it leaves it alone.
  int changed = 0;
  for (uint32_t y = 70; y < 95; ++y)
    for (uint32_t x = 40; x < 150; ++x) changed += std::abs(surface.brightness(x, y) - flat.brightness(x, y)) > 6;
  EXPECT_GT(changed, 100);
  int far = 0;
  for (uint32_t y = 150; y < 180; ++y)
    for (uint32_t x = 250; x < 320; ++x) far = std::max(far, std::abs(surface.brightness(x, y) - flat.brightness(x, y)));
  EXPECT_LE(far, 6);
}

// A scene image of one colour with a band of another over the middle half of its columns, whose
// alpha marks it (0) as the next scene seen through the portal, or not (1).
const char* kBanded = R"(
struct Uniforms { outer: vec4f, inner: vec4f }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
struct VertexOut { @builtin(position) position: vec4f, @location(0) uv: vec2f }
@vertex fn vs(@location(0) position: vec3f, @location(1) uv: vec2f) -> VertexOut {
  return VertexOut(vec4f(position, 1.0), uv);
}
@fragment fn fs(in: VertexOut) -> @location(0) vec4f {
  let inside = in.uv.x >= 0.25 && in.uv.x < 0.75;
  return select(uniforms.outer, uniforms.inner, inside);
}
)";

gpu::RenderTarget banded_scene(uint32_t w, uint32_t h, std::array<double, 4> outer, std::array<double, 4> inner) {
  gpu::RenderTarget scene = gpu::RenderTarget::create(w, h, WGPUTextureFormat_RGBA16Float, "banded-scene");
  gpu::Pass pass = gpu::Pass::create(test::fullscreen_program("banded", kBanded, WGPUTextureFormat_RGBA16Float), "banded");
  pass.rebind({});
  gpu::CommandEncoder encoder = gpu::create_encoder();
  pass.render(encoder.get(), scene.view.get(),
              gpu::UniformSet()
                  .vec4("outer", outer[0], outer[1], outer[2], outer[3])
                  .vec4("inner", inner[0], inner[1], inner[2], inner[3]),
              true);
  gpu::submit(encoder);
  return scene;
}

// What a portal shows of the next scene is graded as that scene is once one has arrived: the
// middle of a dark frame whose portal band shows a meadow of the next scene's colour equals the
// middle of the next scene's own frame, for portals between low and high keys both ways.
TEST(CompositeGpu, PortalShowsTheNextSceneAsOnArrival) {
  GpuErrors errors;
  CompositeRig rig;
  struct Case {
    const char* portal;
    double key, nextKey;
    std::array<double, 4> next;  // the next scene's colour
  } cases[] = {
      {"Borders to Dandelions", 1.5, 10.0, {0.32, 0.3, 0.26, 1.0}},
      {"Dandelions to Cave", 10.0, 1.0, {0.01, 0.02, 0.05, 1.0}},
      {"Cave to Blooms", 1.0, 1.6, {0.2, 0.1, 0.16, 1.0}},
      {"Tunnel to Borders", 2.4, 1.5, {0.12, 0.05, 0.1, 1.0}},
  };
  rig.input.capture = true;  // each frame takes its own exposure
  rig.input.motion = 0.0;    // no lens split
  for (const Case& c : cases) {
    const std::array<double, 4> seen{c.next[0], c.next[1], c.next[2], 0.0};
    const std::array<double, 4> here = c.key > c.nextKey ? std::array<double, 4>{0.4, 0.4, 0.35, 1.0}
                                                         : std::array<double, 4>{0.004, 0.004, 0.01, 1.0};
    const gpu::RenderTarget next = banded_scene(rig.w, rig.h, c.next, c.next);
    const gpu::RenderTarget current = banded_scene(rig.w, rig.h, here, seen);
    rig.input.sceneTarget = &next;
    rig.input.key = c.nextKey;
    rig.input.next.reset();
    const Image arrived = rig.render();
    rig.input.sceneTarget = &current;
    rig.input.key = c.key;
    rig.input.next = NextSceneView{.target = &next, .key = c.nextKey, .clip = std::array{-0.5, -1.0, 0.5, 1.0}};
    const Image portal = rig.render();
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(portal.at(rig.w / 2, rig.h / 2)[k], arrived.at(rig.w / 2, rig.h / 2)[k], 3) << c.portal << " channel " << k;
  }
}

// The next scene's meter starts from the next scene's own image each time the portal begins to
// show it, and eases from frame to frame while the portal goes on showing it.
TEST(CompositeGpu, NextSceneMeterStartsAfreshEachTimeThePortalShowsIt) {
  GpuErrors errors;
  CompositeRig rig;
  const double grey = 0.5, dim = 0.02;
  const gpu::RenderTarget greyScene = banded_scene(rig.w, rig.h, {grey, grey, grey, 1.0}, {grey, grey, grey, 1.0});
  const gpu::RenderTarget dimScene = banded_scene(rig.w, rig.h, {dim, dim, dim, 1.0}, {dim, dim, dim, 1.0});
  const double a = 1.0 - std::exp(-2.0 * rig.input.dt);
  const double g = std::log(grey + 1e-3), d = std::log(dim + 1e-3);
  struct Step {
    const char* what;
    const gpu::RenderTarget* next;
    double want;  // the next scene's metered log-average
  } steps[] = {
      {"the portal starts showing a grey scene", &greyScene, g},
      {"a dim image eases in", &dimScene, g + a * (d - g)},
      {"the portal shows nothing", nullptr, 0.0},
      {"the portal shows the dim image again", &dimScene, d},
  };
  for (const Step& s : steps) {
    rig.input.next.reset();
    if (s.next) rig.input.next = NextSceneView{.target = s.next};
    rig.render();
    if (s.next) {
      EXPECT_NEAR(metered_exposure(rig.composite, rig.composite.nextExposure), s.want, 0.01) << s.what;
    }
  }
}
