// A click of the capture's pointer script sends its shell through the particles of every layer
// and of the portal swarm: afterwards no particle holds a position or velocity that is not
// finite (the cave's glowworms included), at 32 x 18 with a short run. The shell's push itself is
// checked against its formula on points inside, on and outside the shell, with `pow` held to its
// defined domain (a device may give a negative base any value, so every such call is counted).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture/renderer.h"
#include "gpu_support.h"

namespace {

constexpr size_t kParticleFloats = 20;  // 80 bytes

// The particle records of a system, copied back from the GPU.
std::vector<float> read_particles(const Particles& p) {
  const std::vector<uint8_t> bytes = test::read_buffer(p.buffer.get(), uint64_t(p.n) * kParticleFloats * sizeof(float));
  EXPECT_FALSE(bytes.empty()) << p.label;
  std::vector<float> out(bytes.size() / sizeof(float));
  if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// How many particles have a position or velocity component that is not finite.
size_t non_finite(const std::vector<float>& records) {
  size_t bad = 0;
  for (size_t i = 0; i + kParticleFloats <= records.size(); i += kParticleFloats) {
    const float* r = &records[i];
    const bool finite = std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[4]) &&
                        std::isfinite(r[5]) && std::isfinite(r[6]);
    bad += finite ? 0 : 1;
  }
  return bad;
}

// The pulse helper of the particles' pointer reaction, run on one point per invocation. `pow` is
// shadowed by one that follows the language's definition, exp2(y * log2(x)), defined for x >= 0
// only: each call with a negative base is counted, whatever value the device would have given.
constexpr const char* kPulseKernel = R"(
struct Uniforms {
  uPointerDirection: vec4f,
  uPointerDrag: vec4f,
  uPointerOrigin: vec4f,
  uPulse: vec4f,
  uWake: array<vec4f, 32>,
  uCameraRight: vec4f,
  uCameraUp: vec4f,
  uFluid: vec4f,
  uViewProjection: mat4x4f,
}
struct Case {
  origin: vec4f,
  pulse: vec4f,
  point: vec4f,
}
struct Result {
  push: vec4f,
  faults: vec4u,
}
@group(0) @binding(0) var<storage, read> cases: array<Case>;
@group(0) @binding(1) var<storage, read_write> results: array<Result>;
@group(0) @binding(2) var tFluid: texture_2d<f32>;
var<private> uniforms: Uniforms;
var<private> faults: u32 = 0u;

fn pow(x: f32, y: f32) -> f32 {
  if (x < 0.0) {
    faults += 1u;
  }
  return exp2(y * log2(max(x, 0.0)));
}
)";

constexpr const char* kPulseMain = R"(
@compute @workgroup_size(1)
fn main(@builtin(global_invocation_id) id: vec3u) {
  let c = cases[id.x];
  uniforms.uPointerOrigin = c.origin;
  uniforms.uPulse = c.pulse;
  let push = pulse_velocity(c.point.xyz);
  results[id.x] = Result(push, vec4u(faults, 0u, 0u, 0u));
}
)";

// The shell a click sends along its ray, as defined: a Gaussian band around a sphere that grows
// and moves out along the ray with the click's age, pushing outward from its centre and fading
// with the square of the time left; (push xyz, glow).
std::array<double, 4> pulse_formula(const std::array<double, 3>& origin, const std::array<double, 4>& pulse,
                                    const std::array<double, 3>& point) {
  const double age = pulse[3];
  if (age >= 3.0) return {0.0, 0.0, 0.0, 0.0};
  const double front = 1.0 + age * 7.0;
  double d[3], dist2 = 0.0;
  for (int i = 0; i < 3; i++) {
    d[i] = point[i] - (origin[i] + pulse[i] * front);
    dist2 += d[i] * d[i];
  }
  const double dist = std::sqrt(dist2);
  const double off = (dist - (0.35 + age * 1.2)) / (0.25 + 0.3 * age);
  const double left = 1.0 - age / 3.0;
  const double glow = std::exp(-off * off) * left * left;
  const double k = 2.2 * glow / std::max(dist, 1e-3);
  return {d[0] * k, d[1] * k, d[2] * k, glow};
}

}  // namespace

