// The pointer wake's per-frame update.
#include "canvas/wake.h"

#include <algorithm>
#include <cmath>

#include "settings.h"

namespace {
// x moved toward target at rate r over dt.
double approach(double x, double target, double rate, double dt) {
  // The fraction 1 - exp(-rate·dt) makes the result the same whatever the frame split: two steps
  // of dt equal one step of 2dt. At rate 7 and dt = 1/60, about 11 % of the gap closes.
  return x + (target - x) * (1.0 - std::exp(-rate * dt));
}
}  // namespace

Vec3 wake_ray(const CameraBasis& b, double x, double y) {
  // Offsets the forward axis by the screen point, with x stretched by the aspect, both scaled by
  // tan(fov/2).
  const Vec3 r = b.forward + b.tanHalfFov * (b.aspect * x * b.right + y * b.up);
  const double l = length(r);
  // A zero-length ray is returned as it is, since dividing by zero would give NaN.
  return l > 0.0 ? r * (1.0 / l) : r;
}

void PointerWake::update(double dt, const CameraBasis& basis, double motion) {
  idle += dt;
  clock += dt;
  const double t = clock;

  // After 3 s without a move, the idle blend rises slowly (rate 0.6) toward the sway path. Once
  // the pointer moves it drops back quickly (rate 4).
  idleBlend = idle > 3.0 ? approach(idleBlend, 1.0, 0.6, dt) : approach(idleBlend, 0.0, 4.0, dt);

  // The drift followed when idle: two sines on each axis, with y offset by -0.18 below the centre.
  const double swayX = 0.55 * std::sin(0.37 * t) + 0.15 * std::sin(0.91 * t + 1.7);
  const double swayY = 0.05 * std::sin(1.31 * t) + 0.22 * std::sin(0.53 * t + 0.6) - 0.18;

  // std::fmax ignores a NaN operand.
  presence = approach(presence, std::fmax(inside, 0.65 * idleBlend) * motion, 3.0, dt);

  const double oldX = positionX, oldY = positionY;
  // idleBlend 0 follows the raw pointer, and 1 follows the sway path.
  positionX = approach(positionX, rawX + (swayX - rawX) * idleBlend, 7.0, dt);
  positionY = approach(positionY, rawY + (swayY - rawY) * idleBlend, 7.0, dt);

  double vx = 0.0, vy = 0.0;
  // Velocity comes from the smoothed position. A zero dt gives zero velocity instead of a division
  // by zero.
  if (dt > 0.0) {
    vx = (positionX - oldX) / dt;
    vy = (positionY - oldY) / dt;
  }
  // x is scaled by the aspect so speed is measured alike in both directions. At 5 units per
  // second, speed saturates at 1.
  const double ax = vx * basis.aspect;
  const double speed = std::clamp(0.2 * std::sqrt(ax * ax + vy * vy), 0.0, 1.0);
  // Drag rises fast (rate 10) and decays slowly (rate 2.5).
  drag = approach(drag, speed, speed > drag ? 10.0 : 2.5, dt);

  rayDirection = wake_ray(basis, positionX, positionY);
  velocity = basis.tanHalfFov * motion * (basis.aspect * vx * basis.right + vy * basis.up);

  // A click restarts the pulse along the ray through the click point. Otherwise the pulse ages
  // until kPulseLife, which marks it spent.
  if (click) {
    pulseAge = 0.0;
    pulseDirection = wake_ray(basis, clickX, clickY);
    click = false;
  } else {
    pulseAge = std::min(pulseAge + dt, kPulseLife);
  }

  for (WakeSlot& s : slots) s.age = std::min(s.age + dt, kSlotLife);

  spawnTimer += dt;
  // Every 1/14 s the oldest slot is renewed, and on a tie the lowest index wins. At 14 renewals a
  // second, 16 slots are reused after about 1.14 s, before they reach kSlotLife. The timer resets
  // to zero, so a long frame renews only one slot.
  if (spawnTimer >= kRenewInterval) {
    spawnTimer = 0.0;
    int oldest = 0;
    for (int i = 1; i < kSlots; ++i) {
      if (slots[i].age > slots[oldest].age) oldest = i;
    }
    slots[oldest] = {0.0, rayDirection, velocity, presence * speed};
  }
}

void PointerWake::uniforms(gpu::UniformSet& set, double zOffset, const CameraBasis& basis) const {
  const Settings cfg = settings::current();
  const double dragScale = cfg.pointer_drag_scale;
  set.vec4("uPointerDirection", rayDirection.x, rayDirection.y, rayDirection.z, cfg.pointer_direction_w)
      .vec4("uPointerDrag", velocity.x * dragScale, velocity.y * dragScale, velocity.z * dragScale, drag * dragScale)
      .vec4("uPointerOrigin", basis.eye.x, basis.eye.y, basis.eye.z + zOffset, presence)
      .vec4("uPulse", pulseDirection.x, pulseDirection.y, pulseDirection.z, pulseAge);
  // Eight floats per slot (direction, age, velocity, strength) for 16 slots: 128 floats.
  std::array<float, kSlots * 8> wake;
  const double strengthScale = dragScale * cfg.wake_strength_scale;
  for (int i = 0; i < kSlots; ++i) {
    const WakeSlot& s = slots[i];
    const double v[8] = {s.direction.x, s.direction.y, s.direction.z, s.age,
                         s.velocity.x,  s.velocity.y,  s.velocity.z,  s.strength * strengthScale};
    for (int k = 0; k < 8; ++k) wake[i * 8 + k] = static_cast<float>(v[k]);
  }
  set.array("uWake", std::span<const float>(wake));
}

void camera_uniforms(gpu::UniformSet& set, const PointerWake& wake, const Camera& camera, const CameraBasis& basis,
                     const FluidView& fluid, double zOffset) {
  const Settings cfg = settings::current();
  // Emptied in place, so the storage is kept for the next frame.
  set.fields.clear();
  set.values.clear();
  wake.uniforms(set, zOffset, basis);
  // Scaled to the full screen width and height at unit distance from the eye.
  const Vec3 right = basis.right * (2.0 * basis.tanHalfFov * basis.aspect);
  const Vec3 up = basis.up * (2.0 * basis.tanHalfFov);
  // The fluid's effect is zero when the fluid is disabled or has been idle for more than 5 s.
  const double strength = cfg.fluid_enabled && fluid.idle <= 5.0 ? cfg.fluid_strength : 0.0;
  set.vec4("uCameraRight", right.x, right.y, right.z, 0.0)
      .vec4("uCameraUp", up.x, up.y, up.z, 0.0)
      .vec4("uFluid", fluid.texelX, fluid.texelY, strength, 0.0);
  const Mat4 m = mat4_mul(camera.viewProjection, mat4_translation({0.0, 0.0, -zOffset}));
  set.array("uViewProjection", std::span<const float>(m));
}
