// The canvas: start-up, resize, the frame and the capture loop.
#include "canvas/canvas.h"

#include <cmath>

#include "canvas/canvas_plan.h"
#include "canvas/composite_plan.h"
#include "canvas/kivran/catalogue.h"
#include "canvas/portal.h"
#include "gpu/gpu.h"
#include "gpu/resources.h"
#include "settings.h"

namespace {
// The constant silent frame the analysis is fed: every bin at minus infinity decibels, every
// sample zero.
const std::vector<float>& silent_spectrum() {
  static const std::vector<float> bins(2048, -INFINITY);
  return bins;
}
const std::vector<float>& silent_waveform() {
  static const std::vector<float> samples(4096, 0.0f);
  return samples;
}
}  // namespace

SpectrumTexture create_spectrum_texture() {
  SpectrumTexture s;
  s.texture = gpu::create_texture("audio-spectrum", 256, 1, WGPUTextureFormat_R8Unorm,
                                  WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding);
  s.view = gpu::create_view(s.texture.get());
  return s;
}

PrepareContext Canvas::prepare_context(size_t i) const {
  const Scene& next = scenes[(i + 1) % scenes.size()];
  PrepareContext c;
  c.fluidView = fluid.flow.view.get();
  c.spectrumView = spectrum.view.get();
  c.shared = &shared;
  c.nextTint = next.tint;
  c.nextPalette = next.palette;
  return c;
}

void Canvas::update_camera() { ::update_camera(camera, basis, journey, motion, clock); }

void Canvas::view_uniforms(double zOffset) {
  FluidView f{fluid.texel[0], fluid.texel[1], fluid.idle};
  camera_uniforms(viewSet, wake, camera, basis, f, zOffset);
}

namespace {
// Where the journey stands in a frame: the current scene, the next one, the current scene's
// length L, the position, the segment base and the distance left to the portal.
struct JourneyStop {
  size_t cur = 0, next = 0;
  double length = 0.0, pos = 0.0, base = 0.0, rem = 0.0;
};

// Scene i's remaining preparation steps, all at once.
void prepare_fully(Canvas& c, size_t i) {
  const PrepareContext context = c.prepare_context(i);
  while (!c.scenes[i].load_step(context)) {
  }
}

// Prepares the current scene fully and the next one a step at a time, releases the far ones and
// gives render targets to the current scene and, while its portal is present and it is ready, the
// next one; returns whether the next scene shows.
bool keep_resident(Canvas& c, const JourneyStop& at, double presence) {
  std::vector<Scene>& scenes = c.scenes;
  const bool wantNext = canvas::want_next(at.pos, at.base, at.length);
  for (size_t i = 0; i < scenes.size(); i++) {
    const canvas::Residency r = canvas::residency(i, at.cur, scenes.size(), wantNext);
    if (r == canvas::Residency::Complete)
      prepare_fully(c, i);
    else if (r == canvas::Residency::Step)
      scenes[i].load_step(c.prepare_context(i));
    else if (r == canvas::Residency::Release)
      scenes[i].release_gpu();
  }
  // Only the current and the visible next scene hold targets; the prepared layers stay.
  const bool nextShows = presence > 0.0 && scenes[at.next].ready;
  for (size_t j = 0; j < scenes.size(); j++) {
    if (j == at.cur || (j == at.next && nextShows))
      scenes[j].ensure_target(c.internalSize[0], c.internalSize[1]);
    else
      scenes[j].target.reset();
  }
  return nextShows;
}

// The next scene as the current scene's portal shows it, or none while it does not show.
std::optional<NextSceneView> next_view(const Canvas& c, const JourneyStop& at, bool shows) {
  if (!shows) return std::nullopt;
  const Scene& current = c.scenes[at.cur];
  const Scene& next = c.scenes[at.next];
  NextSceneView v{.target = &*next.target, .key = next.key};
  // Clipped to the opening as the portal's last update left it.
  if (current.portal) {
    const PortalShape& shape = portal_shape(current.portal->kind);
    const double hw = current.portal->open * shape.slope + shape.base;
    v.clip = canvas::portal_clip(c.basis, current.portal->anchor, hw, shape.height);
  }
  return v;
}

// Updates `scene` for this frame as `view`, from the journey's eye, sees it.
void update_scene(Canvas& c, const SceneFrame& frame, Scene& scene, SceneView view) {
  c.view_uniforms(scene.zOffset);
  view.eye = c.journey.eye;
  scene.update(frame, view, c.viewSet, c.shared);
}

// What the final grade receives: light and shafts, key, boundary and the next scene's view.
CompositeInput composite_input(const Canvas& c, const JourneyStop& at, const canvas::PortalState& portal,
                               const std::optional<NextSceneView>& next, double dt) {
  const Scene& current = c.scenes[at.cur];
  canvas::LightInput light{.hasPortal = current.portal.has_value(),
                           .presence = portal.presence,
                           .open = portal.open,
                           .length = at.length,
                           .pos = at.pos,
                           .base = at.base,
                           .fade = c.fade,
                           .shaftStrength = settings::current().shaft_strength,
                           .sceneShafts = current.shafts};
  if (current.sun) {
    light.sunPosition = current.sun->position - Vec3{0.0, 0.0, current.zOffset};
    light.sunStrength = current.sun->strength;
  }
  const canvas::Light lit = canvas::light_and_shafts(c.basis, light);
  return {.fluid = &c.fluid,
          .sceneTarget = &*current.target,
          .dt = dt,
          .envelope = c.analysis.envelope,
          .key = canvas::blended_key(current.key, c.scenes[at.next].key, at.rem),
          .fade = c.fade,
          .kick = c.kick.value * c.motion,
          .motion = c.motion,
          .onset = c.analysis.onset,
          .light = lit.position,
          .shafts = lit.shafts,
          .clock = c.clock,
          .boundary = canvas::boundary(at.pos, at.base, at.length),
          .capture = c.capture,
          .next = next};
}
}  // namespace

