// kivran_floor: how far each scene's frame lies above the software rasterizer's floor.
//
//   build/kivran_floor [--width 480] [--height 300] [--frames 3] [--runs 1] [--preroll 1] [--scene Name]
//
// For every scene, at the position the `bench` command measures it (40 % into the scene, after
// `--preroll` seconds of frames), the real frame is timed beside a floor frame: the same sprite
// draws with the same instance counts (the scene's layers and portal swarm, and the next scene's
// when the portal shows it) into a target of the same size, but with a trivial sprite shader of
// six vertices and two varyings and no simulation. One row per scene in journey order:
//
//   scene  instances  floor ms  frame ms  frame/floor
//
// `--scene` measures that scene alone. Times are per frame, the best of `--runs` batches of `--frames` frames, each batch waited for.
//
// `--parts` adds, after each row, where the frame's time goes: the simulate passes alone; the sprite
// draws alone with the scenes' own sprite shader ("sprites"); the same draws with that shader's
// whole vertex work but every sprite culled at its end, so that no triangle is set up or filled
// ("vertex"); the same draws with a vertex stage that only reads the record fields a sprite uses
// and culls ("reads"); and with one that culls at once ("cull", the cost of an instance that does
// nothing). sprites - vertex is the set-up and fill of the visible sprites, vertex - reads the
// sprite shader's arithmetic, reads - cull its reads of the particle record, frame - sprites -
// simulate the background, fluid, composite and synchronisation.
#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "capture/bench.h"
#include "capture/options.h"
#include "capture/renderer.h"
#include "gpu/gpu.h"
#include "gpu/pipeline.h"
#include "gpu/resources.h"
#include "gpu/shader.h"
#include "gpu/target.h"
#include "gpu/uniforms.h"
#include "util/clock.h"

namespace {

// The least a sprite can do: a two-pixel quad at a place spread over the screen by the instance's
// index, carrying the same two varyings as the scenes' sprites.
constexpr const char* kFloorShader = R"(
struct Uniforms {
  resolution: vec2f,
}
@group(0) @binding(0) var<uniform> uniforms: Uniforms;

struct VertexOut {
  @builtin(position) position: vec4f,
  @location(0) local: vec3f,
  @location(1) light: vec4f,
}

@vertex
fn vs(@location(0) corner: vec2f, @builtin(instance_index) instance: u32) -> VertexOut {
  let h = instance * 2654435761u;
  let centre = vec2f(f32(h & 0xffffu), f32(h >> 16u)) * (2.0 / 65536.0) - 1.0;
  var out: VertexOut;
  out.position = vec4f(centre + corner * (2.0 / uniforms.resolution), 0.5, 1.0);
  out.local = vec3f(corner, 0.0);
  out.light = vec4f(0.001, 0.001, 0.001, 0.0);
  return out;
}

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let d2 = dot(input.local.xy, input.local.xy);
  return vec4f(input.light.rgb * max(1.0 - d2, 0.0), 0.0);
}
)";

// An instance that does nothing: the floor shader with every vertex outside the clip volume.
std::string cull_source() {
  std::string source = kFloorShader;
  const std::string place = "centre + corner * (2.0 / uniforms.resolution), 0.5, 1.0";
  source.replace(source.find(place), place.size(), "2.0, 2.0, 2.0, 1.0");
  return source;
}

// Reads the fields of the particle record that the sprite shader uses, then culls: the floor
// shader with this vertex stage.
std::string reads_source() {
  std::string source = kFloorShader;
  const size_t from = source.find("@vertex");
  source.replace(from, source.find("@fragment") - from, R"(@vertex
fn vs(@location(0) corner: vec2f, @builtin(instance_index) instance: u32) -> VertexOut {
  let p = particles[instance];
  var out: VertexOut;
  out.position = vec4f(2.0, 2.0, 2.0, 1.0);
  out.local = vec3f(corner, p.size + p.life + p.seed);
  out.light = vec4f(p.position + p.velocity, 0.0) + p.color;
  return out;
}

)");
  return gpu::load_shader("particles/particle.wgsl") +
         "@group(0) @binding(1) var<storage, read> particles: array<Particle>;\n" + source;
}

