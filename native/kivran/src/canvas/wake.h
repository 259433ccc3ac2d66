// The pointer wake: a smoothed pointer that drifts on its own when left alone, a ray from the eye
// through it, a click pulse and a trail of sixteen wake slots the particle layers react to.
#pragma once
#include <array>

#include "canvas/camera.h"
#include "gpu/uniforms.h"

struct WakeSlot {
  double age = 1.6;  // seconds since renewal, capped at 1.6 (spent)
  Vec3 direction{0.0, 0.0, -1.0};
  Vec3 velocity{};
  double strength = 0.0;
};

struct PointerWake {
  static constexpr int kSlots = 16;
  static constexpr double kSlotLife = 1.6;
  static constexpr double kPulseLife = 3.0;
  static constexpr double kRenewInterval = 1.0 / 14.0;

  std::array<WakeSlot, kSlots> slots{};
  double positionX = 0.0, positionY = 0.0;  // smoothed pointer, normalised device coordinates
  double rawX = 0.0, rawY = 0.0;            // last pointer position (interface, capture loop)
  double presence = 0.0;
  double inside = 0.0;  // 1 while the pointer is over the window
  double idleBlend = 0.0;
  Vec3 rayDirection{0.0, 0.0, -1.0};
  Vec3 velocity{};
  double idle = 3.0;  // seconds since the pointer last moved; the interface zeroes it on a move
  double drag = 0.0;
  double spawnTimer = 0.0;
  double clock = 0.0;
  double pulseAge = 3.0;
  Vec3 pulseDirection{0.0, 0.0, -1.0};
  double clickX = 0.0, clickY = 0.0;
  bool click = false;

  void update(double dt, const CameraBasis& basis, double motion);
  // Pushes uPointerDirection, uPointerDrag, uPointerOrigin, uPulse and uWake (128 floats).
  void uniforms(gpu::UniformSet& set, double zOffset, const CameraBasis& basis) const;
};

// What the view set needs of the fluid: its grid texel size and its idle time in seconds.
struct FluidView {
  double texelX = 1.0;
  double texelY = 1.0;
  double idle = 0.0;
};

// The view set of one drawn scene: the wake's five uniforms, then uCameraRight, uCameraUp, uFluid
// and uViewProjection (the camera's viewProjection x translation by (0, 0, -zOffset)). `set` is
// emptied first and keeps its storage, so a set reused every frame allocates nothing.
void camera_uniforms(gpu::UniformSet& set, const PointerWake& wake, const Camera& camera, const CameraBasis& basis,
                     const FluidView& fluid, double zOffset);

// The ray from the basis's eye through the screen point (x, y), normalised unless its length is 0.
Vec3 wake_ray(const CameraBasis& basis, double x, double y);
