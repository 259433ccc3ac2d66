// Fluid simulation: the pass table, the grid's targets, the bind-group cache and the step.
#include "canvas/fluid.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "canvas/fluid_grid.h"
#include "gpu/gpu.h"
#include "gpu/resources.h"

namespace {

constexpr WGPUTextureFormat FIELD_FORMAT = WGPUTextureFormat_RGBA16Float;

// Each value names a grid field, and None ends an input list. Flow is the separate 320 x 180
// target, not part of the grid.
enum class Field : uint8_t { None, Curl, Displacement, Divergence, Dye, Pressure, Velocity, Flow };

// One texture input of a pass: the shader binding name and the field whose current target it
// receives.
struct Input {
  std::string_view binding;
  Field field = Field::None;
};

// There is one row per FluidPass. spec_of indexes PASS_TABLE by the enum's value, so the rows must
// stay in the enum's order.
struct PassSpec {
  std::string_view name;
  std::string_view program;
  std::array<Input, 3> inputs;
  Field output;
  bool swap;  // the output is element 1 of a pair, swapped after the pass
};

// Inputs are read from element 0 of their pairs. Every output without swap is a single target:
// Copy writes flow, and Curl and Divergence write their own targets.
constexpr PassSpec PASS_TABLE[FLUID_PASSES] = {
    {"advect-dye", "advect", {{{"tSource", Field::Dye}, {"tVelocity", Field::Velocity}}}, Field::Dye, true},
    {"advect-velocity", "advect", {{{"tSource", Field::Velocity}, {"tVelocity", Field::Velocity}}}, Field::Velocity,
     true},
    {"copy", "scale", {{{"tSource", Field::Velocity}}}, Field::Flow, false},
    {"curl", "curl", {{{"tVelocity", Field::Velocity}}}, Field::Curl, false},
    {"displace",
     "displace",
     {{{"tDisplacement", Field::Displacement}, {"tDye", Field::Dye}, {"tVelocity", Field::Velocity}}},
     Field::Displacement,
     true},
    {"divergence", "divergence", {{{"tVelocity", Field::Velocity}}}, Field::Divergence, false},
    {"gradient", "gradient", {{{"tPressure", Field::Pressure}, {"tVelocity", Field::Velocity}}}, Field::Velocity,
     true},
    {"pressure", "pressure", {{{"tDivergence", Field::Divergence}, {"tPressure", Field::Pressure}}}, Field::Pressure,
     true},
    {"scale", "scale", {{{"tSource", Field::Pressure}}}, Field::Pressure, true},
    {"splat-dye", "splat-dye", {{{"tTarget", Field::Dye}}}, Field::Dye, true},
    {"splat-velocity", "splat-velocity", {{{"tTarget", Field::Velocity}}}, Field::Velocity, true},
    {"vorticity", "vorticity", {{{"tCurl", Field::Curl}, {"tVelocity", Field::Velocity}}}, Field::Velocity, true},
};

// Each distinct program is loaded once and shared: advect serves both advect passes, and scale
// serves both Copy and Scale. Every table row's program must be listed here, or programs.at in
// create throws.
constexpr std::string_view PROGRAMS[] = {"advect",   "curl",  "displace",  "divergence",     "gradient",
                                         "pressure", "scale", "splat-dye", "splat-velocity", "vorticity"};

const PassSpec& spec_of(FluidPass pass) { return PASS_TABLE[static_cast<size_t>(pass)]; }

// Only the four two-target fields have a pair; any other field gives nullptr.
PingPong* pair_of(FluidTargets& t, Field field) {
  switch (field) {
    case Field::Displacement: return &t.displacement;
    case Field::Dye: return &t.dye;
    case Field::Pressure: return &t.pressure;
    case Field::Velocity: return &t.velocity;
    default: return nullptr;
  }
}

// The target a pass reads (element 0 of a pair) or writes (element 1 of a pair).
gpu::RenderTarget& target_of(Fluid& f, Field field, bool write) {
  // Single targets are the same for reading and writing; the write flag only picks element 1 of a
  // pair.
  if (field == Field::Curl) return f.targets.curl;
  if (field == Field::Divergence) return f.targets.divergence;
  if (field == Field::Flow) return f.flow;
  return pair_of(f.targets, field)->targets[write ? 1 : 0];
}

}  // namespace

std::string_view fluid_pass_name(FluidPass pass) { return spec_of(pass).name; }

// Labels get "-0" and "-1" suffixes, and both targets share the same size and format.
PingPong PingPong::create(uint32_t width, uint32_t height, std::string_view label) {
  PingPong p;
  for (int i = 0; i < 2; ++i)
    p.targets[i] = gpu::RenderTarget::create(width, height, FIELD_FORMAT, std::string(label) + "-" + std::to_string(i));
  return p;
}

