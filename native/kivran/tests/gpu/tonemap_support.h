// Reads a float render target back as 8-bit colour through a soft exposure curve, so GPU tests can
// measure and look at what a scene drew, or its alpha channel alone.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/pass.h"
#include "gpu/pipeline.h"
#include "gpu/target.h"

namespace test {

// The float texture behind `source` (width x height) as RGBA8 through `expression`: WGSL of the
// texel `c` (vec4f) and the scalar `uniforms.value`, giving the 8-bit colour (vec4f in [0, 1]).
inline std::vector<uint8_t> read_through(WGPUTextureView source, uint32_t width, uint32_t height,
                                         const std::string& expression, double value = 0.0) {
  const std::string text = R"(
struct Uniforms { value: f32 }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var source: texture_2d<f32>;
@vertex fn vs(@location(0) position: vec3f, @location(1) uv: vec2f) -> @builtin(position) vec4f {
  return vec4f(position, 1.0);
}
@fragment fn fs(@builtin(position) at: vec4f) -> @location(0) vec4f {
  let c = textureLoad(source, vec2i(at.xy), 0);
  return )" + expression + ";\n}\n";
  auto program = std::make_shared<gpu::Program>();
  program->shader = gpu::compile_shader("read-through", text);
  program->pipeline = gpu::create_render_pipeline(*program->shader, gpu::Geometry::Triangle,
                                                  WGPUTextureFormat_RGBA8Unorm, gpu::Blend::None, gpu::DepthMode::None);
  gpu::Pass pass = gpu::Pass::create(program, "read-through");
  pass.rebind({gpu::Binding::of("source", source)});
  gpu::RenderTarget bytes = gpu::RenderTarget::create(width, height, WGPUTextureFormat_RGBA8Unorm, "read-through");
  gpu::CommandEncoder encoder = gpu::create_encoder();
  pass.render(encoder.get(), bytes.view.get(), gpu::UniformSet().scalar("value", value), true);
  gpu::submit(encoder);
  return gpu::read_texture(bytes.texture.get(), width, height).value_or(std::vector<uint8_t>{});
}

// The float texture behind `source` as RGBA8, each channel c x exposure mapped by c / (1 + c)
// and gamma 1/2.2.
inline std::vector<uint8_t> read_tonemapped(WGPUTextureView source, uint32_t width, uint32_t height, double exposure) {
  return read_through(source, width, height,
                      "vec4f(pow(max(c.rgb * uniforms.value, vec3f(0.0)) / (1.0 + max(c.rgb * uniforms.value, vec3f(0.0))), "
                      "vec3f(1.0 / 2.2)), 1.0)",
                      exposure);
}

// The alpha channel of the float texture behind `source`, clamped to [0, 1], one byte per texel.
inline std::vector<uint8_t> read_alpha(WGPUTextureView source, uint32_t width, uint32_t height) {
  const std::vector<uint8_t> rgba = read_through(source, width, height, "vec4f(c.a, 0.0, 0.0, 1.0)");
  std::vector<uint8_t> alpha;
  for (size_t i = 0; i + 4 <= rgba.size(); i += 4) alpha.push_back(rgba[i]);
  return alpha;
}

}  // namespace test