Canvas Canvas::create(WGPUTextureFormat format, bool capture, double motion, uint32_t width, uint32_t height) {
  SharedPipelines shared = SharedPipelines::create();
  std::vector<Scene> scenes;
  for (auto constructor : {cave_scene, blooms_scene, maples_scene, bamboo_scene, spirit_scene, kelp_scene,
                           pillars_scene, field_scene, tunnel_scene, borders_scene, dandelions_scene})
    scenes.push_back(constructor(shared));
  std::vector<PathSpec> paths;
  for (const Scene& s : scenes) paths.push_back(s.path);
  Journey journey = Journey::create(std::move(paths));
  // Every compute shader is compiled now; frames never compile.
  for (const Scene& s : scenes)
    for (const SceneLayer& layer : s.layers) simulate_pipeline(shared, layer.shader);
  simulate_pipeline(shared, "kivran/portal.wgsl");

  Canvas c{
      .analysis = Analysis::create(48000, 4096),
      .composite = Composite::create(format),
      .fluid = Fluid::create(),
      .journey = std::move(journey),
      .shared = std::move(shared),
      .scenes = std::move(scenes),
      .spectrum = create_spectrum_texture(),
  };
  c.camera = Camera::create();
  c.basis = CameraBasis::create();
  c.motion = motion;
  c.capture = capture;
  c.resize(2, 2);
  c.journey.update(2.0, 0.0, 0.0, 0.0, true);
  c.update_camera();

  c.scenes[0].zOffset = 0.0;
  c.scenes[1].zOffset = c.scenes[0].path.length;
  for (size_t i = 0; i < 2; i++) {
    Scene& scene = c.scenes[i];
    prepare_fully(c, i);
    scene.ensure_target(c.internalSize[0], c.internalSize[1]);
    update_scene(c, {&c.analysis, &c.kick, 0.0, c.motion}, scene, {.open = 1.0, .presence = 1.0});
    scene.render_once(c.camera, c.shared);
  }
  c.scenes[1].target.reset();
  c.resize(width, height);
  return c;
}

void Canvas::resize(uint32_t width, uint32_t height) {
  canvas::InternalSize s = canvas::internal_size(width, height, quality.scale);
  windowSize = {s.windowWidth, s.windowHeight};
  internalSize = {s.width, s.height};
  for (Scene& scene : scenes)
    if (scene.target) scene.target->resize(s.width, s.height);
  camera.set_aspect(double(s.windowWidth) / double(s.windowHeight));
  composite.resize(s.width, s.height);
  fluid.resize(s.windowWidth, s.windowHeight);
}

