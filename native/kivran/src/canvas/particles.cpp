// Shared scene pipelines, the simulate-pipeline cache and the GPU particle systems.
#include "canvas/particles.h"

#include <cmath>

#include "gpu/gpu.h"
#include "gpu/pipeline.h"
#include "gpu/resources.h"
#include "util/utf8.h"

namespace {
// Every render pipeline built here targets this colour format, so the passes that use them must
// render into RGBA16Float.
constexpr WGPUTextureFormat kSceneFormat = WGPUTextureFormat_RGBA16Float;

// The shader is compiled first because the pipeline is built from it. Geometry, blend and depth
// mode are fixed per program.
RenderProgram render_program(std::string_view path, gpu::Geometry geometry, gpu::Blend blend, gpu::DepthMode depth) {
  RenderProgram p;
  p.shader = gpu::load_and_compile(path);
  p.pipeline = gpu::create_render_pipeline(*p.shader, geometry, kSceneFormat, blend, depth);
  return p;
}

ComputeProgram compute_program(std::string_view path, std::string_view entry) {
  ComputeProgram p;
  p.shader = gpu::load_and_compile(path);
  p.pipeline = gpu::create_compute_pipeline(*p.shader, entry, path);
  return p;
}

// Narrows the value to the 32-bit float that the uniform slot holds and writes it by name.
void write_f32(gpu::UniformBuffer& u, std::string_view name, double v) {
  const float f = static_cast<float>(v);
  u.write(name, &f, sizeof f);
}

// Pads the colour to four floats with alpha 1 so it fills a vec4 slot.
void write_rgb1(gpu::UniformBuffer& u, std::string_view name, const Rgb& c) {
  const float v[4] = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), 1.0f};
  u.write(name, v, sizeof v);
}
}  // namespace

SharedPipelines SharedPipelines::create() {
  SharedPipelines s;
  s.background = render_program("background.wgsl", gpu::Geometry::Triangle, gpu::Blend::Alpha, gpu::DepthMode::Always);
  s.portalView = render_program("portal-view.wgsl", gpu::Geometry::Quad, gpu::Blend::None, gpu::DepthMode::LessWrite);
  s.seed = compute_program("particles/seed.wgsl", "seed");
  s.sprites = render_program("particles/sprites.wgsl", gpu::Geometry::Quad, gpu::Blend::Additive, gpu::DepthMode::Less);
  return s;
}

// Searches linearly by path. A hit returns the stored program. A miss compiles the "simulate"
// entry and appends it, so each distinct path is compiled at most once. The cache is declared
// mutable, which is what allows the append through a const reference.
ComputeProgram simulate_pipeline(const SharedPipelines& shared, std::string_view path) {
  for (const SimulateEntry& e : shared.simulateCache) {
    if (e.path.size() == path.size() && e.path == path) return e.program;
  }
  SimulateEntry entry{std::string(path), compute_program(path, "simulate")};
  shared.simulateCache.push_back(entry);
  return entry.program;
}

// The count is widened to 64 bits before 63 is added. For example, 100 gives (100 + 63) / 64 x 64
// = 128.
uint32_t particle_count(uint32_t count) {
  const uint64_t rounded = (static_cast<uint64_t>(count) + kParticleWorkgroup - 1) / kParticleWorkgroup * kParticleWorkgroup;
  return static_cast<uint32_t>(rounded);
}

