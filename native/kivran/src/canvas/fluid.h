// The pointer-stirred grid fluid: pointer moves splat velocity (and dye) into the grid; each frame
// the velocity gets vorticity confinement, a Jacobi pressure projection and self-advection, and
// is copied into the small flow texture that every particle layer samples as "tFluid".
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "gpu/pass.h"
#include "gpu/target.h"
#include "gpu/uniforms.h"
#include "settings.h"

// Two targets of one field: element 0 is current (passes read it); a pass that writes the field
// renders into element 1, and then the two are swapped.
struct PingPong {
  std::array<gpu::RenderTarget, 2> targets;

  static PingPong create(uint32_t width, uint32_t height, std::string_view label);
  const gpu::RenderTarget& current() const { return targets[0]; }
  void swap() { std::swap(targets[0], targets[1]); }
};

// The simulation grid; every field rgba16float at the grid size.
struct FluidTargets {
  gpu::RenderTarget curl;
  PingPong displacement;
  gpu::RenderTarget divergence;
  PingPong dye;
  PingPong pressure;
  PingPong velocity;
};
FluidTargets create_fluid_targets(uint32_t width, uint32_t height);

// The twelve passes, in the alphabetical order of their names.
enum class FluidPass : uint8_t {
  AdvectDye,
  AdvectVelocity,
  Copy,
  Curl,
  Displace,
  Divergence,
  Gradient,
  Pressure,
  Scale,
  SplatDye,
  SplatVelocity,
  Vorticity,
};
inline constexpr size_t FLUID_PASSES = 12;
std::string_view fluid_pass_name(FluidPass pass);

// One pass this frame's step runs, with its uniforms.
struct FluidRun {
  FluidPass pass = FluidPass::Curl;
  gpu::UniformSet uniforms;
};

struct Fluid {
  gpu::RenderTarget flow;  // "fluid-flow", 320 x 180, never resized
  FluidTargets targets;
  std::array<gpu::Pass, FLUID_PASSES> passes;
  gpu::Sampler sampler;
  // Keyed by (pass, ids of its input targets in table order; unused slots 0).
  std::map<std::pair<FluidPass, std::array<uint64_t, 3>>, gpu::BindGroup> bindGroups;
  std::array<uint32_t, 2> size{1, 1};
  std::array<double, 2> texel{1.0, 1.0};
  double aspect = 1.0;
  std::array<double, 2> pointer{0.5, 0.5};   // smoothed, grid coordinates (v downward)
  std::array<double, 2> previous{0.5, 0.5};  // pointer before this frame's smoothing
  bool tracking = false;
  double idle = INFINITY;  // seconds since the smoothed pointer last moved
  // This frame's passes; the slots keep their storage from frame to frame.
  std::vector<FluidRun> runs;
  size_t runCount = 0;

  // Programs, passes, flow target, a 1 x 1 grid and the sampler.
  static Fluid create();
  // Grid size (short side fluid_resolution) and aspect from the window; a new size clears the
  // fields and the bind-group cache.
  void resize(uint32_t width, uint32_t height);
  // One simulation step recorded into the encoder; `pointer` in 0..1 with v downward.
  void step(WGPUCommandEncoder encoder, double dt, std::optional<std::array<double, 2>> pointer);
  void step(WGPUCommandEncoder encoder, double dt, std::optional<std::array<double, 2>> pointer,
            const Settings& settings);
  // Binds (through the cache) and renders one pass into its output, clearing first.
  void run_pass(WGPUCommandEncoder encoder, FluidPass pass, const gpu::UniformSet& uniforms);

  // The processor-side halves of resize and step: resize_grid reports whether the grid size
  // changed; plan_step advances the pointer state and lists the passes of the step in order.
  bool resize_grid(uint32_t width, uint32_t height, const Settings& settings, uint32_t limit);
  std::span<const FluidRun> plan_step(double dt, std::optional<std::array<double, 2>> pointer,
                                      const Settings& settings);

  // Element 0 of each pair, as the composite binds them.
  const gpu::RenderTarget& velocity() const { return targets.velocity.current(); }
  const gpu::RenderTarget& dye() const { return targets.dye.current(); }
  const gpu::RenderTarget& displacement() const { return targets.displacement.current(); }

 private:
  gpu::UniformSet& add_run(FluidPass pass);
};
