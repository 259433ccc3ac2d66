// The scene lifecycle: preparation one particle system per step, the per-frame update of clocks,
// focus, portal and uniform sets, and drawing into the scene's own render target.
#include "canvas/scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "audio/analysis.h"
#include "canvas/wake.h"
#include "gpu/gpu.h"
#include "gpu/resources.h"
#include "settings.h"

namespace {
std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Appends the fields of `src` to `dst` (two different sets) without any temporary copy.
void append(gpu::UniformSet& dst, const gpu::UniformSet& src) {
  // Each copied field gets an offset at the current end of dst.values, because src offsets index
  // src.values. dst and src must be different sets, since inserting a vector's own range into
  // itself is undefined.
  for (const gpu::UniformField& f : src.fields) {
    dst.fields.push_back({f.name, static_cast<uint32_t>(dst.values.size()), f.count});
    dst.values.insert(dst.values.end(), src.values.begin() + f.offset, src.values.begin() + f.offset + f.count);
  }
}

// std::vector::clear keeps the capacity, so refilling the set every frame does not reallocate once
// it has grown.
void clear(gpu::UniformSet& set) {
  set.fields.clear();
  set.values.clear();
}
}  // namespace

Vec3 default_focus(const Scene& scene, const SceneView&) {
  return {0.0, settings::current().camera_height, -scene.path.length};
}

gpu::UniformSet emitter_uniforms(const std::optional<Emitter>& emitter) {
  gpu::UniformSet set;
  // Both branches push the same two fields in the same order, so every layer's set has the same
  // layout whether or not it has an emitter.
  if (emitter) {
    set.vec4("uDrift", emitter->drift.x, emitter->drift.y, emitter->drift.z, 0.0)
        .vec4("uEmission", emitter->emission[0], emitter->emission[1], emitter->emission[2], emitter->emission[3]);
  } else {
    set.vec4("uDrift", 0, 0, 0, 0).vec4("uEmission", 0, 0, 0, 0);
  }
  return set;
}

double layer_warmup_seconds(const SceneLayer& layer) {
  // == binds tighter than ||, and ?: binds loosest: the test is (emitter || shader is flow) ? 0.4
  // : 1/30.
  return layer.emitter || layer.shader == std::string_view("kivran/flow.wgsl") ? 0.4 : 1.0 / 30.0;
}

Scene Scene::create(const SharedPipelines& shared, std::string_view name, const PathSpec& path, Rgb tint,
                    const std::array<Rgb, 5>& palette, const BackgroundStyle& style) {
  Scene s;
  s.name = name;
  s.path = path;
  s.tint = tint;
  s.palette = palette;
  s.background = Background::create(shared, style);
  return s;
}

gpu::UniformSet Scene::warmup_uniforms() const {
  // Starts from a copy of sceneUniforms, so the terrain fields come first, as they do in
  // frameUniforms.
  gpu::UniformSet set = sceneUniforms;
  set.vec4("uCamera", 0.0, settings::current().camera_height, 0.0, 0.0)
      .scalar("uLength", path.length)
      .scalar("uPathAmplitude", path.amplitude)
      .scalar("uPathTurns", path.turns)
      // A spent click: a zero pulse age would read as a fresh click at the scene's origin.
      .vec4("uPulse", 0.0, 0.0, -1.0, PointerWake::kPulseLife);
  return set;
}

