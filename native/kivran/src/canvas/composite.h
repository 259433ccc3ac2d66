// The composite: adapts the exposure in a 1 x 1 texture, builds the bloom pyramid of the scene
// image and runs the final grade (scene, bloom, exposure, fluid surface) into the window's surface.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "canvas/canvas_types.h"
#include "gpu/pass.h"
#include "gpu/pipeline.h"
#include "gpu/target.h"
#include "gpu/uniforms.h"
#include "settings.h"

struct Composite {
  std::vector<gpu::Pass> bloomDown;  // "bloom-down-{i}", one per level
  std::vector<gpu::Pass> bloomUp;    // "bloom-up-{i}", one fewer than the levels
  gpu::Pass exposurePass;            // "exposure"
  std::array<gpu::RenderTarget, 2> exposureTargets;  // "exposure-0", "exposure-1", 1 x 1
  // The same metering of the next scene's image where the portal shows it, while it does.
  gpu::Pass nextExposurePass;                            // "next-exposure"
  std::array<gpu::RenderTarget, 2> nextExposureTargets;  // "next-exposure-0", "next-exposure-1"
  bool nextMetered = false;                              // the next scene was metered last frame
  gpu::Pass finalPass;                               // "final"
  std::vector<gpu::RenderTarget> bloomChain;         // "bloom-{i}"
  gpu::Sampler sampler;                              // "composite"
  gpu::SharedProgram bloomDownShader;
  gpu::SharedProgram bloomUpShader;
  uint64_t frame = 0;  // frames rendered; its parity picks the exposure target to write
  gpu::UniformSet passUniforms;  // refilled for every pass, so a frame allocates no uniform sets

  static Composite create(WGPUTextureFormat format);
  // Rebuilds the bloom chain and its passes for the canvas's internal size.
  void resize(uint32_t width, uint32_t height);
  // Records the exposure, bloom and final passes; `window` is the window size in pixels.
  void render(WGPUCommandEncoder encoder, WGPUTextureView view, std::array<uint32_t, 2> window,
              const CompositeInput& input);
  void render(WGPUCommandEncoder encoder, WGPUTextureView view, std::array<uint32_t, 2> window,
              const CompositeInput& input, const Settings& settings);
};

// The final grade's uniforms in their push order. `fluidTexel` is the fluid grid's texel size.
gpu::UniformSet final_uniforms(const CompositeInput& input, std::array<uint32_t, 2> window,
                               std::array<double, 2> fluidTexel, const Settings& settings);
// The same into `set`, emptied first.
void fill_final_uniforms(gpu::UniformSet& set, const CompositeInput& input, std::array<uint32_t, 2> window,
                         std::array<double, 2> fluidTexel, const Settings& settings);
