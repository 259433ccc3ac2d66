// The frame driver's arithmetic: pacing, back-off, fling, sound steering and chord triggers.
#include <gtest/gtest.h>

#include <cmath>

#include "app_surface.h"
#include "frame.h"
#include "platform/window.h"

using namespace frame;

TEST(Frame, CappedStep) {
  EXPECT_DOUBLE_EQ(capped_dt(0.016), 0.016);
  EXPECT_DOUBLE_EQ(capped_dt(0.1), 0.1);
  EXPECT_DOUBLE_EQ(capped_dt(7.5), 0.1);  // a stall of seconds
}

TEST(Frame, RefreshIntervalTable) {
  struct Case {
    std::optional<uint32_t> millihertz;
    double interval;
  } cases[] = {
      {std::nullopt, 1.0 / 60},  {0u, 1.0 / 60},       {499u, 1.0 / 60},  // rounds to 0 Hz
      {500u, 1.0},               {1000u, 1.0},         {59940u, 1.0 / 60},
      {143856u, 1.0 / 144},      {60000u, 1.0 / 60},   {75000u, 1.0 / 75},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(refresh_interval(c.millihertz), c.interval) << (c.millihertz ? *c.millihertz : -1);
}

TEST(Frame, PacingWaitsOneIntervalLessOneMillisecond) {
  Pacing p = pace(1.0 / 60, 0.005);
  EXPECT_FALSE(p.poll);
  EXPECT_NEAR(p.wait, 1.0 / 60 - 0.005 - 0.001, 1e-12);
  // 1 Hz: frames a second apart.
  p = pace(refresh_interval(1000u), 0.0);
  EXPECT_FALSE(p.poll);
  EXPECT_NEAR(p.wait, 0.999, 1e-12);
}

TEST(Frame, PacingPollsBelowTwoMilliseconds) {
  // Exactly 2 ms left: poll; a hair more: wait.
  EXPECT_TRUE(pace(0.010, 0.007).poll);
  EXPECT_TRUE(pace(0.010, 0.0071).poll);
  EXPECT_FALSE(pace(0.010, 0.0069).poll);
  // A frame slower than the interval polls.
  EXPECT_TRUE(pace(1.0 / 60, 0.5).poll);
}

TEST(Frame, AcquireBackOffOnlyAfterSlowAttempts) {
  EXPECT_DOUBLE_EQ(next_acquire_after_failure(10.0, 10.05, 0.0), 0.0);    // quick failure: retry soon
  EXPECT_DOUBLE_EQ(next_acquire_after_failure(10.0, 10.1, 3.0), 3.0);     // exactly 0.1 s is not slow
  EXPECT_DOUBLE_EQ(next_acquire_after_failure(10.0, 10.25, 0.0), 10.75);  // slow: 0.5 s from its end
}

TEST(Frame, FlingTravelsAboutVelocityOverDecay) {
  for (double v : {40.0, 10.0, -6.0})
    for (double dt : {1.0 / 144, 1.0 / 60, 0.1}) {
      double position = 5.0, velocity = v;
      int passes = 0;
      while (std::abs(velocity) >= 0.01 && passes < 100000) {
        fling(position, velocity, false, dt);
        passes++;
      }
      double moved = position - 5.0;
      // The continuous decay travels v / 3.2; discrete steps add about 1.6 dt of it.
      EXPECT_NEAR(moved, v / 3.2, std::abs(v / 3.2) * (0.004 + 1.7 * dt)) << v << " " << dt;
      // Once stopped it stays put.
      double p = position, vel = velocity;
      fling(position, velocity, false, dt);
      EXPECT_EQ(position, p);
      EXPECT_EQ(velocity, vel);
    }
}

TEST(Frame, FlingHoldsWhileDraggingAndBelowThreshold) {
  double position = 1.0, velocity = 8.0;
  fling(position, velocity, true, 0.016);
  EXPECT_EQ(position, 1.0);
  EXPECT_EQ(velocity, 8.0);
  velocity = -0.0099;
  fling(position, velocity, false, 0.016);
  EXPECT_EQ(position, 1.0);
  velocity = 0.01;  // at the threshold it still moves
  fling(position, velocity, false, 0.1);
  EXPECT_DOUBLE_EQ(position, 1.001);
  EXPECT_DOUBLE_EQ(velocity, 0.01 * std::exp(-0.32));
}

TEST(Frame, SteeringFarFromAndAtThePortal) {
  for (double remaining : {16.0, 17.0, 1000.0}) {
    Steering s = steering_at(remaining, 700.0);
    EXPECT_NEAR(s.cutoff, 20000.0, 1e-9) << remaining;
    EXPECT_EQ(s.whoosh_gain, 0.0);
    EXPECT_EQ(s.whoosh_frequency, 300.0);
  }
  double closed = std::exp(0.15 * std::log(20000.0) + 0.85 * std::log(700.0));
  EXPECT_NEAR(closed, 1157.0, 1.0);
  for (double remaining : {1.5, 0.0, -3.0}) {  // at the portal and beyond it
    Steering s = steering_at(remaining, 700.0);
    EXPECT_NEAR(s.cutoff, closed, 1e-9) << remaining;
    EXPECT_NEAR(s.whoosh_frequency, 4500.0, 1e-9);
    EXPECT_NEAR(s.whoosh_gain, 0.22, 1e-12);
  }
}

TEST(Frame, SteeringMidwayAndWithAnotherFloor) {
  // Halfway through the approach (remaining 8.75) the smoothstep is 0.5.
  Steering s = steering_at(8.75, 700.0);
  EXPECT_NEAR(s.whoosh_gain, 0.22 * 0.25, 1e-12);
  EXPECT_NEAR(s.whoosh_frequency, 300.0 + 4200.0 * 0.25, 1e-9);
  EXPECT_NEAR(std::log(s.cutoff), std::log(700.0) + 0.575 * (std::log(20000.0) - std::log(700.0)), 1e-9);
  // The floor moves the closed cutoff; the ceiling stays.
  EXPECT_NEAR(steering_at(0.0, 2000.0).cutoff, std::exp(0.15 * std::log(20000.0) + 0.85 * std::log(2000.0)), 1e-6);
  EXPECT_NEAR(steering_at(20.0, 2000.0).cutoff, 20000.0, 1e-9);
}

TEST(Frame, ChordTriggers) {
  std::string last;
  double cooldown = 0.0;
  // The first name never triggers.
  EXPECT_FALSE(scene_change_trigger(last, cooldown, "Cave", true, 0.016));
  EXPECT_EQ(last, "Cave");
  EXPECT_FALSE(scene_change_trigger(last, cooldown, "Cave", true, 0.016));
  // A change triggers and starts the cooldown.
  EXPECT_TRUE(scene_change_trigger(last, cooldown, "Blooms", true, 0.016));
  EXPECT_DOUBLE_EQ(cooldown, 0.8);
  // A second change within 0.8 s does not.
  EXPECT_FALSE(scene_change_trigger(last, cooldown, "Maples", true, 0.5));
  EXPECT_EQ(last, "Maples");
  EXPECT_FALSE(scene_change_trigger(last, cooldown, "Maples", true, 0.2));
  EXPECT_NEAR(cooldown, 0.1, 1e-12);
  // Once the cooldown has run out the next change triggers.
  EXPECT_FALSE(scene_change_trigger(last, cooldown, "Maples", true, 0.2));
  EXPECT_EQ(cooldown, 0.0);
  EXPECT_TRUE(scene_change_trigger(last, cooldown, "Bamboo", true, 0.016));
}

TEST(Frame, NoChordWhileSilent) {
  std::string last;
  double cooldown = 0.0;
  EXPECT_FALSE(scene_change_trigger(last, cooldown, "Cave", false, 0.016));
  // A change while the sound is not live is taken in but never triggers, then or later.
  EXPECT_FALSE(scene_change_trigger(last, cooldown, "Blooms", false, 0.016));
  EXPECT_EQ(last, "Blooms");
  EXPECT_FALSE(scene_change_trigger(last, cooldown, "Blooms", true, 0.016));
  // The cooldown does not run while silent.
  EXPECT_TRUE(scene_change_trigger(last, cooldown, "Maples", true, 0.016));
  EXPECT_FALSE(scene_change_trigger(last, cooldown, "Maples", false, 5.0));
  EXPECT_DOUBLE_EQ(cooldown, 0.8);
}

TEST(Frame, ScreenshotTiming) {
  EXPECT_FALSE(screenshot_due(7.0, 2.0, 5.0));  // strictly after
  EXPECT_TRUE(screenshot_due(7.0001, 2.0, 5.0));
  EXPECT_TRUE(screenshot_due(0.0, 0.0, -1.0));
  EXPECT_FALSE(screenshot_given_up(17.0, 2.0, 5.0));
  EXPECT_TRUE(screenshot_given_up(17.01, 2.0, 5.0));
}

TEST(Window, CentredPositionTable) {
  struct Case {
    platform::Rect monitor;
    platform::Size outer;
    platform::Point expected;
  } cases[] = {
      {{0, 0, 1920, 1080}, {1512, 945}, {204, 67}},       // 135 / 2 truncates to 67
      {{1920, 0, 2560, 1440}, {1514, 975}, {2443, 232}},  // a second monitor to the right
      {{0, 0, 800, 600}, {1512, 945}, {-356, -172}},      // larger than the monitor: -172.5 toward zero
      {{-1280, -200, 1280, 1024}, {1281, 1025}, {-1280, -200}},
  };
  for (const Case& c : cases) {
    platform::Point p = platform::centred_position(c.monitor, c.outer);
    EXPECT_EQ(p, c.expected) << c.monitor.x << "," << c.monitor.y << " " << c.outer.width;
  }
}

TEST(Surface, ScreenshotPixelsAreOpaqueRgba) {
  std::vector<uint8_t> bgra = {10, 20, 30, 0, 1, 2, 3, 128, 200, 100, 50, 255};
  to_opaque_rgba(bgra, true);
  EXPECT_EQ(bgra, (std::vector<uint8_t>{30, 20, 10, 255, 3, 2, 1, 255, 50, 100, 200, 255}));
  std::vector<uint8_t> rgba = {10, 20, 30, 0, 1, 2, 3, 7};
  to_opaque_rgba(rgba, false);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{10, 20, 30, 255, 1, 2, 3, 255}));
}