uint32_t label_salt(std::string_view label) {
  // Walk the UTF-8 text as UTF-16 code units: first unit, last unit and their number.
  uint32_t first = 0, last = 0, units = 0;
  auto unit = [&](uint32_t u) {
    if (units == 0) first = u;
    last = u;
    ++units;
  };
  for (size_t i = 0; i < label.size();) {
    const utf8::CodePoint c = utf8::decode(label, i);
    uint32_t cp = c.value;
    i += c.length;
    // Code points above the basic plane become two units. For example, 0x1F600 leaves 0xF600,
    // which splits into 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  // An empty label gets 1, the same value the formula gives when all three inputs are 0.
  if (units == 0) return 1;
  // Unsigned arithmetic wraps mod 2^32. For "ab": 31 x 97 + 98 + 7919 x 2 + 1 = 18944.
  return 31u * first + last + 7919u * units + 1u;
}

uint32_t prewarm_steps(double seconds) {
  // Steps of 1/30 s: 2.5 s gives 75. 0.01 s rounds to 0 and, like negative input, is raised to 1
  // below.
  const double steps = std::round(seconds / (1.0 / 30.0));
  if (!(steps >= 1.0)) return 1;  // also a NaN quotient
  // Quotients too large for 32 bits saturate at the uint32 maximum rather than going through the
  // cast.
  if (steps >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(steps);
}

Particles Particles::create(const SharedPipelines& shared, uint32_t count, std::string_view label,
                            std::string_view shader, WGPUTextureView fluidView, WGPUTextureView spectrumView) {
  Particles p;
  // Rounded up so that dispatches of n / 64 workgroups cover every particle with no remainder.
  p.n = particle_count(count);
  // n is widened before the multiply by 80 bytes, so the size is computed in 64 bits.
  p.buffer = gpu::create_buffer(label, static_cast<uint64_t>(p.n) * kParticleBytes,
                                WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc);

  {
    // The seed uniforms, bind group and encoder live only in this block, and the pass is submitted
    // before they leave scope.
    const std::string seedLabel = std::string(label) + "-seed";
    gpu::UniformBuffer seedUniforms = gpu::UniformBuffer::create(shared.seed.shader, seedLabel);
    // The salt comes from the label, so systems with different labels get different uSalt values
    // unless label_salt collides.
    const uint32_t salt = label_salt(label);
    seedUniforms.write("uSalt", &salt, sizeof salt);
    seedUniforms.upload();
    gpu::BindGroupLayout layout = gpu::bind_group_layout(shared.seed.pipeline.get());
    gpu::BindGroup group = gpu::create_bind_group(
        *shared.seed.shader, layout.get(),
        {gpu::Binding::of("particles", p.buffer.get()), gpu::Binding::of("uniforms", seedUniforms.buffer.get())},
        seedLabel);
    gpu::CommandEncoder encoder = gpu::create_encoder();
    gpu::dispatch(encoder.get(), shared.seed.pipeline.get(), group.get(), p.n / kParticleWorkgroup);
    gpu::submit(encoder);
  }

  p.simulateProgram = simulate_pipeline(shared, shader);
  const std::string base(label);
  p.simulateUniforms = gpu::UniformBuffer::create(p.simulateProgram.shader, base + "-simulate-uniforms");
  {
    gpu::BindGroupLayout layout = gpu::bind_group_layout(p.simulateProgram.pipeline.get());
    // Binds the same particle buffer the seed pass filled, plus the fluid and spectrum views.
    p.simulateBindGroup = gpu::create_bind_group(
        *p.simulateProgram.shader, layout.get(),
        {gpu::Binding::of("particles", p.buffer.get()), gpu::Binding::of("tFluid", fluidView),
         gpu::Binding::of("tSpectrum", spectrumView), gpu::Binding::of("uniforms", p.simulateUniforms.buffer.get())},
        base + "-simulate");
  }
  p.spriteUniforms = gpu::UniformBuffer::create(shared.sprites.shader, base + "-sprites");
  {
    gpu::BindGroupLayout layout = gpu::bind_group_layout(shared.sprites.pipeline.get());
    p.spriteBindGroup = gpu::create_bind_group(
        *shared.sprites.shader, layout.get(),
        {gpu::Binding::of("particles", p.buffer.get()), gpu::Binding::of("uniforms", p.spriteUniforms.buffer.get())},
        base + "-sprites");
  }
  p.label = base;
  p.frame = 0;
  p.visible = true;
  return p;
}

void Particles::prewarm(double seconds, const gpu::UniformSet& set) {
  const uint32_t steps = prewarm_steps(seconds);
  // The caller's set is copied once and its field and value counts are saved. Each step cuts the
  // copy back to those counts before appending uDelta and uTime, so the set does not grow by two
  // fields per step.
  gpu::UniformSet step = set;
  const size_t fields = step.fields.size();
  const size_t values = step.values.size();
  for (uint32_t i = 0; i < steps; ++i) {
    step.fields.resize(fields);
    step.values.resize(values);
    // Fixed 1/30 s step. uTime counts from 0; for example, step 74 gets 74/30 ≈ 2.467 s.
    step.scalar("uDelta", 1.0 / 30.0).scalar("uTime", static_cast<double>(i) / 30.0);
    gpu::CommandEncoder encoder = gpu::create_encoder();
    simulate(encoder.get(), step);
    gpu::submit(encoder);
  }
}

void Particles::simulate(WGPUCommandEncoder encoder, const gpu::UniformSet& set) {
  // The set is applied first and uFrame is written after it, so the counter's value is what gets
  // uploaded. Because frame starts at 0, the first call writes 0.
  simulateUniforms.apply(set);
  write_f32(simulateUniforms, "uFrame", static_cast<double>(frame));
  ++frame;
  simulateUniforms.upload();
  gpu::dispatch(encoder, simulateProgram.pipeline.get(), simulateBindGroup.get(), n / kParticleWorkgroup);
}

// Only writes the sprite uniforms; they reach the GPU at the upload in the next draw, as do those
// from set_audio_uniforms.
void Particles::set_look(const std::array<Rgb, 4>& colors, Rgb accent, double aperture, double focus, double fog,
                         double intensity, double size, double sparkle, double streak) {
  gpu::UniformBuffer& u = spriteUniforms;
  write_rgb1(u, "uAccent", accent);
  write_f32(u, "uAperture", aperture);
  write_rgb1(u, "uColor0", colors[0]);
  write_rgb1(u, "uColor1", colors[1]);
  write_rgb1(u, "uColor2", colors[2]);
  write_rgb1(u, "uColor3", colors[3]);
  write_f32(u, "uFocus", focus);
  write_f32(u, "uFog", fog);
  write_f32(u, "uIntensity", intensity);
  write_f32(u, "uSize", size);
  write_f32(u, "uSparkle", sparkle);
  write_f32(u, "uStreak", streak);
}

void Particles::set_audio_uniforms(double kick, double onset, double time) {
  write_f32(spriteUniforms, "uKick", kick);
  write_f32(spriteUniforms, "uOnset", onset);
  write_f32(spriteUniforms, "uTime", time);
}

void write_view_matrices(gpu::UniformBuffer& u, const Camera& camera, const Mat4& model, float width, float height) {
  u.write("projectionMatrix", camera.projection.data(), 64);
  u.write("viewMatrix", camera.view.data(), 64);
  u.write("modelMatrix", model.data(), 64);
  const float resolution[2] = {width, height};
  u.write("resolution", resolution, sizeof resolution);
}

void Particles::draw(WGPURenderPassEncoder pass, const SharedPipelines& shared, const Camera& camera,
                     const Mat4& model, float width, float height) {
  write_view_matrices(spriteUniforms, camera, model, width, height);
  spriteUniforms.upload();
  gpu::draw_quads(pass, shared.sprites.pipeline.get(), spriteBindGroup.get(), n);
}