TEST(PointerClick, ShellPushFollowsItsFormula) {
  test::context();
  struct Case {
    const char* name;
    std::array<double, 3> origin;
    std::array<double, 4> pulse;  // ray direction, age
    std::array<double, 3> point;
  };
  // A click along -z from the origin: at age 0.5 the shell's centre is 4.5 along the ray and its
  // radius 0.95, band width 0.4.
  const Case cases[] = {
      {"inside the shell", {0, 0, 0}, {0, 0, -1, 0.5}, {0, 0.5, -4.5}},
      {"deep inside, near the centre", {0, 0, 0}, {0, 0, -1, 0.5}, {0.05, 0, -4.5}},
      {"at the centre", {0, 0, 0}, {0, 0, -1, 0.5}, {0, 0, -4.5}},
      {"on the shell", {0, 0, 0}, {0, 0, -1, 0.5}, {0.95, 0, -4.5}},
      {"just outside", {0, 0, 0}, {0, 0, -1, 0.5}, {0, -1.3, -4.5}},
      {"far outside", {0, 0, 0}, {0, 0, -1, 0.5}, {0, 4, -4.5}},
      {"fresh click, inside", {1, 2, 3}, {0.6, 0, -0.8, 0.0}, {1.6, 2.1, 2.2}},
      {"old click, inside", {0, 0, 0}, {0, 0, -1, 2.5}, {0, 1, -18.5}},
      {"spent", {0, 0, 0}, {0, 0, -1, 3.0}, {0, 0.5, -22}},
  };
  constexpr size_t n = std::size(cases);
  std::vector<float> input;
  for (const Case& c : cases) {
    for (double v : c.origin) input.push_back(float(v));
    input.push_back(1.0f);
    for (double v : c.pulse) input.push_back(float(v));
    for (double v : c.point) input.push_back(float(v));
    input.push_back(0.0f);
  }
  const std::string source = std::string(kPulseKernel) + gpu::load_shader("particles/react.wgsl") + kPulseMain;
  gpu::Shader shader = gpu::compile_shader("pulse-kernel", source);
  gpu::ComputePipeline pipeline = gpu::create_compute_pipeline(*shader, "main", "pulse-kernel");
  gpu::Buffer in = gpu::create_buffer("pulse-cases", input.size() * sizeof(float),
                                      WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);
  gpu::write_buffer(in.get(), 0, input.data(), input.size() * sizeof(float));
  const uint64_t resultBytes = n * 32;
  gpu::Buffer out = gpu::create_buffer("pulse-results", resultBytes, WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc);
  gpu::BindGroupLayout layout = gpu::bind_group_layout(pipeline.get());
  gpu::BindGroup group = gpu::create_bind_group(
      *shader, layout.get(), {gpu::Binding::of("cases", in.get()), gpu::Binding::of("results", out.get())}, "pulse");
  gpu::CommandEncoder encoder = gpu::create_encoder();
  gpu::dispatch(encoder.get(), pipeline.get(), group.get(), uint32_t(n));
  gpu::submit(encoder);
  const std::vector<uint8_t> bytes = test::read_buffer(out.get(), resultBytes);
  ASSERT_EQ(bytes.size(), resultBytes);
  for (size_t i = 0; i < n; i++) {
    float push[4];
    uint32_t faults;
    std::memcpy(push, &bytes[i * 32], sizeof push);
    std::memcpy(&faults, &bytes[i * 32 + 16], sizeof faults);
    const std::array<double, 4> want = pulse_formula(cases[i].origin, cases[i].pulse, cases[i].point);
    EXPECT_EQ(faults, 0u) << cases[i].name << ": pow called with a negative base";
    for (int k = 0; k < 4; k++)
      EXPECT_NEAR(push[k], want[k], 1e-4 + 1e-4 * std::abs(want[k])) << cases[i].name << " component " << k;
  }
  // The table reaches into the band: the shell pushes the points inside and on it.
  EXPECT_GT(pulse_formula(cases[0].origin, cases[0].pulse, cases[0].point)[3], 0.05);
  EXPECT_GT(pulse_formula(cases[3].origin, cases[3].pulse, cases[3].point)[3], 0.5);
}

TEST(PointerClick, LeavesEveryParticleFinite) {
  CaptureRenderer r = CaptureRenderer::create(32, 18, 1.0);
  Canvas& c = r.canvas;
  // The stills' script: a sweep from the lower left toward the right, clicked where it starts.
  PointerScript script;
  script.from = {-0.6, -0.15};
  script.to = {0.35, -0.05};
  script.mode = PointerMode::SweepClick;
  // Each row: a scene and how far before its portal the camera stands (near enough for the
  // portal swarm to be present and in the shell's way). The Cave holds the glowworms, whose
  // threads must be finite with or without a click; later scenes cost a start-up each.
  struct Stop {
    size_t scene;
    double before_portal;
  } stops[] = {{0, 9.0}};
  for (const Stop& stop : stops) {
    const double at = c.journey.starts[stop.scene] + c.journey.specs[stop.scene].length - stop.before_portal;
    // A quarter second: the click on the first frame, then fifteen frames of its shell.
    c.render_frames((at - 2.0) / c.journey.total, 0.25, script, r.target.view.get());
    ASSERT_EQ(c.journey.segment, stop.scene);
    Scene& scene = c.scenes[stop.scene];
    ASSERT_TRUE(scene.ready);
    for (const PreparedLayer& layer : scene.prepared)
      EXPECT_EQ(non_finite(read_particles(layer.particles)), 0u) << layer.particles.label;
    ASSERT_TRUE(scene.portal) << scene.name;
    EXPECT_EQ(non_finite(read_particles(scene.portal->particles)), 0u) << scene.portal->particles.label;
  }
}
