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
    PrepareContext context = c.prepare_context(i);
    while (!scene.load_step(context)) {
    }
    c.view_uniforms(scene.zOffset);
    SceneFrame frame{&c.analysis, &c.kick, 0.0, c.motion};
    SceneView view;
    view.open = 1.0;
    view.presence = 1.0;
    view.eye = c.journey.eye;
    scene.ensure_target(c.internalSize[0], c.internalSize[1]);
    scene.update(frame, view, c.viewSet, c.shared);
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
  const Settings settings = settings::current();
  const size_t n = scenes.size();
  // 1. The scene index and segment base before this frame.
  const size_t before = journey.segment;
  const double baseBefore = journey.segmentBase;
  clock += dt;

  // 2. Fade.
  if (snap)
    fade = fadeTarget;
  else
    fade += (fadeTarget - fade) * (1.0 - std::exp(-1.2 * dt));

  // 3-5. The analysis of the silent frame, the kick follower and the spectrum bytes.
  analysis.update(silent_spectrum(), silent_waveform(), dt);
  kick.follow(dt, analysis.kick_count);
  gpu::write_texture(spectrum.texture.get(), analysis.spectrum_bytes.data(), analysis.spectrum_bytes.size(), 256, 256,
                     1);

  // 6. Journey, camera and wake.
  journey.update(target, dt, wake.positionX * motion, wake.positionY * motion, snap);
  update_camera();
  wake.update(dt, basis, motion);

  const size_t cur = journey.segment;
  const size_t next = (cur + 1) % n;
  const double L = scenes[cur].path.length;
  const double pos = journey.position;
  const double base = journey.segmentBase;
  const double rem = base + L - pos;

  // 7. Preparation and release.
  const bool wantNext = canvas::want_next(pos, base, L);
  for (size_t i = 0; i < n; i++) {
    switch (canvas::residency(i, cur, n, wantNext)) {
      case canvas::Residency::Complete: {
        PrepareContext context = prepare_context(i);
        while (!scenes[i].load_step(context)) {
        }
        break;
      }
      case canvas::Residency::Step:
        scenes[i].load_step(prepare_context(i));
        break;
      case canvas::Residency::Keep:
        break;
      case canvas::Residency::Release:
        scenes[i].release_gpu();
        break;
    }
  }

  // 8. Entering a scene forward sets its burst.
  Scene& current = scenes[cur];
  Scene& following = scenes[next];
  if (journey.segmentBase > baseBefore) current.burst = 1.0;
  current.zOffset = 0.0;
  following.zOffset = L;

  // 9. Portal state.
  const canvas::PortalState portal = canvas::portal_state(rem);
  const bool nextVisible = portal.presence > 0.0 && following.ready;

  // 10. Only the current and the visible next scene hold targets.
  for (size_t j = 0; j < n; j++) {
    if (j == cur || (j == next && nextVisible))
      scenes[j].ensure_target(internalSize[0], internalSize[1]);
    else
      scenes[j].target.reset();
  }

  // 11. One encoder for the whole frame.
  SceneFrame frame{&analysis, &kick, dt, motion};
  gpu::CommandEncoder encoder = gpu::create_encoder();

  // 12. The next scene, clipped to the portal's opening, before the current one samples it.
  std::optional<std::array<double, 4>> nextClip;
  if (nextVisible) {
    view_uniforms(following.zOffset);
    SceneView v;
    if (current.portal) {
      const PortalShape& shape = portal_shape(current.portal->kind);
      double hw = current.portal->open * shape.slope + shape.base;
      v.clip = canvas::portal_clip(basis, current.portal->anchor, hw, shape.height);
    }
    nextClip = v.clip;
    v.eye = journey.eye;
    following.update(frame, v, viewSet, shared);
    following.render(encoder.get(), camera, shared);
  }

  // 13. The current scene.
  view_uniforms(0.0);
  SceneView v;
  v.open = portal.open;
  v.presence = portal.presence;
  v.eye = journey.eye;
  v.nextTarget = nextVisible && following.target ? &*following.target : nullptr;
  current.update(frame, v, viewSet, shared);
  current.render(encoder.get(), camera, shared);

  // 14. Fluid, stirred by the pointer while it is over the window.
  std::optional<std::array<double, 2>> pointer;
  if (wake.inside > 0.0 && settings.fluid_enabled) pointer = std::array<double, 2>{(wake.rawX + 1.0) / 2.0, (1.0 - wake.rawY) / 2.0};
  fluid.step(encoder.get(), dt, pointer);

  // 15. Composite into the view.
  if (view && current.target) {
    canvas::LightInput light;
    if (current.sun) {
      light.sunPosition = current.sun->position - Vec3{0.0, 0.0, current.zOffset};
      light.sunStrength = current.sun->strength;
    }
    light.hasPortal = current.portal.has_value();
    light.presence = portal.presence;
    light.open = portal.open;
    light.length = L;
    light.pos = pos;
    light.base = base;
    light.fade = fade;
    light.shaftStrength = settings.shaft_strength;
    light.sceneShafts = current.shafts;
    canvas::Light lit = canvas::light_and_shafts(basis, light);

    CompositeInput input;
    input.fluid = &fluid;
    input.sceneTarget = &*current.target;
    input.dt = dt;
    input.envelope = analysis.envelope;
    input.key = canvas::blended_key(current.key, following.key, rem);
    input.fade = fade;
    input.kick = kick.value * motion;
    input.motion = motion;
    input.onset = analysis.onset;
    input.light = lit.position;
    input.shafts = lit.shafts;
    input.clock = clock;
    input.boundary = canvas::boundary(pos, base, L);
    input.capture = capture;
    if (v.nextTarget) {
      input.nextTarget = v.nextTarget;
      input.nextKey = following.key;
      if (nextClip) input.nextRect = clip_texture_rect(*nextClip);
    }
    composite.render(encoder.get(), view, windowSize, input);
  }

  // 16. Submit.
  gpu::submit(encoder);

  // 17. A change of scene restarts the adaptive scale's timers and moves the poem on.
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