// Each call does one unit of work. The next layer index is prepared.size(), so progress survives
// between calls, and the portal is built only after every layer. After release_gpu, which empties
// prepared and clears ready, preparation starts again from layer 0.
bool Scene::load_step(const PrepareContext& context) {
  if (ready) return true;
  const SharedPipelines& shared = *context.shared;
  if (prepared.size() < layers.size()) {
    const size_t i = prepared.size();
    const SceneLayer& layer = layers[i];
    // For example, scene "Cave" with layer "flow" gets the label "cave-flow".
    const std::string label = lower(name) + "-" + std::string(layer.name);
    PreparedLayer p{Particles::create(shared, layer.count, label, layer.shader, context.fluidView,
                                      context.spectrumView),
                    i, emitter_uniforms(layer.emitter)};
    // Uses the same order as the simulation set in render (scene, emitter, layer), with warm-up
    // fields in place of the frame fields.
    gpu::UniformSet set = warmup_uniforms();
    append(set, p.emitterSet);
    append(set, layer.uniforms);
    p.particles.prewarm(layer_warmup_seconds(layer), set);
    prepared.push_back(std::move(p));
    return false;
  }
  // The portal stands at the far end of the path, at (0, 0, -length), and takes the next scene's
  // tint and palette.
  Portal built = Portal::create(shared, {0.0, 0.0, -path.length}, context.nextTint, lower(name), context.nextPalette,
                                portalShape, context.fluidView, context.spectrumView);
  gpu::UniformSet set = warmup_uniforms();
  built.append_particle_uniforms(set);
  built.particles.prewarm(1.0 / 30.0, set);
  portal = std::move(built);
  ready = true;
  return true;
}

void Scene::update(const SceneFrame& frame, const SceneView& view, const gpu::UniformSet& extra,
                   const SharedPipelines& shared) {
  // Takes a copy of the settings, so the whole update uses one consistent set of values.
  const Settings cfg = settings::current();
  const double dt = frame.dt;
  if (view.clip) {
    const auto& c = *view.clip;
    clip = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3])};
  } else {
    // Without a clip, the (0, 0, -1, -1) value means no clip rectangle.
    clip = {0.0f, 0.0f, -1.0f, -1.0f};
  }
  time += dt;
  // burst halves every 0.4 s: after 0.8 s, 1.0 has become 0.25.
  burst *= std::exp2(-dt / 0.4);
  background.set_frame(1.0, time);

  const Vec3 p = focus(*this, view);
  const Vec3 e = view.eye + Vec3{0.0, 0.0, zOffset};
  // The distance from the eye, shifted by zOffset, to the focus point, clamped to the settings'
  // range. After the first frame it is smoothed toward that value at focus_rate. The first frame
  // after ensure_target creates a target jumps straight to it.
  double d = std::clamp(length(p - e), cfg.focus_min, cfg.focus_max);
  if (focusInitialised) d = focusDistance + (d - focusDistance) * (1.0 - std::exp(-cfg.focus_rate * dt));
  focusDistance = d;
  focusInitialised = true;

  const Analysis& a = *frame.analysis;
  const double gain = frame.gain;
  if (portal) portal->update(a.envelope * gain, view.nextTarget, view.open, view.presence, time, shared);

  // Rebuilt in place each frame: sceneUniforms, then the frame fields, then `extra` last.
  clear(frameUniforms);
  append(frameUniforms, sceneUniforms);
  // uDelta is capped at 1/30 s, so a long frame does not advance the simulation by more than that
  // step.
  frameUniforms.scalar("uBass", a.bass)
      .vec4("uCamera", e.x, e.y, e.z, 0.0)
      .scalar("uDelta", std::min(dt, 1.0 / 30.0))
      .scalar("uEnvelope", a.envelope * gain)
      .scalar("uLength", path.length)
      .scalar("uMid", a.mid)
      .scalar("uOnset", a.onset * gain)
      .scalar("uPathAmplitude", path.amplitude)
      .scalar("uPathTurns", path.turns)
      .scalar("uTime", time)
      .scalar("uBurst", burst * gain)
      .scalar("uKick", frame.kick->value * gain)
      .scalar("uKickCount", static_cast<double>(frame.kick->count))
      .scalar("uTreble", a.treble);
  append(frameUniforms, extra);

  const double kick = frame.kick->value * gain;
  const double onset = a.onset * gain;
  for (PreparedLayer& pl : prepared) {
    const SceneLayer& L = layers[pl.layer];
    // A layer without its own fog uses the scene's fog. Aperture and particle size are scaled by
    // the settings.
    pl.particles.set_look(L.look.colors, L.look.accent, L.look.aperture * cfg.aperture_scale, focusDistance,
                          L.fog.value_or(fog), L.look.intensity, L.look.size * cfg.particle_size_scale,
                          L.look.sparkle, L.look.streak);
    pl.particles.set_audio_uniforms(kick, onset, time);
    // Writes the four floats of clip (16 bytes) straight into the sprite uniforms.
    pl.particles.spriteUniforms.write("uClip", clip.data(), sizeof clip);
  }
  if (portal) {
    // The portal's first four colors become its particle colors, and the fifth becomes the accent.
    const std::array<Rgb, 4> colors{portal->colors[0], portal->colors[1], portal->colors[2], portal->colors[3]};
    portal->particles.set_look(colors, portal->colors[4], cfg.aperture_scale, focusDistance, fog, 0.9, 0.012, 1.0,
                               0.03);
    portal->particles.set_audio_uniforms(kick, onset, time);
  }
}

