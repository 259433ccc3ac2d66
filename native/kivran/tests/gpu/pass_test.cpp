// Full-screen passes drawn into render targets and read back on the real GPU.
#include <gtest/gtest.h>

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

// Copies a float target into 8-bit colour, dividing alpha by 4, so the test can read it back.
const char* kDownconvert = R"(
struct Uniforms { unused: f32 }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var source: texture_2d<f32>;

@vertex fn vs(@location(0) position: vec3f, @location(1) uv: vec2f) -> @builtin(position) vec4f {
  return vec4f(position, 1.0);
}

@fragment fn fs(@builtin(position) at: vec4f) -> @location(0) vec4f {
  let c = textureLoad(source, vec2i(at.xy), 0);
  return vec4f(c.rgb, c.a / 4.0);
}
)";

gpu::SharedProgram program(const char* label, const char* source, WGPUTextureFormat format) {
  auto p = std::make_shared<gpu::Program>();
  p->shader = gpu::compile_shader(label, source);
  p->pipeline = gpu::create_render_pipeline(*p->shader, gpu::Geometry::Triangle, format, gpu::Blend::None,
                                            gpu::DepthMode::None);
  return p;
}

TEST(Pass, DrawsKnownImageIntoFloatTargetAndReadsItBack) {
  test::context();
  const uint32_t w = 16, h = 4;
  gpu::RenderTarget hdr = gpu::RenderTarget::create(w, h, WGPUTextureFormat_RGBA16Float, "hdr");
  gpu::RenderTarget ldr = gpu::RenderTarget::create(w, h, WGPUTextureFormat_RGBA8Unorm, "ldr");

  gpu::Pass gradient = gpu::Pass::create(program("gradient", kGradient, WGPUTextureFormat_RGBA16Float), "gradient");
  gradient.rebind({});
  gpu::Pass down = gpu::Pass::create(program("down", kDownconvert, WGPUTextureFormat_RGBA8Unorm), "down");
  down.rebind({gpu::Binding::of("source", hdr.view.get())});

  gpu::CommandEncoder encoder = gpu::create_encoder();
  gradient.render(encoder.get(), hdr.view.get(), gpu::UniformSet().scalar("gain", 0.5).vec4("tint", 1.0, 0, 0.25, 0),
                  true);
  down.render(encoder.get(), ldr.view.get(), gpu::UniformSet(), true);
  gpu::submit(encoder);

  auto pixels = gpu::read_texture(ldr.texture.get(), w, h);
  ASSERT_TRUE(pixels.has_value());
  ASSERT_EQ(pixels->size(), size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = pixels->data() + (size_t(y) * w + x) * 4;
      float u = (float(x) + 0.5f) / float(w);
      EXPECT_NEAR(p[0], 0.5 * 255, 1.0) << x << "," << y;
      EXPECT_NEAR(p[1], u * 255, 1.5) << x << "," << y;
      EXPECT_NEAR(p[2], 0.25 * 255, 1.0) << x << "," << y;
      EXPECT_NEAR(p[3], 2.5 / 4 * 255, 1.0) << x << "," << y;
    }
}

}  // namespace
