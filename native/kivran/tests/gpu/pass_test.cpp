// Full-screen passes drawn into render targets and read back on the real GPU.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/pass.h"
#include "gpu/resources.h"
#include "gpu/target.h"
#include "gpu_support.h"

namespace {

// Writes a colour from the uniforms, with green rising left to right (u) and alpha at 2.5, a value
// only a float target keeps.
const char* kGradient = R"(
struct Uniforms {
  gain: f32,
  tint: vec4f,
}
@group(0) @binding(0) var<uniform> uniforms: Uniforms;

struct VertexOut {
  @builtin(position) position: vec4f,
  @location(0) uv: vec2f,
}

@vertex fn vs(@location(0) position: vec3f, @location(1) uv: vec2f) -> VertexOut {
  return VertexOut(vec4f(position, 1.0), uv);
}

@fragment fn fs(in: VertexOut) -> @location(0) vec4f {
  return vec4f(uniforms.tint.r * uniforms.gain, in.uv.x, uniforms.tint.b, 2.5);
}
)";

// The alpha of 2.5 survives only because the target is RGBA16Float; an 8-bit target would clamp it
// to 1 before the read-back could divide it.
TEST(Pass, DrawsKnownImageIntoFloatTargetAndReadsItBack) {
  test::context();
  const uint32_t w = 16, h = 4;
  gpu::RenderTarget hdr = gpu::RenderTarget::create(w, h, WGPUTextureFormat_RGBA16Float, "hdr");

  gpu::Pass gradient = gpu::Pass::create(test::fullscreen_program("gradient", kGradient, WGPUTextureFormat_RGBA16Float), "gradient");
  // An empty rebind gives the pass its bind group with no extra bindings; until then render draws
  // nothing, as the next test shows.
  gradient.rebind({});

  gpu::CommandEncoder encoder = gpu::create_encoder();
  // Uniforms are set by struct member name. Red is tint.r 1.0 times gain 0.5, so 0.5, or about
  // 127.5 of 255; the final `true` clears the target before drawing.
  gradient.render(encoder.get(), hdr.view.get(), gpu::UniformSet().scalar("gain", 0.5).vec4("tint", 1.0, 0, 0.25, 0),
                  true);
  gpu::submit(encoder);

  // Alpha divided by 4 so that 2.5 fits in 8 bits.
  const std::vector<uint8_t> pixels = test::read_through(hdr.view.get(), w, h, "vec4f(c.rgb, c.a / 4.0)");
  ASSERT_EQ(pixels.size(), size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = pixels.data() + (size_t(y) * w + x) * 4;
      // u is sampled at the pixel centre: x = 0 gives 0.5 / 16 = 0.03125, about 8, and x = 15
      // gives 0.96875, about 247.
      float u = (float(x) + 0.5f) / float(w);
      EXPECT_NEAR(p[0], 0.5 * 255, 1.0) << x << "," << y;
      EXPECT_NEAR(p[1], u * 255, 1.5) << x << "," << y;
      EXPECT_NEAR(p[2], 0.25 * 255, 1.0) << x << "," << y;
      // 2.5 / 4 = 0.625, about 159.4, which is within 8 bits once the read-through expression has
      // scaled it.
      EXPECT_NEAR(p[3], 2.5 / 4 * 255, 1.0) << x << "," << y;
    }
}


// A constant colour, blended additively; no struct Uniforms at all.
const char* kConstant = R"(
@group(0) @binding(0) var<uniform> uniforms: vec4f;
@vertex fn vs(@location(0) position: vec3f, @location(1) uv: vec2f) -> @builtin(position) vec4f {
  return vec4f(position, 1.0);
}
@fragment fn fs() -> @location(0) vec4f { return vec4f(0.25, 0.0, 0.0, 0.0); }
)";

// Builds a program by hand with additive blending and no depth test. The shader is always named
// "constant", whatever the source, so errors from any program made here name 'constant'.
gpu::SharedProgram additive(const char* source) {
  auto p = std::make_shared<gpu::Program>();
  p->shader = gpu::compile_shader("constant", source);
  p->pipeline = gpu::create_render_pipeline(*p->shader, gpu::Geometry::Triangle, WGPUTextureFormat_RGBA8Unorm,
                                            gpu::Blend::Additive, gpu::DepthMode::None);
  return p;
}

