// Adaptive render scale: probes down and up, undo and lock, stalls, the switch and rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "canvas/quality.h"

namespace {

struct Changes {
  int count = 0;
  std::optional<double> first;  // seconds of frames fed when the scale first changed
};

// Feeds frames of dt for the given number of seconds.
Changes feed(AdaptiveQuality& q, double dt, double seconds, const Settings& s = Settings{}) {
  Changes c;
  const int frames = static_cast<int>(std::lround(seconds / dt));
  for (int i = 0; i < frames; ++i) {
    if (q.update(dt, s)) {
      ++c.count;
      if (!c.first) c.first = (i + 1) * dt;
    }
  }
  return c;
}

// Feeds frames of dt until the scale changes; the time it took, or none within the limit.
std::optional<double> until_change(AdaptiveQuality& q, double dt, double limit) {
  for (int i = 0; i < static_cast<int>(std::lround(limit / dt)); ++i)
    if (q.update(dt)) return (i + 1) * dt;
  return std::nullopt;
}

// Feeds frames of dt until a probe has ended; the number of scale changes on the way.
int until_steady(AdaptiveQuality& q, double dt) {
  int changes = 0;
  for (int i = 0; i < 1000 && q.mode != QualityMode::Steady; ++i) changes += q.update(dt);
  return changes;
}

}  // namespace

TEST(AdaptiveQuality, SlowFramesProbeDownToTheScaleThatFitsTheBudget) {
  struct Case {
    double dt;
    double scale;
  };
  // 20 ms: sqrt(18.18/20) = 0.953 -> 0.9. 40 ms: sqrt(0.4545) = 0.674 -> 0.6 (computed as
  // 6 x 0.1 = 0.6000000000000001, applied as exactly 0.6).
  for (const Case c : {Case{0.020, 0.9}, Case{0.040, 0.6}}) {
    AdaptiveQuality q;
    const auto at = until_change(q, c.dt, 5.0);
    ASSERT_TRUE(at) << c.dt;
    // 1.5 s of cooldown, then more than 1 s of slow frames (the frame that ends the cooldown
    // counts as slow already).
    EXPECT_GT(*at, 2.5 - 2 * c.dt) << c.dt;
    EXPECT_LT(*at, 2.5 + 2 * c.dt) << c.dt;
    EXPECT_EQ(q.scale, c.scale) << c.dt;
    EXPECT_EQ(q.mode, QualityMode::ProbeDown);
    EXPECT_EQ(q.probeScale, 1.0);
    EXPECT_DOUBLE_EQ(q.probeFrameTime, c.dt);
    EXPECT_EQ(q.cooldown, 0.25);
  }
}

TEST(AdaptiveQuality, NoDownProbeAtTheFloor) {
  AdaptiveQuality floor;
  floor.scale = 0.6;
  EXPECT_EQ(feed(floor, 0.040, 20.0).count, 0);
  EXPECT_EQ(floor.scale, 0.6);
  EXPECT_EQ(floor.mode, QualityMode::Steady);
}

TEST(AdaptiveQuality, FirstSampleIsTakenExactlyAndStallsChangeOnlyTheTimers) {
  AdaptiveQuality q;
  EXPECT_FALSE(q.update(0.2));
  EXPECT_EQ(q, AdaptiveQuality{});  // nothing but the already-zero timers
  EXPECT_FALSE(q.update(0.0123));
  EXPECT_EQ(q.frameTime, 0.0123);

  feed(q, 0.02, 1.8);  // past the cooldown, slow time running
  ASSERT_GT(q.slowTime, 0.0);
  for (const double stall : {0.2, 0.0, -1.0, std::nan("")}) {
    AdaptiveQuality expected = q;
    expected.slowTime = 0.0;
    expected.fastTime = 0.0;
    EXPECT_FALSE(q.update(stall)) << stall;
    EXPECT_EQ(q, expected) << stall;
  }
}

TEST(AdaptiveQuality, TimersDoNotRunDuringTheCooldown) {
  AdaptiveQuality q;
  feed(q, 0.02, 1.4);
  EXPECT_EQ(q.slowTime, 0.0);
  EXPECT_NEAR(q.cooldown, 0.1, 1e-9);
  feed(q, 0.02, 0.12);
  EXPECT_GT(q.slowTime, 0.0);
}

