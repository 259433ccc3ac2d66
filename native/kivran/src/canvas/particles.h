// The draw primitives every scene is made of: the pipelines all scenes share and the GPU particle
// systems, each seeded once, advanced by a compute shader and drawn as instanced soft sprites.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/camera.h"
#include "gpu/handle.h"
#include "gpu/shader.h"
#include "gpu/uniforms.h"

// Bytes per particle in the particle buffer (see src/shaders/particles/particle.wgsl).
inline constexpr uint64_t kParticleBytes = 80;
// Particles per workgroup of the seed and simulate shaders.
inline constexpr uint32_t kParticleWorkgroup = 64;

struct ComputeProgram {
  gpu::Shader shader;
  gpu::ComputePipeline pipeline;
};

struct RenderProgram {
  gpu::Shader shader;
  gpu::RenderPipeline pipeline;
};

struct SimulateEntry {
  std::string path;
  ComputeProgram program;
};

struct SharedPipelines {
  // Grows only; searched linearly by shader path.
  mutable std::vector<SimulateEntry> simulateCache;
  RenderProgram background;  // "background.wgsl"
  RenderProgram portalView;  // "portal-view.wgsl"
  ComputeProgram seed;       // "particles/seed.wgsl"
  RenderProgram sprites;     // "particles/sprites.wgsl"

  // Loads, compiles and builds the four fixed pipelines; the simulate cache starts empty.
  static SharedPipelines create();
};

// The shared compute program of a layer shader ("simulate" entry), compiled on first request.
ComputeProgram simulate_pipeline(const SharedPipelines& shared, std::string_view path);

// Particle count rounded up to whole workgroups of 64 (0 stays 0).
uint32_t particle_count(uint32_t count);
// The seed salt of a label: 31 u0 + u_last + 7919 m + 1 over its UTF-16 code units (wrapping).
uint32_t label_salt(std::string_view label);
// Warm-up steps of 1/30 s for `seconds`: rounded half away from zero, at least 1.
uint32_t prewarm_steps(double seconds);

using Rgb = Vec3;

// Writes projectionMatrix, viewMatrix, modelMatrix and resolution by name.
void write_view_matrices(gpu::UniformBuffer& u, const Camera& camera, const Mat4& model, float width, float height);

struct Particles {
  std::string label;
  gpu::UniformBuffer simulateUniforms;
  gpu::UniformBuffer spriteUniforms;
  gpu::Buffer buffer;  // n x 80 bytes, STORAGE
  ComputeProgram simulateProgram;
  gpu::BindGroup simulateBindGroup;
  gpu::BindGroup spriteBindGroup;
  uint32_t n = 0;
  uint32_t frame = 0;
  bool visible = true;

  // A seeded system (the seed pass is submitted at once).
  static Particles create(const SharedPipelines& shared, uint32_t count, std::string_view label,
                          std::string_view shader, WGPUTextureView fluidView, WGPUTextureView spectrumView);
  // Warm-up: one submission per step of 1/30 s, each with uDelta = 1/30 and uTime = i/30.
  void prewarm(double seconds, const gpu::UniformSet& set);
  // One compute pass on the encoder with the set (and uFrame) applied.
  void simulate(WGPUCommandEncoder encoder, const gpu::UniformSet& set);
  void set_look(const std::array<Rgb, 4>& colors, Rgb accent, double aperture, double focus, double fog, double intensity,
                double size, double sparkle, double streak);
  void set_audio_uniforms(double kick, double onset, double time);
  // One instanced draw of 6 vertices per particle.
  void draw(WGPURenderPassEncoder pass, const SharedPipelines& shared, const Camera& camera, const Mat4& model,
            float width, float height);
};
