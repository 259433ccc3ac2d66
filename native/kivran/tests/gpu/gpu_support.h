// Shared set-up of the GPU tests: one headless context per test process and small helpers, among
// them the read-back of a float render target as 8-bit colour, so tests can measure and look at
// what a pass drew.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/pass.h"
#include "gpu/pipeline.h"
#include "gpu/resources.h"
#include "gpu/shader.h"
#include "gpu/target.h"
#include "support/support.h"

namespace test {

// Initialises the GPU context on first use in this process.
inline const gpu::Gpu& context() {
  static bool ready = (gpu::init(nullptr), true);
  (void)ready;
  return gpu::gpu();
}

// The first `size` bytes of a buffer made with COPY_SRC, copied back from the GPU once the work
// submitted so far is done; empty when the copy could not be mapped.
inline std::vector<uint8_t> read_buffer(WGPUBuffer source, uint64_t size) {
  gpu::Buffer staging = gpu::create_buffer("read-buffer", size, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
  gpu::CommandEncoder encoder = gpu::create_encoder();
  wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), source, 0, staging.get(), 0, size);
  gpu::submit(encoder);
  bool done = false;
  WGPUBufferMapCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowProcessEvents;
  info.callback = [](WGPUMapAsyncStatus, WGPUStringView, void* d, void*) { *static_cast<bool*>(d) = true; };
  info.userdata1 = &done;
  wgpuBufferMapAsync(staging.get(), WGPUMapMode_Read, 0, size_t(size), info);
  gpu::wait_for(gpu::gpu().instance, done);
  std::vector<uint8_t> out;
  if (const void* mapped = wgpuBufferGetConstMappedRange(staging.get(), 0, size_t(size))) {
    out.resize(size_t(size));
    std::memcpy(out.data(), mapped, size_t(size));
  }
  wgpuBufferUnmap(staging.get());
  return out;
}

// This test program's own path (to run single tests of it as child processes).
inline std::string self_path() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// A scratch shader folder, used through KIVRAN_SHADERS while the object lives.
struct TempShaders {
  TempDir dir;
  TempShaders() { setenv("KIVRAN_SHADERS", dir.path.c_str(), 1); }
  ~TempShaders() { unsetenv("KIVRAN_SHADERS"); }
  void file(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((dir.path / name).parent_path());
    std::ofstream(dir.path / name, std::ios::binary) << text;
  }
};

// A full-screen program from WGSL text: one colour target of `format`, no blending, no depth.
inline gpu::SharedProgram fullscreen_program(const char* label, const char* source, WGPUTextureFormat format) {
  auto p = std::make_shared<gpu::Program>();
  p->shader = gpu::compile_shader(label, source);
  p->pipeline = gpu::create_render_pipeline(*p->shader, gpu::Geometry::Triangle, format, gpu::Blend::None,
                                            gpu::DepthMode::None);
  return p;
}

// A 16-bit float's value.
inline float half_to_float(uint16_t h) {
  uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
  float value;
  if (exponent == 0) value = float(mantissa) / 1024.0f / 16384.0f;
  else if (exponent == 31) value = mantissa ? 0.0f / 0.0f : 1.0f / 0.0f;
  else value = (1.0f + float(mantissa) / 1024.0f) * float(1u << exponent) / 32768.0f;
  return sign ? -value : value;
}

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
