// The scene record: one stop of the journey with its path, sky, particle layers and portal, and
// its lifecycle: preparation spread over frames, the per-frame update, drawing into its own
// render target and release of its GPU objects.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "canvas/background.h"
#include "canvas/camera.h"
#include "canvas/canvas_types.h"
#include "canvas/journey.h"
#include "canvas/particles.h"
#include "canvas/portal.h"
#include "gpu/handle.h"
#include "gpu/target.h"
#include "gpu/uniforms.h"

struct Analysis;

struct Sun {
  Vec3 position{};  // scene space
  double strength = 0.0;
};

struct Emitter {
  Vec3 drift{};                      // uDrift = (drift, 0)
  std::array<double, 4> emission{};  // uEmission, in the order the shader receives it
};

struct Look {
  std::array<Rgb, 4> colors{};
  Rgb accent{};
  double aperture = 1.0;
  double intensity = 1.0;
  double size = 0.005;
  double sparkle = 0.0;
  double streak = 0.0;
};

struct SceneLayer {
  std::string_view name;    // "flow", "sky" ...; part of the GPU labels
  std::string_view shader;  // compute shader path in the shader folder, "kivran/flow.wgsl" ...
  uint32_t count = 0;       // requested particle count
  std::optional<Emitter> emitter;
  std::optional<double> fog;  // none: the scene's fog
  Look look;
  gpu::UniformSet uniforms;  // the layer's constant uniforms, in push order
};

struct PreparedLayer {
  Particles particles;
  size_t layer = 0;             // index into Scene::layers
  gpu::UniformSet emitterSet;   // emitter_uniforms of the layer, made once
};

struct PrepareContext {
  WGPUTextureView fluidView = nullptr;     // bound as "tFluid"
  WGPUTextureView spectrumView = nullptr;  // bound as "tSpectrum"
  const SharedPipelines* shared = nullptr;
  Rgb nextTint{};
  std::array<Rgb, 5> nextPalette{};
};

struct SceneFrame {
  const Analysis* analysis = nullptr;  // bass, mid, treble, envelope, onset are read
  const KickTracker* kick = nullptr;   // value and count are read
  double dt = 0.0;
  double gain = 1.0;  // audio reactivity: the canvas's motion factor
};

struct Scene;
// Where a scene focuses its depth of field, in the scene's own coordinates.
using FocusFunction = Vec3 (*)(const Scene& scene, const SceneView& view);

// (0, camera_height, -length): the portal end of the scene at camera height.
Vec3 default_focus(const Scene& scene, const SceneView& view);

// uDrift = (drift, 0) then uEmission, both zero without an emitter.
gpu::UniformSet emitter_uniforms(const std::optional<Emitter>& emitter);

struct Scene {
  std::string_view name;  // display name, "Cave" ... "Dandelions"
  PathSpec path;
  Rgb tint{};
  std::array<Rgb, 5> palette{};
  Background background;
  std::optional<Sun> sun;
  std::vector<SceneLayer> layers;
  std::vector<PreparedLayer> prepared;
  gpu::UniformSet sceneUniforms;  // terrain set uCarve, uDunes, uHills, uHillScale, uRocks
  gpu::UniformSet frameUniforms;  // rebuilt by every update
  std::optional<Portal> portal;
  std::optional<gpu::RenderTarget> target;
  FocusFunction focus = default_focus;
  double burst = 0.0;
  double key = 1.0;
  double shafts = 1.0;
  double fog = 0.02;
  double focusDistance = 10.0;
  double zOffset = 0.0;
  double time = 0.0;
  bool ready = false;
  bool focusInitialised = false;
  uint8_t portalShape = 1;
  // This frame's clip rectangle as sent in uClip; (0, 0, -1, -1) means none.
  std::array<float, 4> clip{0.0f, 0.0f, -1.0f, -1.0f};
  // Reused for every simulation set, so frames allocate nothing once it has grown.
  gpu::UniformSet scratch;

  // The record with its background built; nothing else on the GPU.
  static Scene create(const SharedPipelines& shared, std::string_view name, const PathSpec& path, Rgb tint,
                      const std::array<Rgb, 5>& palette, const BackgroundStyle& style);

  // One preparation step (one layer, or the portal last); true once the scene is ready.
  bool load_step(const PrepareContext& context);
  void update(const SceneFrame& frame, const SceneView& view, const gpu::UniformSet& extra,
              const SharedPipelines& shared);
  // Simulation dispatches and one render pass into the target; nothing without a target.
  void render(WGPUCommandEncoder encoder, const Camera& camera, const SharedPipelines& shared);
  void render_once(const Camera& camera, const SharedPipelines& shared);
  void release_gpu();
  void ensure_target(uint32_t width, uint32_t height);
  // sceneUniforms, uCamera = (0, camera_height, 0, 0), uLength, uPathAmplitude, uPathTurns.
  gpu::UniformSet warmup_uniforms() const;
};

// The warm-up of a layer: 0.4 s with an emitter or on "kivran/flow.wgsl", else 1/30 s.
double layer_warmup_seconds(const SceneLayer& layer);
