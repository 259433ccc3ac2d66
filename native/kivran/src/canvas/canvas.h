// The canvas renders the journey: it owns the eleven scenes, the journey and camera, the
// analysis, the pointer wake, the fluid, the composite, the adaptive render scale and the audio
// spectrum texture, decides each frame which scenes are prepared, drawn and at what size, and
// records everything into one command encoder.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/analysis.h"
#include "canvas/camera.h"
#include "canvas/canvas_types.h"
#include "canvas/composite.h"
#include "canvas/fluid.h"
#include "canvas/journey.h"
#include "canvas/particles.h"
#include "canvas/quality.h"
#include "canvas/scene.h"
#include "canvas/wake.h"
#include "gpu/handle.h"

struct SpectrumTexture {
  gpu::Texture texture;
  gpu::TextureView view;
};

// "audio-spectrum": 256 x 1 r8unorm, copy destination and sampled.
SpectrumTexture create_spectrum_texture();

struct Canvas {
  Analysis analysis;
  Composite composite;
  Fluid fluid;
  Journey journey;
  SharedPipelines shared;
  std::vector<Scene> scenes;  // the eleven scenes in journey order, never empty
  SpectrumTexture spectrum;
  PointerWake wake;
  AdaptiveQuality quality;
  KickTracker kick;
  Camera camera;
  std::array<uint32_t, 2> windowSize{2, 2};
  double fade = 0.0;
  double fadeTarget = 0.0;
  double motion = 1.0;
  std::array<uint32_t, 2> internalSize{2, 2};
  double clock = 0.0;
  CameraBasis basis;
  uint64_t sceneChanges = 0;
  bool capture = false;
  // The view uniform set, rebuilt for every drawn scene; reused so frames allocate little.
  gpu::UniformSet viewSet;

  // Builds the scenes, compiles every compute shader, prepares and draws scenes 0 and 1 once.
  static Canvas create(WGPUTextureFormat format, bool capture, double motion, uint32_t width, uint32_t height);
  void resize(uint32_t width, uint32_t height);
  // One frame at journey distance `target`; with a view the composite draws into it.
  void render(double dt, double target, WGPUTextureView view, bool snap);
  // The adaptive render scale takes the frame time; a changed scale resizes the canvas.
  void tick_quality(double dt);
  // The capture loop: `seconds` of frames at 60 per second at `fraction` of the loop, the last
  // drawn into `view` (when given).
  void render_frames(double fraction, double seconds, const PointerScript& script, WGPUTextureView view);

  void update_camera();
  // The context of a preparation step of scene i (its next scene's tint and palette).
  PrepareContext prepare_context(size_t i) const;
  void view_uniforms(double zOffset);
};