TEST(Pass, TriangleCoversEveryPixelOnceAndLoadKeepsContents) {
  test::context();
  const uint32_t w = 160, h = 90;
  gpu::RenderTarget t = gpu::RenderTarget::create(w, h, WGPUTextureFormat_RGBA8Unorm, "t");
  gpu::Pass pass = gpu::Pass::create(additive(kConstant), "constant");
  // kConstant has no `struct Uniforms`, so the shader reports no uniform size, yet the pass still
  // keeps a 16-byte uniform block and a buffer of the same size.
  EXPECT_EQ(pass.program->shader->uniform_size, 0u);
  EXPECT_EQ(pass.uniforms.bytes.size(), 16u);
  EXPECT_EQ(wgpuBufferGetSize(pass.uniforms.buffer.get()), 16u);

  gpu::CommandEncoder encoder = gpu::create_encoder();
  // A render before any rebind leaves the target untouched even with clear set, and the unknown
  // uniform "x" is accepted.
  pass.render(encoder.get(), t.view.get(), gpu::UniformSet().scalar("x", 1), true);  // not bound yet: nothing
  gpu::submit(encoder);
  auto untouched = gpu::read_texture(t.texture.get(), w, h);
  ASSERT_TRUE(untouched);
  EXPECT_EQ((*untouched)[0], 0);

  pass.rebind({});
  encoder = gpu::create_encoder();
  // Both renders go into one encoder: the first clears and adds 0.25 red, about 64; the second
  // loads that and adds another 0.25, about 128.
  pass.render(encoder.get(), t.view.get(), gpu::UniformSet(), true);   // cleared to black + 0.25
  pass.render(encoder.get(), t.view.get(), gpu::UniformSet(), false);  // loaded + 0.25
  gpu::submit(encoder);
  auto pixels = gpu::read_texture(t.texture.get(), w, h);
  ASSERT_TRUE(pixels);
  // A pixel is wrong if its red is more than 1 away from 128, its green is not 0, or its alpha is
  // not 255. A pixel covered twice in one render would reach about 191, and a missed pixel would
  // be about 64 or 0.
  size_t wrong = 0;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    const uint8_t* p = pixels->data() + i * 4;
    if (std::abs(int(p[0]) - 128) > 1 || p[1] != 0 || p[3] != 255) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

// Threadsafe style re-runs the test binary for the death test, so the GPU context is created
// inside the child. Rebinding a shader that has no `uniforms` binding must exit with code 1 and
// this message.
TEST(PassDeath, APassShaderNeedsAUniformsVariable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::context();
        gpu::Pass pass = gpu::Pass::create(additive(R"(
@vertex fn vs(@location(0) position: vec3f) -> @builtin(position) vec4f { return vec4f(position, 1.0); }
@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }
)"), "bare");
        pass.rebind({});
      },
      testing::ExitedWithCode(1), "No binding named 'uniforms' in 'constant'");
}

// Seeds a storage buffer with a compute pass, then draws one instanced quad per element with a
// depth test: each instance covers one column of the target at its own depth and colour.
const char* kParticles = R"(
struct Uniforms { columns: f32 }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var<storage, read_write> particles: array<vec4f>;

@compute @workgroup_size(64) fn seed(@builtin(global_invocation_id) id: vec3u) {
  let i = f32(id.x);
  particles[id.x] = vec4f((i + 0.5) / uniforms.columns * 2.0 - 1.0, 0.5, i / 256.0, 0.0);
}
)";

// Each instance reads its particle: the quad spans p.x ± 1/columns across, the full height from
// corner.y, and has depth p.y and shade p.z.
const char* kSprites = R"(
struct Uniforms { columns: f32 }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var<storage, read> particles: array<vec4f>;
struct Out { @builtin(position) position: vec4f, @location(0) shade: f32 }
@vertex fn vs(@location(0) corner: vec2f, @builtin(instance_index) i: u32) -> Out {
  let p = particles[i];
  let half_width = 1.0 / uniforms.columns;
  return Out(vec4f(p.x + corner.x * half_width, corner.y, p.y, 1.0), p.z);
}
@fragment fn fs(in: Out) -> @location(0) vec4f { return vec4f(in.shade, 1.0, 0.0, 1.0); }
)";