void Canvas::tick_quality(double dt) {
  if (quality.update(dt)) resize(windowSize[0], windowSize[1]);
}

void Canvas::render(double dt, double target, WGPUTextureView view, bool snap) {
  // The scene index and segment base before this frame.
  const size_t before = journey.segment;
  const double baseBefore = journey.segmentBase;
  clock += dt;
  fade = snap ? fadeTarget : fade + (fadeTarget - fade) * (1.0 - std::exp(-1.2 * dt));

  // The analysis of the silent frame, the kick follower and the spectrum bytes.
  analysis.update(silent_spectrum(), silent_waveform(), dt);
  kick.follow(dt, analysis.kick_count);
  gpu::write_texture(spectrum.texture.get(), analysis.spectrum_bytes.data(), analysis.spectrum_bytes.size(), 256, 256,
                     1);

  journey.update(target, dt, wake.positionX * motion, wake.positionY * motion, snap);
  update_camera();
  wake.update(dt, basis, motion);

  const size_t cur = journey.segment;
  const JourneyStop at{.cur = cur,
                       .next = (cur + 1) % scenes.size(),
                       .length = scenes[cur].path.length,
                       .pos = journey.position,
                       .base = journey.segmentBase,
                       .rem = journey.segmentBase + scenes[cur].path.length - journey.position};
  const canvas::PortalState portal = canvas::portal_state(at.rem);
  const std::optional<NextSceneView> shown = next_view(*this, at, keep_resident(*this, at, portal.presence));

  // Entering a scene forward sets its burst.
  Scene& current = scenes[at.cur];
  Scene& next = scenes[at.next];
  if (journey.segmentBase > baseBefore) current.burst = 1.0;
  current.zOffset = 0.0;
  next.zOffset = at.length;

  // One encoder for the whole frame: the next scene first, so that the current scene's portal
  // samples it, then the fluid and the composite.
  const SceneFrame frame{&analysis, &kick, dt, motion};
  gpu::CommandEncoder encoder = gpu::create_encoder();
  if (shown) {
    update_scene(*this, frame, next, {.clip = shown->clip});
    next.render(encoder.get(), camera, shared);
  }
  update_scene(*this, frame, current,
               {.open = portal.open, .presence = portal.presence, .nextTarget = shown ? shown->target : nullptr});
  current.render(encoder.get(), camera, shared);

  // The fluid is stirred by the pointer while it is over the window.
  std::optional<std::array<double, 2>> pointer;
  if (wake.inside > 0.0 && settings::current().fluid_enabled)
    pointer = std::array<double, 2>{(wake.rawX + 1.0) / 2.0, (1.0 - wake.rawY) / 2.0};
  fluid.step(encoder.get(), dt, pointer);

  if (view && current.target) composite.render(encoder.get(), view, windowSize, composite_input(*this, at, portal, shown, dt));
  gpu::submit(encoder);

  // A change of scene restarts the adaptive scale's timers and moves the poem on.
  if (journey.segment != before) {
    quality.reset();
    sceneChanges += 1;
  }
}

void Canvas::render_frames(double fraction, double seconds, const PointerScript& script, WGPUTextureView view) {
  const canvas::CaptureSchedule schedule = canvas::capture_schedule(seconds);
  fade = fadeTarget = 1.0;
  for (uint64_t i = 0; i < schedule.frames; i++) {
    if (script.mode != PointerMode::None) {
      wake.inside = 1.0;
      auto at = canvas::script_position(script, schedule, i);
      wake.rawX = at[0];
      wake.rawY = at[1];
      if (script.mode == PointerMode::SweepClick && i == schedule.frames - schedule.tail) {
        wake.click = true;
        wake.clickX = script.from[0];
        wake.clickY = script.from[1];
      }
    }
    render(1.0 / 60.0, fraction * journey.total + 2.0, i + 1 == schedule.frames ? view : nullptr, true);
    if ((i + 1) % 30 == 0) gpu::wait_idle();
  }
  gpu::wait_idle();
}