struct Floor {
  gpu::Shader shader;
  gpu::RenderPipeline pipeline;
  gpu::UniformBuffer uniforms;
  gpu::BindGroup group;
  gpu::RenderTarget target;
  gpu::Shader cullShader;
  gpu::RenderPipeline cull;
  gpu::BindGroup cullGroup;
  // The scenes' sprite shader with every sprite sent outside the clip volume after its vertex work.
  gpu::Shader vertexShader;
  gpu::RenderPipeline vertex;
  gpu::Buffer cullScale;  // 16 zero bytes, the vertex stage's `cullScale`
  gpu::Shader readsShader;
  gpu::RenderPipeline reads;
};

// The shipped sprite shader, its vertex stage ending with a culled position that still depends on
// everything it computed: the position is scaled by `cullScale`, zeros read from a buffer at draw
// time, so no compiler can know the product vanishes and drop the work behind it.
std::string vertex_only_source() {
  std::string source = gpu::load_shader("particles/sprites.wgsl");
  const size_t vs = source.find("@vertex");
  const std::string last = "\n  return out;\n}";
  const size_t at = vs == std::string::npos ? vs : source.find(last, vs);
  if (at == std::string::npos) return {};
  source.insert(at, "\n  out.position = vec4f(2.0, 2.0, 2.0, 1.0) + cullScale * out.position;");
  return source + "\n@group(0) @binding(2) var<uniform> cullScale: vec4f;\n";
}

// A pipeline drawing quads as the scenes' sprites do: into rgba16float, added, depth-tested.
gpu::RenderPipeline sprite_pipeline(const gpu::Shader& shader) {
  return gpu::create_render_pipeline(*shader, gpu::Geometry::Quad, WGPUTextureFormat_RGBA16Float, gpu::Blend::Additive,
                                     gpu::DepthMode::Less);
}

