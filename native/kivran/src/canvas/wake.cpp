// The pointer wake's per-frame update.
#include "canvas/wake.h"

#include <algorithm>
#include <cmath>

namespace {
// x moved toward target at rate r over dt.
double approach(double x, double target, double rate, double dt) {
  return x + (target - x) * (1.0 - std::exp(-rate * dt));
}
}  // namespace

Vec3 wake_ray(const CameraBasis& b, double x, double y) {
  const Vec3 r = b.forward + b.tanHalfFov * (b.aspect * x * b.right + y * b.up);
  const double l = length(r);
  return l > 0.0 ? r * (1.0 / l) : r;
}

void PointerWake::update(double dt, const CameraBasis& basis, double motion) {
  idle += dt;
  clock += dt;
  const double t = clock;

  idleBlend = idle > 3.0 ? approach(idleBlend, 1.0, 0.6, dt) : approach(idleBlend, 0.0, 4.0, dt);

  const double swayX = 0.55 * std::sin(0.37 * t) + 0.15 * std::sin(0.91 * t + 1.7);
  const double swayY = 0.05 * std::sin(1.31 * t) + 0.22 * std::sin(0.53 * t + 0.6) - 0.18;

  // std::fmax ignores a NaN operand.
  presence = approach(presence, std::fmax(inside, 0.65 * idleBlend) * motion, 3.0, dt);

  const double oldX = positionX, oldY = positionY;
  positionX = approach(positionX, rawX + (swayX - rawX) * idleBlend, 7.0, dt);
  positionY = approach(positionY, rawY + (swayY - rawY) * idleBlend, 7.0, dt);

  double vx = 0.0, vy = 0.0;
  if (dt > 0.0) {
    vx = (positionX - oldX) / dt;
    vy = (positionY - oldY) / dt;
  }
  const double ax = vx * basis.aspect;
  const double speed = std::clamp(0.2 * std::sqrt(ax * ax + vy * vy), 0.0, 1.0);
  drag = approach(drag, speed, speed > drag ? 10.0 : 2.5, dt);

  rayDirection = wake_ray(basis, positionX, positionY);
  velocity = basis.tanHalfFov * motion * (basis.aspect * vx * basis.right + vy * basis.up);

  if (click) {
    pulseAge = 0.0;
    pulseDirection = wake_ray(basis, clickX, clickY);
    click = false;
  } else {
    pulseAge = std::min(pulseAge + dt, kPulseLife);
  }

  for (WakeSlot& s : slots) s.age = std::min(s.age + dt, kSlotLife);

  spawnTimer += dt;
  if (spawnTimer >= kRenewInterval) {
    spawnTimer = 0.0;
    int oldest = 0;
    for (int i = 1; i < kSlots; ++i) {
      if (slots[i].age > slots[oldest].age) oldest = i;
    }
    slots[oldest] = {0.0, rayDirection, velocity, presence * speed};
  }
}