void Scene::render(WGPUCommandEncoder encoder, const Camera& camera, const SharedPipelines& shared) {
  // Without a target, the particle simulations are skipped as well as the drawing.
  if (!target) return;
  for (PreparedLayer& pl : prepared) {
    // scratch is refilled for each layer in the order frame, emitter, layer uniforms, so the same
    // set serves every dispatch.
    clear(scratch);
    append(scratch, frameUniforms);
    append(scratch, pl.emitterSet);
    append(scratch, layers[pl.layer].uniforms);
    pl.particles.simulate(encoder, scratch);
  }
  if (portal) {
    // A portal with no presence is neither simulated nor drawn as particles, though portal->draw
    // still runs.
    portal->particles.visible = portal->presence > 0.0;
    if (portal->particles.visible) {
      clear(scratch);
      append(scratch, frameUniforms);
      portal->append_particle_uniforms(scratch);
      portal->particles.simulate(encoder, scratch);
    }
  }

  // The same shift by -zOffset that camera_uniforms applies to uViewProjection.
  const Mat4 model = mat4_translation({0.0, 0.0, -zOffset});
  const float w = static_cast<float>(target->width), h = static_cast<float>(target->height);
  // Clears colour to opaque black and depth to 1.0.
  gpu::RenderPassEncoder pass = gpu::begin_render_pass(encoder, {target->view.get(), WGPUColor{0.0, 0.0, 0.0, 1.0}},
                                                       gpu::DepthTarget{target->depth->view.get(), 1.0f});
  // Draw order: background, portal, particle layers, then the portal's particles.
  background.draw(pass.get(), shared, w, h);
  if (portal) portal->draw(pass.get(), shared, camera, model, w, h);
  for (PreparedLayer& pl : prepared) pl.particles.draw(pass.get(), shared, camera, model, w, h);
  if (portal && portal->particles.visible) portal->particles.draw(pass.get(), shared, camera, model, w, h);
  wgpuRenderPassEncoderEnd(pass.get());
}

// Records the scene on its own encoder and submits it at once.
void Scene::render_once(const Camera& camera, const SharedPipelines& shared) {
  gpu::CommandEncoder encoder = gpu::create_encoder();
  render(encoder.get(), camera, shared);
  gpu::submit(encoder);
}

// Clearing ready makes the next load_step rebuild the layers and the portal. The layer
// descriptions and the background are kept.
void Scene::release_gpu() {
  target.reset();
  prepared.clear();
  portal.reset();
  ready = false;
}

void Scene::ensure_target(uint32_t width, uint32_t height) {
  // A new target restarts focus smoothing, so the next update jumps straight to the focus
  // distance.
  if (!target) {
    target = gpu::RenderTarget::with_depth(width, height, WGPUTextureFormat_RGBA16Float, "kivran-" + lower(name));
    focusInitialised = false;
  }
  // Called every time, including right after the target was created.
  target->resize(width, height);
}
