// The small records the canvas hands to its scenes and its composite, its kick follower and
// the scripted pointer of the capture loop.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "canvas/camera.h"

namespace gpu {
struct RenderTarget;
}
struct Fluid;

// Follows the analysis's kick count: 1.0 at a kick, then halving every 0.12 s.
struct KickTracker {
  double value = 0.0;
  uint32_t count = 0;
  uint32_t lastSeen = 0;

  // One frame: decays `value`, and registers a kick when the analysis's count moved.
  void follow(double dt, uint32_t kick_count);
};

// What a scene needs to know about how it is seen this frame.
struct SceneView {
  // Minimum x, minimum y, maximum x, maximum y in normalised device coordinates.
  std::optional<std::array<double, 4>> clip;
  double open = 0.0;
  double presence = 0.0;
  Vec3 eye{};  // the journey's un-swayed eye, in the current scene's coordinates
  const gpu::RenderTarget* nextTarget = nullptr;
};

// The next scene while the current scene's portal shows it: its image, its exposure key and the
// part of the screen the portal shows it in (minimum x, minimum y, maximum x, maximum y in
// normalised device coordinates; none when all of it may show).
struct NextSceneView {
  const gpu::RenderTarget* target = nullptr;
  double key = 1.0;
  std::optional<std::array<double, 4>> clip;
};

// What the composite receives each frame.
struct CompositeInput {
  const Fluid* fluid = nullptr;
  const gpu::RenderTarget* sceneTarget = nullptr;
  double dt = 0.0;
  double envelope = 0.0;
  double key = 1.0;
  double fade = 0.0;
  double kick = 0.0;
  double motion = 1.0;
  double onset = 0.0;
  std::array<double, 2> light{0.5, 0.5};  // (u, v), v downward
  double shafts = 0.0;
  double clock = 0.0;
  double boundary = 0.0;
  bool capture = false;
  std::optional<NextSceneView> next;  // none while no portal shows the next scene
};

enum class PointerMode { None, Sweep, SweepClick };

// The scripted pointer of the capture loop, in normalised device coordinates.
struct PointerScript {
  std::array<double, 2> from{};
  std::array<double, 2> to{};
  PointerMode mode = PointerMode::None;
};