TEST(AdaptiveQuality, DownProbeThatDidNotHelpIsUndoneAndLocked) {
  struct Case {
    double ratio;
    double after;
    bool locked;
  };
  for (const Case c : {Case{0.985, 1.0, true}, Case{0.97, 0.9, false}}) {
    AdaptiveQuality q;
    ASSERT_TRUE(until_change(q, 0.020, 5.0));
    ASSERT_EQ(q.scale, 0.9);
    EXPECT_EQ(until_steady(q, 0.020 * c.ratio), c.locked ? 1 : 0) << c.ratio;
    EXPECT_NEAR(q.probeTime, 2.0, 0.02);
    EXPECT_EQ(q.scale, c.after) << c.ratio;
    if (c.locked) {
      EXPECT_GT(q.downLock, 29.0);
      // Slow frames go on, yet no down-probe starts until the lock has run out.
      const auto again = until_change(q, 0.020, 40.0);
      ASSERT_TRUE(again);
      EXPECT_GT(*again, 29.0);
      EXPECT_LT(*again, 31.0);
      EXPECT_EQ(q.mode, QualityMode::ProbeDown);
    }
  }
}

TEST(AdaptiveQuality, UpProbeStaysAfterTwoFastSeconds) {
  AdaptiveQuality q;
  q.scale = 0.8;
  const auto at = until_change(q, 0.010, 10.0);
  ASSERT_TRUE(at);
  EXPECT_GT(*at, 1.5 + 3.0 - 0.02);  // cooldown, then more than upWait of fast frames
  EXPECT_EQ(q.scale, 0.9);
  EXPECT_EQ(q.mode, QualityMode::ProbeUp);
  EXPECT_EQ(until_steady(q, 0.010), 0);
  EXPECT_NEAR(q.probeTime, 2.0, 0.011);
  EXPECT_EQ(q.scale, 0.9);
  EXPECT_EQ(q.upWait, 3.0);
}

TEST(AdaptiveQuality, FailedUpProbesDoubleTheWaitUpToSixty) {
  AdaptiveQuality q;
  q.scale = 0.8;
  // Fast until the up-probe, then slow until it is undone: twice.
  for (const double wait : {6.0, 12.0}) {
    ASSERT_TRUE(until_change(q, 0.010, 30.0));
    ASSERT_EQ(q.scale, 0.9);
    ASSERT_TRUE(until_change(q, 0.030, 2.0));
    EXPECT_EQ(q.scale, 0.8);
    EXPECT_EQ(q.mode, QualityMode::Steady);
    EXPECT_EQ(q.upWait, wait);
  }
  // The third try waits for 12 s of fast frames (plus the settling of the smoothed time).
  const auto third = until_change(q, 0.010, 30.0);
  ASSERT_TRUE(third);
  EXPECT_GT(*third, 12.0);
  EXPECT_LT(*third, 13.0);
  EXPECT_EQ(q.mode, QualityMode::ProbeUp);

  for (const double before : {40.0, 60.0}) {
    AdaptiveQuality capped;
    capped.scale = 0.8;
    capped.upWait = before;
    ASSERT_TRUE(until_change(capped, 0.010, 100.0));
    ASSERT_TRUE(until_change(capped, 0.030, 2.0));
    EXPECT_EQ(capped.upWait, 60.0) << before;
  }
}

TEST(AdaptiveQuality, RaisesAScaleBelowTheFloor) {
  AdaptiveQuality q;
  q.scale = 0.5;
  q.cooldown = 0.0;
  q.frameTime = 0.017;  // neither slow nor fast
  EXPECT_TRUE(q.update(0.017));
  EXPECT_EQ(q.scale, 0.6);
}

TEST(AdaptiveQuality, SwitchedOffReturnsToFullScaleOnce) {
  Settings off;
  off.adaptive_scale = false;
  AdaptiveQuality q;
  ASSERT_TRUE(until_change(q, 0.020, 5.0));
  ASSERT_EQ(q.mode, QualityMode::ProbeDown);
  EXPECT_TRUE(q.update(0.02, off));
  EXPECT_EQ(q.scale, 1.0);
  EXPECT_EQ(q.mode, QualityMode::Steady);
  EXPECT_EQ(q.cooldown, 0.25);
  EXPECT_EQ(feed(q, 0.02, 3.0, off).count, 0);
  EXPECT_EQ(feed(q, 0.2, 1.0, off).count, 0);
}

TEST(AdaptiveQuality, ResetRestoresTimersAndKeepsScaleAndLock) {
  AdaptiveQuality q;
  ASSERT_TRUE(until_change(q, 0.020, 5.0));
  q.downLock = 12.0;
  q.upWait = 24.0;
  q.fastTime = 1.0;
  AdaptiveQuality expected = q;
  expected.fastTime = 0.0;
  expected.upWait = 3.0;
  expected.cooldown = 1.5;
  expected.slowTime = 0.0;
  expected.mode = QualityMode::Steady;
  q.reset();
  EXPECT_EQ(q, expected);
  EXPECT_EQ(q.scale, 0.9);
  EXPECT_EQ(q.probeScale, 1.0);
}
