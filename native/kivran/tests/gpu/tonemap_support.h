// Reads a float render target back as 8-bit colour through a soft exposure curve, so GPU tests can
// measure and look at what a scene drew, or its alpha channel alone.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/pass.h"
#include "gpu/pipeline.h"
#include "gpu/target.h"

namespace test {

// The float texture behind `source` (width x height) as RGBA8, each channel c x exposure mapped by
// c / (1 + c) and gamma 1/2.2.
inline std::vector<uint8_t> read_tonemapped(WGPUTextureView source, uint32_t width, uint32_t height, double exposure) {
  static const char* kTonemap = R"(
struct Uniforms { uExposure: f32 }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var source: texture_2d<f32>;
struct VertexOut { @builtin(position) position: vec4f, @location(0) uv: vec2f }
@vertex fn vs(@location(0) position: vec3f, @location(1) uv: vec2f) -> VertexOut {
  return VertexOut(vec4f(position, 1.0), uv);
}
@fragment fn fs(input: VertexOut) -> @location(0) vec4f {
  let c = textureLoad(source, vec2i(input.position.xy), 0).rgb * uniforms.uExposure;
  return vec4f(pow(c / (1.0 + c), vec3f(1.0 / 2.2)), 1.0);
}
)";
  auto program = std::make_shared<gpu::Program>();
  program->shader = gpu::compile_shader("tonemap", kTonemap);
  program->pipeline = gpu::create_render_pipeline(*program->shader, gpu::Geometry::Triangle,
                                                  WGPUTextureFormat_RGBA8Unorm, gpu::Blend::None, gpu::DepthMode::None);
  gpu::Pass pass = gpu::Pass::create(program, "tonemap");
  pass.rebind({gpu::Binding::of("source", source)});
  gpu::RenderTarget ldr = gpu::RenderTarget::create(width, height, WGPUTextureFormat_RGBA8Unorm, "tonemapped");
  gpu::CommandEncoder encoder = gpu::create_encoder();
  pass.render(encoder.get(), ldr.view.get(), gpu::UniformSet().scalar("uExposure", exposure), true);
  gpu::submit(encoder);
  return gpu::read_texture(ldr.texture.get(), width, height).value_or(std::vector<uint8_t>{});
}

// The alpha channel of the float texture behind `source` (width x height), clamped to [0, 1] as
// one byte per texel.
inline std::vector<uint8_t> read_alpha(WGPUTextureView source, uint32_t width, uint32_t height) {
  static const char* kAlpha = R"(
struct Uniforms { unused: f32 }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var source: texture_2d<f32>;
@vertex fn vs(@location(0) position: vec3f, @location(1) uv: vec2f) -> @builtin(position) vec4f {
  return vec4f(position, 1.0);
}
@fragment fn fs(@builtin(position) at: vec4f) -> @location(0) vec4f {
  return vec4f(textureLoad(source, vec2i(at.xy), 0).a, 0.0, 0.0, 1.0);
}
)";
  auto program = std::make_shared<gpu::Program>();
  program->shader = gpu::compile_shader("alpha", kAlpha);
  program->pipeline = gpu::create_render_pipeline(*program->shader, gpu::Geometry::Triangle,
                                                  WGPUTextureFormat_RGBA8Unorm, gpu::Blend::None, gpu::DepthMode::None);
  gpu::Pass pass = gpu::Pass::create(program, "alpha");
  pass.rebind({gpu::Binding::of("source", source)});
  gpu::RenderTarget bytes = gpu::RenderTarget::create(width, height, WGPUTextureFormat_RGBA8Unorm, "alpha");
  gpu::CommandEncoder encoder = gpu::create_encoder();
  pass.render(encoder.get(), bytes.view.get(), gpu::UniformSet().scalar("unused", 0.0), true);
  gpu::submit(encoder);
  const std::vector<uint8_t> rgba = gpu::read_texture(bytes.texture.get(), width, height).value_or(std::vector<uint8_t>{});
  std::vector<uint8_t> alpha;
  for (size_t i = 0; i + 4 <= rgba.size(); i += 4) alpha.push_back(rgba[i]);
  return alpha;
}

}  // namespace test