FluidTargets create_fluid_targets(uint32_t width, uint32_t height) {
  FluidTargets t;
  t.curl = gpu::RenderTarget::create(width, height, FIELD_FORMAT, "fluid-curl");
  t.displacement = PingPong::create(width, height, "fluid-displacement");
  t.divergence = gpu::RenderTarget::create(width, height, FIELD_FORMAT, "fluid-divergence");
  t.dye = PingPong::create(width, height, "fluid-dye");
  t.pressure = PingPong::create(width, height, "fluid-pressure");
  t.velocity = PingPong::create(width, height, "fluid-velocity");
  return t;
}

Fluid Fluid::create() {
  Fluid f;
  std::map<std::string_view, gpu::SharedProgram> programs;
  for (const std::string_view name : PROGRAMS)
    programs[name] = gpu::load_pipeline("fluid/" + std::string(name) + ".wgsl", FIELD_FORMAT, gpu::Blend::None);
  for (size_t i = 0; i < FLUID_PASSES; ++i)
    f.passes[i] = gpu::Pass::create(programs.at(PASS_TABLE[i].program), "fluid-" + std::string(PASS_TABLE[i].name));
  // flow keeps 320 x 180 whatever the grid size; Copy samples the velocity grid into it.
  f.flow = gpu::RenderTarget::create(320, 180, FIELD_FORMAT, "fluid-flow");
  // The fields start as a 1 x 1 grid so passes have targets before resize picks a real size.
  f.targets = create_fluid_targets(1, 1);
  f.sampler = gpu::create_sampler("fluid");
  return f;
}

bool Fluid::resize_grid(uint32_t width, uint32_t height, const Settings& s, uint32_t limit) {
  // Zero sides count as 1, so the aspect ratio never divides by zero.
  width = std::max<uint32_t>(width, 1);
  height = std::max<uint32_t>(height, 1);
  // aspect follows the window even when the grid size stays the same.
  aspect = static_cast<double>(width) / height;
  const auto grid = fluid_grid_size(width, height, s.fluid_resolution, limit);
  // An unchanged size returns false, so resize keeps the existing fields and cached bind groups.
  if (grid == size) return false;
  size = grid;
  texel = {1.0 / grid[0], 1.0 / grid[1]};
  return true;
}

void Fluid::resize(uint32_t width, uint32_t height) {
  // Cached bind groups hold views of the old targets, so the cache is emptied before the targets
  // are replaced. The fields then start over on new targets.
  if (!resize_grid(width, height, settings::current(), gpu::gpu().limits.maxTextureDimension2D)) return;
  bindGroups.clear();
  targets = create_fluid_targets(size[0], size[1]);
}

gpu::UniformSet& Fluid::add_run(FluidPass pass) {
  // Slots are reused, and the vector grows only when a frame needs more runs than any frame before
  // it. Clearing values and fields drops the slot's uniforms from its last use.
  if (runCount == runs.size()) runs.emplace_back();
  FluidRun& run = runs[runCount++];
  run.pass = pass;
  run.uniforms.values.clear();
  run.uniforms.fields.clear();
  return run.uniforms;
}

