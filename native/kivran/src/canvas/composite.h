// The composite: adapts the exposure in a 1 x 1 texture, builds the bloom pyramid of the scene
// image and runs the final grade (scene, bloom, exposure, fluid surface) into the window's surface.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/canvas_types.h"
#include "canvas/composite_plan.h"
#include "gpu/pass.h"
#include "gpu/pipeline.h"
#include "gpu/target.h"
#include "gpu/uniforms.h"
#include "settings.h"

// One exposure meter: a pass that meters an image into one of a ping-pong pair of 1 x 1 targets,
// eased from the other one while the meter runs from frame to frame.
struct Metering {
  gpu::Pass pass;                            // "{label}"
  std::array<gpu::RenderTarget, 2> targets;  // "{label}-0", "{label}-1"
  bool running = false;                      // metered the frame before: the next metering eases from it

  static Metering create(const gpu::SharedProgram& program, const std::string& label);
  // Meters the part of `image` within `clip` (device coordinates; none for all of it) into the
  // target `turn` writes, and returns that target.
  const gpu::RenderTarget& meter(WGPUCommandEncoder encoder, ExposureTurn turn, WGPUSampler sampler,
                                 const gpu::RenderTarget& image, const std::optional<std::array<double, 4>>& clip,
                                 const CompositeInput& input, gpu::UniformSet& uniforms);
};

struct Composite {
  std::vector<gpu::Pass> bloomDown;  // "bloom-down-{i}", one per level
  std::vector<gpu::Pass> bloomUp;    // "bloom-up-{i}", one fewer than the levels
  Metering exposure;                 // "exposure": the current scene's whole image
  Metering nextExposure;             // "next-exposure": the next scene where its portal shows it
  gpu::Pass finalPass;               // "final"
  std::vector<gpu::RenderTarget> bloomChain;  // "bloom-{i}"
  gpu::Sampler sampler;                       // "composite"
  gpu::SharedProgram bloomDownShader;
  gpu::SharedProgram bloomUpShader;
  uint64_t frame = 0;  // frames rendered; its parity picks the exposure target to write
  gpu::UniformSet passUniforms;  // refilled for every pass, so a frame allocates no uniform sets

  static Composite create(WGPUTextureFormat format);
  // Rebuilds the bloom chain and its passes for the canvas's internal size.
  void resize(uint32_t width, uint32_t height);
  // Records the exposure, bloom and final passes; `window` is the window size in pixels.
  void render(WGPUCommandEncoder encoder, WGPUTextureView view, std::array<uint32_t, 2> window,
              const CompositeInput& input, const Settings& s = settings::current());
};

// The final grade's uniforms in their push order, into `set` emptied first; returns `set`.
// `fluidTexel` is the fluid grid's texel size.
gpu::UniformSet& final_uniforms(gpu::UniformSet& set, const CompositeInput& input, std::array<uint32_t, 2> window,
                                std::array<double, 2> fluidTexel, const Settings& settings);
