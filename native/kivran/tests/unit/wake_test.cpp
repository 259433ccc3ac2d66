// The pointer wake: idle drift, renewal cadence, pulse and the effect of a zero time step.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/camera.h"
#include "canvas/wake.h"

namespace {
// Sets a 16:9 aspect on the created basis; the velocity and drag checks below multiply x by this
// aspect, so it must not be 1 for them to tell x from y.
CameraBasis basis() {
  CameraBasis b = CameraBasis::create();
  b.aspect = 16.0 / 9.0;
  return b;
}

// Finds the first slot whose age is exactly zero, which marks it as renewed by the latest update,
// and returns -1 when none is. Any time added to a slot's age after its renewal takes it out of
// the search.
int renewed_slot(const PointerWake& w) {
  for (int i = 0; i < PointerWake::kSlots; ++i)
    if (w.slots[i].age == 0.0) return i;
  return -1;
}
}  // namespace

TEST(PointerWake, IdleDriftTakesOver) {
  PointerWake w;
  CameraBasis b = basis();
  w.update(1.0 / 60, b, 1.0);
  EXPECT_GT(w.idleBlend, 0.0);  // rising from the first frame
  // 1799 more frames of 1/60 s bring the clock to about 30 s, long enough for idleBlend to reach 1
  // and presence to settle on its idle target of 0.65.
  for (int i = 1; i < 60 * 30; ++i) w.update(1.0 / 60, b, 1.0);
  EXPECT_NEAR(w.idleBlend, 1.0, 1e-6);
  EXPECT_NEAR(w.presence, 0.65, 1e-6);
  // The position trails the drift curve by the rate-7 lag: close to it at 30 s.
  const double t = w.clock;
  // The drift curve is evaluated at the wake's own clock; the 0.05 tolerance leaves room for the
  // lag between the position and the curve.
  const double sx = 0.55 * std::sin(0.37 * t) + 0.15 * std::sin(0.91 * t + 1.7);
  const double sy = 0.05 * std::sin(1.31 * t) + 0.22 * std::sin(0.53 * t + 0.6) - 0.18;
  EXPECT_NEAR(w.positionX, sx, 0.05);
  EXPECT_NEAR(w.positionY, sy, 0.05);
  // Renewed slots carry presence x speed of the drift: small but not zero.
  int i = renewed_slot(w);
  // Renewals come on a cadence (every fifth frame at 1/60 s, per the cadence test), so a few more
  // frames are enough to land on one.
  for (int k = 0; k < 5 && i < 0; ++k) {
    w.update(1.0 / 60, b, 1.0);
    i = renewed_slot(w);
  }
  ASSERT_GE(i, 0);
  EXPECT_GT(w.slots[i].strength, 0.0);
  // Below 0.65 because the drift's speed factor is under 1: presence x speed stays under the
  // presence alone.
  EXPECT_LT(w.slots[i].strength, 0.65);
  // Reduced motion scales the presence target.
  PointerWake r;
  // A reduced-motion factor of 0.35 scales the idle target: 0.65 x 0.35 = 0.2275.
  for (int k = 0; k < 60 * 30; ++k) r.update(1.0 / 60, b, 0.35);
  EXPECT_NEAR(r.presence, 0.65 * 0.35, 1e-6);
}

TEST(PointerWake, PointerThatLeftFadesOut) {
  PointerWake w;
  CameraBasis b = basis();
  // With inside at 0 the pointer counts as gone; resetting idle each frame keeps the idle drift
  // from taking over, so only the fade is measured.
  w.inside = 0.0;
  for (int k = 0; k < 600; ++k) {
    w.idle = 0.0;  // it keeps moving
    w.rawX = std::sin(k * 0.1);
    w.update(1.0 / 60, b, 1.0);
  }
  EXPECT_LT(w.presence, 1e-6);
  for (const WakeSlot& s : w.slots) EXPECT_LT(s.strength, 1e-5);
}

TEST(PointerWake, ZeroTimeStepChangesNothing) {
  PointerWake w;
  CameraBasis b = basis();
  for (int k = 0; k < 30; ++k) w.update(1.0 / 60, b, 1.0);
  w.rawX = 0.9;
  // Snapshot taken before the zero step. Velocity is compared with the zero vector rather than
  // with this copy, since a zero step must leave it at zero.
  PointerWake before = w;
  w.update(0.0, b, 1.0);
  EXPECT_EQ(w.velocity, Vec3{});
  EXPECT_EQ(w.drag, before.drag);
  EXPECT_EQ(w.positionX, before.positionX);
  EXPECT_EQ(w.presence, before.presence);
  EXPECT_EQ(w.spawnTimer, before.spawnTimer);
  for (int i = 0; i < PointerWake::kSlots; ++i) EXPECT_EQ(w.slots[i].age, before.slots[i].age);
}