Floor create_floor(uint32_t width, uint32_t height) {
  Floor f;
  f.shader = gpu::compile_shader("floor", kFloorShader);
  f.pipeline = sprite_pipeline(f.shader);
  f.uniforms = gpu::UniformBuffer::create(f.shader, "floor-uniforms");
  const float resolution[2] = {float(width), float(height)};
  f.uniforms.write("resolution", resolution, sizeof resolution);
  f.uniforms.upload();
  gpu::BindGroupLayout layout = gpu::bind_group_layout(f.pipeline.get());
  f.group = gpu::create_bind_group(*f.shader, layout.get(), {gpu::Binding::of("uniforms", f.uniforms.buffer.get())},
                                   "floor");
  f.target = gpu::RenderTarget::with_depth(width, height, WGPUTextureFormat_RGBA16Float, "floor");
  f.cullShader = gpu::compile_shader("floor-cull", cull_source());
  f.cull = sprite_pipeline(f.cullShader);
  gpu::BindGroupLayout cullLayout = gpu::bind_group_layout(f.cull.get());
  f.cullGroup = gpu::create_bind_group(*f.cullShader, cullLayout.get(),
                                       {gpu::Binding::of("uniforms", f.uniforms.buffer.get())}, "floor-cull");
  f.readsShader = gpu::compile_shader("floor-reads", reads_source());
  f.reads = sprite_pipeline(f.readsShader);
  const std::string vertex = vertex_only_source();
  if (!vertex.empty()) {
    f.vertexShader = gpu::compile_shader("floor-vertex", vertex);
    f.vertex = sprite_pipeline(f.vertexShader);
    f.cullScale = gpu::create_buffer("floor-cull-scale", 16, WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
    const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gpu::write_buffer(f.cullScale.get(), 0, zeros, sizeof zeros);
  }
  return f;
}

// The particle systems a frame draws, with the scene whose target they draw into.
struct Drawn {
  Scene* scene;
  Particles* particles;
};

// The particle systems of the frame the canvas has just rendered: the current scene's and, when
// its target is held (the portal shows it), the next scene's.
std::vector<Drawn> frame_systems(Canvas& canvas) {
  std::vector<Drawn> systems;
  const size_t cur = canvas.journey.segment;
  Scene& next = canvas.scenes[(cur + 1) % canvas.scenes.size()];
  auto add = [&](Scene& s) {
    for (PreparedLayer& pl : s.prepared) systems.push_back({&s, &pl.particles});
    if (s.portal && s.portal->particles.visible) systems.push_back({&s, &s.portal->particles});
  };
  add(canvas.scenes[cur]);
  if (next.target) add(next);
  return systems;
}

// One submission: the simulate passes of the frame's systems, with the uniforms their last step had.
void simulate_only(const std::vector<Drawn>& systems) {
  gpu::CommandEncoder encoder = gpu::create_encoder();
  for (const Drawn& d : systems) d.particles->simulate(encoder.get(), gpu::UniformSet{});
  gpu::submit(encoder);
}

// One submission: the frame's sprite draws into their scenes' targets (kept, not cleared), each
// through `draw`.
void sprites_only(const std::vector<Drawn>& systems, const std::function<void(WGPURenderPassEncoder, const Drawn&)>& draw) {
  gpu::CommandEncoder encoder = gpu::create_encoder();
  for (const Drawn& d : systems) {
    gpu::RenderPassEncoder pass = gpu::begin_render_pass(encoder.get(), {d.scene->target->view.get(), std::nullopt},
                                                         gpu::DepthTarget{d.scene->target->depth->view.get(), std::nullopt});
    draw(pass.get(), d);
    wgpuRenderPassEncoderEnd(pass.get());
  }
  gpu::submit(encoder);
}

// The same draws with a bind group per system, made on `pipeline`'s layout from the system's
// particle buffer and, when the shader reads them, its sprite uniforms and the cull scale.
std::vector<gpu::BindGroup> system_groups(const gpu::Shader& shader, WGPURenderPipeline pipeline,
                                          const std::vector<Drawn>& systems, bool uniforms,
                                          WGPUBuffer cullScale = nullptr) {
  std::vector<gpu::BindGroup> groups;
  gpu::BindGroupLayout layout = gpu::bind_group_layout(pipeline);
  for (const Drawn& d : systems) {
    std::vector<gpu::Binding> entries{gpu::Binding::of("particles", d.particles->buffer.get())};
    if (uniforms) entries.push_back(gpu::Binding::of("uniforms", d.particles->spriteUniforms.buffer.get()));
    if (cullScale) entries.push_back(gpu::Binding::of("cullScale", cullScale));
    groups.push_back(gpu::create_bind_group(*shader, layout.get(), entries, shader->label));
  }
  return groups;
}

void floor_frame(Floor& f, const std::vector<Drawn>& systems) {
  gpu::CommandEncoder encoder = gpu::create_encoder();
  {
    gpu::RenderPassEncoder pass =
        gpu::begin_render_pass(encoder.get(), {f.target.view.get(), WGPUColor{0.0, 0.0, 0.0, 1.0}},
                               gpu::DepthTarget{f.target.depth->view.get(), 1.0f});
    for (const Drawn& d : systems) gpu::draw_quads(pass.get(), f.pipeline.get(), f.group.get(), d.particles->n);
    wgpuRenderPassEncoderEnd(pass.get());
  }
  gpu::submit(encoder);
}

// Seconds per frame of `frames` calls of `frame`, best of `runs` batches, each waited for.
template <typename F>
double best_per_frame(size_t frames, size_t runs, F&& frame) {
  double best = INFINITY;
  for (size_t run = 0; run < runs; run++) {
    const double t0 = seconds();
    for (size_t i = 0; i < frames; i++) frame();
    gpu::wait_idle();
    best = std::min(best, (seconds() - t0) / double(frames));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  using enum capture::OptionKind;
  static const capture::ModeWords words{"kivran_floor",
                                        {{"--width", Number, nullptr, "480"},
                                         {"--height", Number, nullptr, "300"},
                                         {"--frames", Number, nullptr, "3"},
                                         {"--runs", Number, nullptr, "1"},
                                         {"--preroll", Number, nullptr, "1"},
                                         {"--scene", Text, nullptr, ""},
                                         {"--parts", Flag}}};
  const capture::ReadArguments read = capture::read_arguments(args, 0, words);
  if (read.error) {
    std::fprintf(stderr, "%s\n", read.error->c_str());
    return 1;
  }
  const uint32_t width = capture::to_u32(read["--width"].number);
  const uint32_t height = capture::to_u32(read["--height"].number);
  const size_t frames = std::max<size_t>(1, capture::to_size(read["--frames"].number));
  const size_t runs = std::max<size_t>(1, capture::to_size(read["--runs"].number));
  const double preroll = read["--preroll"].number;
  const std::string& only = read["--scene"].text;
  const bool parts = read.flag("--parts");

  CaptureRenderer renderer = CaptureRenderer::create(width, height, 1.0);
  Canvas& canvas = renderer.canvas;
  WGPUTextureView view = renderer.target.view.get();
  Floor f = create_floor(canvas.internalSize[0], canvas.internalSize[1]);

  std::printf("%u\u00d7%u, %zu frames, best of %zu, preroll %g s\n\n", width, height, frames, runs, preroll);
  std::printf("%-11s %10s %9s %9s %7s\n", "scene", "instances", "floor ms", "frame ms", "ratio");
  std::fflush(stdout);
  constexpr double dt = 1.0 / 60.0;
  for (size_t i = 0; i < canvas.scenes.size(); i++) {
    if (!only.empty() && canvas.scenes[i].name != only) continue;
    const double pos = capture::bench_position(canvas.journey, i);
    canvas.render_frames((pos - 2.0) / canvas.journey.total, preroll, PointerScript{}, view);
    const std::vector<Drawn> systems = frame_systems(canvas);
    uint64_t instances = 0;
    for (const Drawn& d : systems) instances += d.particles->n;
    const double frame = best_per_frame(frames, runs, [&] { canvas.render(dt, pos, view, true); });
    const double floor = best_per_frame(frames, runs, [&] { floor_frame(f, systems); });
    std::printf("%-11s %10llu %9.1f %9.1f %7.2f\n", std::string(canvas.scenes[i].name).c_str(),
                static_cast<unsigned long long>(instances), floor * 1000.0, frame * 1000.0, frame / floor);
    if (parts) {
      // Seconds per frame of the frame's sprite draws through `pipeline`, system k with groups[k].
      auto draws = [&](WGPURenderPipeline pipeline, const std::vector<gpu::BindGroup>& groups) {
        return best_per_frame(frames, runs, [&] {
          size_t k = 0;
          sprites_only(systems, [&](WGPURenderPassEncoder pass, const Drawn& d) {
            gpu::draw_quads(pass, pipeline, groups[k++].get(), d.particles->n);
          });
        });
      };
      const double simulate = best_per_frame(frames, runs, [&] { simulate_only(systems); });
      std::vector<gpu::BindGroup> own;
      for (const Drawn& d : systems) own.push_back(d.particles->spriteBindGroup);
      const double sprites = draws(canvas.shared.sprites.pipeline.get(), own);
      const double vertex =
          f.vertex ? draws(f.vertex.get(), system_groups(f.vertexShader, f.vertex.get(), systems, true, f.cullScale.get()))
                   : NAN;
      const double reads = draws(f.reads.get(), system_groups(f.readsShader, f.reads.get(), systems, false));
      const double cull = draws(f.cull.get(), std::vector<gpu::BindGroup>(systems.size(), f.cullGroup));
      std::printf("  simulate %.1f  sprites %.1f  vertex %.1f  reads %.1f  cull %.1f ms\n", simulate * 1000.0,
                  sprites * 1000.0, vertex * 1000.0, reads * 1000.0, cull * 1000.0);
    }
    std::fflush(stdout);
  }
  return 0;
}