std::span<const FluidRun> Fluid::plan_step(double dt, std::optional<std::array<double, 2>> p,
                                           const Settings& s) {
  runCount = 0;
  // The simulation step is clamped to 1/240..1/30 s, so a 0.1 s frame steps only 1/30. idle, by
  // contrast, counts the raw dt.
  const double step = std::clamp(dt, 1.0 / 240.0, 1.0 / 30.0);
  idle += dt;

  if (p) {
    // The first sample after the pointer appears snaps both positions to it, so no splat streaks
    // in from a stale position.
    if (!tracking) {
      pointer = previous = *p;
      tracking = true;
    }
    previous = pointer;
    // Exponential smoothing: with pointer_smoothing 20 and step 1/60, k = 1 - exp(-1/3) ≈ 0.28 of
    // the way each frame.
    const double k = 1.0 - std::exp(-s.pointer_smoothing * step);
    pointer[0] += ((*p)[0] - pointer[0]) * k;
    pointer[1] += ((*p)[1] - pointer[1]) * k;
    const double dx = pointer[0] - previous[0], dy = pointer[1] - previous[1];
    // A move of at least 1e-5 in grid units splats and resets idle.
    if (dx * dx + dy * dy >= 1e-10) {
      idle = 0.0;
      // dx is scaled by aspect so that equal on-screen motion counts equally along both axes.
      const double speed = std::sqrt((dx * aspect) * (dx * aspect) + dy * dy);
      const auto splat = [&](gpu::UniformSet& set) {
        // uAmount saturates at 1. With splat_radius 0.01, a speed of 0.009 gives 0.5, and any
        // speed from 0.018 up gives 1.
        set.scalar("uAmount", std::min(speed / (1.8 * s.splat_radius), 1.0))
            .scalar("uAspect", aspect)
            .vec2("uPointA", previous[0], previous[1])
            .vec2("uPointB", pointer[0], pointer[1])
            .scalar("uRadius", s.splat_radius);
      };
      // Example: dx = 0.001 on a 228-wide grid, with splat_force 1 and step 1/60, gives an x
      // velocity of 13.68 texels per second.
      gpu::UniformSet& velocity = add_run(FluidPass::SplatVelocity);
      splat(velocity);
      // The pointer's motion in texels per second.
      velocity.vec2("uColor", dx * size[0] * s.splat_force / step, dy * size[1] * s.splat_force / step);
      if (s.fluid_dye) splat(add_run(FluidPass::SplatDye));
    }
  } else {
    tracking = false;
  }

  // idle can pass 5 s only on a frame with no move, so the list returned here is always empty. The
  // fluid stops stepping five seconds after the last move, and because idle starts at infinity,
  // nothing runs before the first move.
  if (idle > 5.0) return {runs.data(), runCount};

  // The order is curl, then vorticity confinement into velocity, then the divergence of that
  // velocity.
  add_run(FluidPass::Curl).vec2("uTexel", texel[0], texel[1]);
  add_run(FluidPass::Vorticity).scalar("uCurl", s.fluid_curl).scalar("uDelta", step).vec2("uTexel", texel[0], texel[1]);
  add_run(FluidPass::Divergence).vec2("uTexel", texel[0], texel[1]);
  // Last frame's pressure, scaled, is the solve's first guess.
  add_run(FluidPass::Scale).scalar("uValue", s.pressure_scale);
  // Runs pressure_iterations Jacobi passes, each swapping the pressure pair so the next pass reads
  // its result. Zero iterations leave only the scaled guess.
  for (uint32_t i = 0; i < s.pressure_iterations; ++i) add_run(FluidPass::Pressure).vec2("uTexel", texel[0], texel[1]);
  // Gradient applies the solved pressure to velocity, finishing the projection before velocity is
  // advected.
  add_run(FluidPass::Gradient).vec2("uTexel", texel[0], texel[1]);
  if (s.fluid_dye) {
    // Displace and AdvectDye run only with dye enabled. Displace reads the dye before this step
    // advects it.
    add_run(FluidPass::Displace)
        .scalar("uDecay", std::exp(-s.displacement_decay * step))
        .scalar("uDelta", step)
        .scalar("uDrag", s.displacement_drag)
        .vec2("uTexel", texel[0], texel[1]);
    add_run(FluidPass::AdvectDye)
        .scalar("uDelta", step)
        .scalar("uDissipation", s.dye_dissipation)
        .scalar("uScale", 0.35)
        .vec2("uTexel", texel[0], texel[1]);
  }
  // Velocity advects itself with uScale 1, against 0.35 for dye.
  add_run(FluidPass::AdvectVelocity)
      .scalar("uDelta", step)
      .scalar("uDissipation", s.velocity_dissipation)
      .scalar("uScale", 1.0)
      .vec2("uTexel", texel[0], texel[1]);
  // Copy writes the finished velocity into flow with a scale of 1.
  add_run(FluidPass::Copy).scalar("uValue", 1.0);
  return {runs.data(), runCount};
}

void Fluid::run_pass(WGPUCommandEncoder encoder, FluidPass pass, const gpu::UniformSet& uniforms) {
  const PassSpec& spec = spec_of(pass);
  std::pair<FluidPass, std::array<uint64_t, 3>> key{pass, {0, 0, 0}};
  // Unused input slots stay 0 in the key. Ids change as pairs swap, so each pass caches one bind
  // group per combination of its pairs' two states.
  for (size_t i = 0; i < spec.inputs.size() && spec.inputs[i].field != Field::None; ++i)
    key.second[i] = target_of(*this, spec.inputs[i].field, false).id;

  gpu::Pass& p = passes[static_cast<size_t>(pass)];
  auto found = bindGroups.find(key);
  if (found == bindGroups.end()) {
    // Four entries: the sampler plus at most three inputs.
    std::array<gpu::Binding, 4> entries;
    size_t n = 0;
    entries[n++] = gpu::Binding::of("fluidSampler", sampler.get());
    for (const Input& input : spec.inputs) {
      if (input.field == Field::None) break;
      entries[n++] = gpu::Binding::of(input.binding, target_of(*this, input.field, false).view.get());
    }
    found = bindGroups.emplace(key, p.bind(std::span<const gpu::Binding>(entries.data(), n))).first;
  }
  // The output is not part of the key because it is the render target, not a binding.
  p.bind_group = found->second;
  // Swap passes write element 1 of their pair, and true clears the output first.
  p.render(encoder, target_of(*this, spec.output, spec.swap).view.get(), uniforms, true);
}

// This overload uses the live settings.
void Fluid::step(WGPUCommandEncoder encoder, double dt, std::optional<std::array<double, 2>> p) {
  step(encoder, dt, p, settings::current());
}

void Fluid::step(WGPUCommandEncoder encoder, double dt, std::optional<std::array<double, 2>> p,
                 const Settings& s) {
  plan_step(dt, p, s);
  // The swap follows each run, so the next run reads this run's output as element 0. Running every
  // pass before swapping would feed each pass stale fields.
  for (size_t i = 0; i < runCount; ++i) {
    const FluidPass pass = runs[i].pass;
    run_pass(encoder, pass, runs[i].uniforms);
    const PassSpec& spec = spec_of(pass);
    if (spec.swap) pair_of(targets, spec.output)->swap();
  }
}