TEST(PointerWake, RenewalCadenceAndOrder) {
  struct Case {
    double dt;
    int every;
  } cases[] = {{1.0 / 60, 5}, {1.0 / 14, 1}, {0.1, 1}, {1.0 / 30, 3}};
  CameraBasis b = basis();
  for (const auto& c : cases) {
    PointerWake w;
    std::vector<int> frames, order;
    for (int f = 1; f <= 40; ++f) {
      w.update(c.dt, b, 1.0);
      int i = renewed_slot(w);
      if (i >= 0) {
        frames.push_back(f);
        order.push_back(i);
      }
    }
    ASSERT_FALSE(frames.empty()) << c.dt;
    for (size_t k = 0; k < frames.size(); ++k) {
      // The k-th renewal must fall on frame (k + 1) x every: at 1/30 s that means frames 3, 6, 9
      // and so on.
      EXPECT_EQ(frames[k], static_cast<int>(k + 1) * c.every) << "dt " << c.dt << " renewal " << k;
      // All ages start equal, so renewals take slots 0, 1, 2 ... in turn.
      EXPECT_EQ(order[k], static_cast<int>(k % PointerWake::kSlots)) << "dt " << c.dt;
    }
  }
}

TEST(PointerWake, PulseAgeAndDirection) {
  PointerWake w;
  CameraBasis b = basis();
  // A first step of 0.5 s already leaves pulseAge at its cap of 3, so no pulse shows before a
  // click.
  w.update(0.5, b, 1.0);
  EXPECT_EQ(w.pulseAge, 3.0);  // capped from the start
  w.click = true;
  w.clickX = 1.0;
  w.clickY = 0.0;
  // This update consumes the click: pulseAge restarts at 0, the flag is cleared, and
  // pulseDirection is taken from wake_ray at the click point.
  w.update(0.25, b, 1.0);
  EXPECT_EQ(w.pulseAge, 0.0);
  EXPECT_FALSE(w.click);
  Vec3 want = wake_ray(b, 1.0, 0.0);
  EXPECT_EQ(w.pulseDirection, want);
  EXPECT_NEAR(length(want), 1.0, 1e-12);
  EXPECT_GT(want.x, 0.5);
  w.update(0.25, b, 1.0);
  // Twenty more steps of 0.25 s add 5 s, which is past the cap, so the age stops at 3.
  EXPECT_DOUBLE_EQ(w.pulseAge, 0.25);
  for (int k = 0; k < 20; ++k) w.update(0.25, b, 1.0);
  EXPECT_EQ(w.pulseAge, 3.0);
}

TEST(PointerWake, RayAndVelocityFollowTheBasis) {
  PointerWake w;
  CameraBasis b = basis();
  w.idle = 0.0;
  w.inside = 1.0;
  w.rawX = 0.5;
  w.rawY = -0.25;
  w.update(1.0 / 60, b, 1.0);
  // k is the fraction of the gap closed in one frame by the rate-7 lag: 1 - e^(-7/60) ≈ 0.110.
  // Starting from 0, positionX becomes 0.5 x 0.110 ≈ 0.055.
  const double k = 1.0 - std::exp(-7.0 / 60);
  EXPECT_NEAR(w.positionX, 0.5 * k, 1e-12);
  Vec3 ray = wake_ray(b, w.positionX, w.positionY);
  EXPECT_EQ(w.rayDirection, ray);
  // The position starts at 0, so one frame's displacement x 60 gives its speed per second: vx ≈
  // 3.30 and vy ≈ -1.65.
  const double vx = w.positionX * 60, vy = w.positionY * 60;
  EXPECT_NEAR(w.velocity.x, b.tanHalfFov * b.aspect * vx, 1e-9);
  EXPECT_NEAR(w.velocity.y, b.tanHalfFov * vy, 1e-9);
  // With aspect 16/9, 0.2 x hypot(3.30 x 1.78, -1.65) ≈ 1.22, which clamps to 1. drag is then 1 -
  // e^(-10/60) ≈ 0.154.
  const double speed = std::min(1.0, 0.2 * std::hypot(vx * b.aspect, vy));
  EXPECT_NEAR(w.drag, speed * (1.0 - std::exp(-10.0 / 60)), 1e-12);
}