TEST(Compute, SeedsAStorageBufferThatInstancedQuadsDraw) {
  test::context();
  // 64 particles and a workgroup size of 64 give count / 64 = 1 workgroup; 64 columns give one
  // quad per pixel column.
  const uint32_t count = 64, w = 64, h = 4;
  gpu::Shader seed = gpu::compile_shader("seed", kParticles);
  gpu::Shader sprites = gpu::compile_shader("sprites", kSprites);
  // 16 bytes per particle, one vec4f each.
  gpu::Buffer particles = gpu::create_buffer("particles", count * 16, WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);
  gpu::ComputePipeline seeding = gpu::create_compute_pipeline(*seed, "seed", "test-seed");
  gpu::UniformBuffer seed_uniforms = gpu::UniformBuffer::create(seed, "test-seed-uniforms");
  seed_uniforms.apply(gpu::UniformSet().scalar("columns", count));
  seed_uniforms.upload();
  // Each bind-group layout is taken from its own pipeline, so the groups match what each shader
  // declares.
  gpu::BindGroupLayout seed_layout = gpu::bind_group_layout(seeding.get());
  gpu::BindGroup seed_group = gpu::create_bind_group(
      *seed, seed_layout.get(),
      {gpu::Binding::of("particles", particles.get()), gpu::Binding::of("uniforms", seed_uniforms.buffer.get())},
      "test-seed");

  // The depth is cleared to 1.0 and LessWrite is used, so the quads at depth 0.5 pass the depth
  // test.
  gpu::RenderTarget target = gpu::RenderTarget::with_depth(w, h, WGPUTextureFormat_RGBA8Unorm, "test");
  gpu::RenderPipeline draw = gpu::create_render_pipeline(*sprites, gpu::Geometry::Quad, WGPUTextureFormat_RGBA8Unorm,
                                                         gpu::Blend::None, gpu::DepthMode::LessWrite);
  gpu::UniformBuffer draw_uniforms = gpu::UniformBuffer::create(sprites, "test-sprites-uniforms");
  draw_uniforms.apply(gpu::UniformSet().scalar("columns", count));
  draw_uniforms.upload();
  gpu::BindGroupLayout draw_layout = gpu::bind_group_layout(draw.get());
  gpu::BindGroup draw_group = gpu::create_bind_group(
      *sprites, draw_layout.get(),
      {gpu::Binding::of("particles", particles.get()), gpu::Binding::of("uniforms", draw_uniforms.buffer.get())},
      "test-sprites");

  // Stderr is captured over the dispatch, the draw and the read-back, so that any "[gpu]" error
  // line fails the test.
  testing::internal::CaptureStderr();
  gpu::CommandEncoder encoder = gpu::create_encoder();
  // The dispatch is recorded before the render pass in the same encoder, so the buffer is seeded
  // before the vertex shader reads it.
  gpu::dispatch(encoder.get(), seeding.get(), seed_group.get(), count / 64);
  gpu::RenderPassEncoder rp = gpu::begin_render_pass(encoder.get(), {target.view.get(), WGPUColor{0, 0, 1, 1}},
                                                     gpu::DepthTarget{target.depth->view.get(), 1.0f});
  gpu::draw_quads(rp.get(), draw.get(), draw_group.get(), count);
  wgpuRenderPassEncoderEnd(rp.get());
  gpu::submit(encoder);
  auto pixels = gpu::read_texture(target.texture.get(), w, h);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("[gpu]"), std::string::npos) << err;
  ASSERT_TRUE(pixels);
  for (uint32_t x = 0; x < w; ++x) {
    // Column x is drawn by instance x, whose centre is (x + 0.5) / 64 * 2 - 1 with a half width of
    // 1/64, so it covers exactly one pixel. Its shade is x / 256; for example, x = 63 gives about
    // 62.8.
    const uint8_t* p = pixels->data() + (size_t(w) * 2 + x) * 4;  // a middle row
    EXPECT_NEAR(p[0], double(x) / 256.0 * 255.0, 1.0) << x;
    EXPECT_EQ(p[1], 255) << x;
    // Blue is 0 because each quad overwrites the blue clear colour in its own column.
    EXPECT_EQ(p[2], 0) << x;
  }
}

}  // namespace
