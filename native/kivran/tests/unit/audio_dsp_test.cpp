// Envelopes, biquad filters and smoothed control values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/biquad.h"
#include "audio/envelope.h"
#include "audio/smoothed.h"

namespace {
using C = EnvelopeCurve;

// With no breakpoints, value_at returns the initial value at every time, from zero to far past any
// plausible end.
TEST(Envelope, EmptyReturnsInitialAlways) {
  Envelope e = Envelope::create(0.7, {});
  for (double t : {0.0, 1.0, 100.0}) EXPECT_EQ(e.value_at(t), 0.7);
}

TEST(Envelope, InitialBeforeFirstBreakpointAndLastTargetAfter) {
  // Before the first breakpoint the initial 5.0 holds. The step lands on 2.0 at t = 1. The linear
  // segment runs from 2.0 at t = 1 to 4.0 at t = 2, so t = 1.5 gives 3.0. After the last
  // breakpoint its target holds.
  Envelope e = Envelope::create(5.0, {{C::Step, 1.0, 2.0}, {C::Linear, 2.0, 4.0}});
  EXPECT_EQ(e.value_at(0.5), 5.0);
  EXPECT_EQ(e.value_at(1.0), 2.0);
  EXPECT_DOUBLE_EQ(e.value_at(1.5), 3.0);
  EXPECT_EQ(e.value_at(2.0), 4.0);
  EXPECT_EQ(e.value_at(9.0), 4.0);
}

TEST(Envelope, StepJumpsExactlyAtItsTime) {
  // A step keeps the previous value right up to its own time: 4.999 still reads 0, and 5.0 reads
  // the new value.
  Envelope e = Envelope::create(0.0, {{C::Step, 0.0, 0.0}, {C::Step, 5.0, 3200.0}});
  EXPECT_EQ(e.value_at(4.999), 0.0);
  EXPECT_EQ(e.value_at(5.0), 3200.0);
}

TEST(Envelope, ExponentialGlidesGeometrically) {
  Envelope e = Envelope::create(1.0, {{C::Step, 0.0, 0.25}, {C::Exponential, 0.6, 0.0001}});
  // The glide from 0.25 to 0.0001 over 0.6 s has ratio 0.0001 / 0.25 = 0.0004, so the value is
  // 0.25 * 0.0004^(t / 0.6). At t = 0.3 that is 0.25 * 0.02 = 0.005. The endpoint is checked
  // exactly rather than near.
  for (double x : {0.0, 0.1, 0.3, 0.59}) EXPECT_NEAR(e.value_at(x), 0.25 * std::pow(0.0004, x / 0.6), 1e-15) << x;
  EXPECT_EQ(e.value_at(0.6), 0.0001);
}

TEST(Envelope, ExponentialFromZeroOrAcrossSignHoldsUntilBreakpoint) {
  // A geometric glide needs both ends nonzero and of one sign. From 0, or from -1 to 2, the value
  // holds flat and jumps only at the breakpoint time.
  Envelope from_zero = Envelope::create(1.0, {{C::Step, 0.0, 0.0}, {C::Exponential, 1.0, 0.5}});
  EXPECT_EQ(from_zero.value_at(0.5), 0.0);
  EXPECT_EQ(from_zero.value_at(1.0), 0.5);
  Envelope across = Envelope::create(1.0, {{C::Step, 0.0, -1.0}, {C::Exponential, 1.0, 2.0}});
  EXPECT_EQ(across.value_at(0.99), -1.0);
  EXPECT_EQ(across.value_at(1.0), 2.0);
}

// The steady-state gain of a biquad at frequency f, measured on a long sine.
double measured_gain(Biquad b, double f, double rate) {
  // Only samples after 24000 count, so the filter's start-up transient is excluded. The peak of
  // the output for a unit-amplitude sine is then the gain.
  double peak = 0.0;
  for (int i = 0; i < 48000; i++) {
    double y = b.process(0, std::sin(2.0 * std::numbers::pi * f * i / rate));
    if (i > 24000) peak = std::max(peak, std::fabs(y));
  }
  return peak;
}

TEST(Biquad, CutoffEdgesPassOrSilence) {
  struct Case {
    BiquadMode mode;
    double frequency;
    bool passes;
  } cases[] = {
      {BiquadMode::LowPass, 24000.0, true},  {BiquadMode::LowPass, 30000.0, true},
      {BiquadMode::LowPass, 0.0, false},     {BiquadMode::BandPass, 0.0, false},
      {BiquadMode::BandPass, 24000.0, false}, {BiquadMode::BandPass, 50000.0, false},
  };
  for (const Case& c : cases) {
    // Q is 1.4 at 48 kHz, where Nyquist is 24000. A low-pass at or above Nyquist returns each
    // input unchanged, and one at 0 Hz returns zero. A band-pass at 0 Hz, at Nyquist or above it
    // returns zero.
    Biquad b = Biquad::create(c.mode, c.frequency, 1.4, 48000.0);
    for (double x : {0.3, -0.7, 1.0, 0.0, 0.25}) EXPECT_EQ(b.process(0, x), c.passes ? x : 0.0) << c.frequency;
  }
}

TEST(Biquad, LowPassResonanceInDecibels) {
  // Each pair gives a resonance in decibels and the 2Q it must map to. The check rebuilds the
  // normalised a2 = (1 - alpha) / (1 + alpha), with alpha = sin(w) / 2Q and w = pi * 1000 / 24000.
  for (auto [db, two_q] : {std::pair{0.9, 2.218349630524802}, {1.0, 2.2440369086039267}, {6.0, 3.990524629937759}}) {
    Biquad b = Biquad::create(BiquadMode::LowPass, 1000.0, db, 48000.0);
    double w = std::numbers::pi * 1000.0 / 24000.0;
    double alpha = std::sin(w) / two_q;
    EXPECT_NEAR(b.a2, (1.0 - alpha) / (1.0 + alpha), 1e-15) << db;
  }
}

TEST(Biquad, BandPassHasUnitGainAtItsCentre) {
  Biquad b = Biquad::create(BiquadMode::BandPass, 300.0, 1.4, 48000.0);
  // The band-pass numerator has b1 = 0 and b2 = -b0. The measured gain is 1 at the 300 Hz centre,
  // and below 0.5 at a third of it and at four times it.
  EXPECT_EQ(b.b1, 0.0);
  EXPECT_EQ(b.b2, -b.b0);
  EXPECT_NEAR(measured_gain(b, 300.0, 48000.0), 1.0, 1e-3);
  EXPECT_LT(measured_gain(b, 100.0, 48000.0), 0.5);
  EXPECT_LT(measured_gain(b, 1200.0, 48000.0), 0.5);
}

TEST(Biquad, SameFrequencyKeepsCoefficientsNewOneKeepsState) {
  Biquad b = Biquad::create(BiquadMode::LowPass, 1000.0, 1.0, 48000.0);
  b.process(0, 1.0);
  b.process(0, 0.5);
  Biquad before = b;
  // Overwriting b0 shows whether set_frequency recomputed. The same frequency leaves b0 alone. A
  // new one recomputes the coefficients and stores the frequency, but keeps the per-channel
  // history, so filtering goes on without a reset.
  b.b0 = 42.0;  // a cache hit must not recompute
  b.set_frequency(1000.0);
  EXPECT_EQ(b.b0, 42.0);
  b.set_frequency(2000.0);
  EXPECT_NE(b.b0, 42.0);
  EXPECT_NE(b.a1, before.a1);
  EXPECT_EQ(b.frequency, 2000.0);
  EXPECT_EQ(b.state[0].x1, before.state[0].x1);
  EXPECT_EQ(b.state[0].y2, before.state[0].y2);
}

TEST(Biquad, TinyOutputsFlushToZeroPerChannel) {
  Biquad b = Biquad::create(BiquadMode::LowPass, 1000.0, 1.0, 48000.0);
  // On channel 1 an output of 1e-27 comes back as zero and y1 is stored as zero, while x1 keeps
  // the raw input. Channel 0 stays untouched, showing that state is per channel.
  EXPECT_EQ(b.process(1, 1e-27), 0.0);
  EXPECT_EQ(b.state[1].y1, 0.0);
  EXPECT_EQ(b.state[1].x1, 1e-27);
  EXPECT_EQ(b.state[0].x1, 0.0);
  double y = 1.0;
  // The loop stops at the first exact-zero output, or after 200000 samples if none comes.
  for (int i = 0; i < 200000 && y != 0.0; i++) y = b.process(0, i == 0 ? 1.0 : 0.0);
  EXPECT_EQ(y, 0.0);  // a decaying impulse reaches exact zero, never a denormal tail
}

TEST(Smoothed, CoefficientAtFortyEightKilohertz) {
  // The coefficient is 1 - exp(-1 / (time * rate)) stored as float: 0.08 * 48000 = 3840 and 0.12 *
  // 48000 = 5760.
  EXPECT_EQ(Smoothed::create(0.08, 48000.0, 0.0).coefficient, float(1.0 - std::exp(-1.0 / 3840.0)));
  EXPECT_EQ(Smoothed::create(0.12, 48000.0, 0.0).coefficient, float(1.0 - std::exp(-1.0 / 5760.0)));
}

TEST(Smoothed, FreshValueIsExactAndSettled) {
  Smoothed s = Smoothed::create(0.08, 48000.0, 0.9);
  // With no target change, the initial value comes back bit-exact on every sample, with or without
  // ticks.
  for (int i = 0; i < 300; i++) EXPECT_EQ(s.next(i / 48000.0, i % 128 == 0), 0.9f);
}

TEST(Smoothed, SampleUsesValueBeforeItsStepAndCatchesUp) {
  Smoothed s = Smoothed::create(0.08, 48000.0, 0.0);
  // The target is stamped at time 0.
  s.set_target(1.0, 0.0);
  EXPECT_EQ(s.value, 0.0f);  // only `next` moves it
  EXPECT_EQ(s.next(0.0, false), 0.0f);
  EXPECT_EQ(s.value, s.coefficient);
  // A target stamped in the past is caught up at once.
  Smoothed late = Smoothed::create(0.08, 48000.0, 0.0);
  late.set_target(1.0, 0.0);
  // The target is stamped at 0 but first sampled at 0.08, one time constant later. The 3840 missed
  // steps are applied at once, giving 1 - e^-1, about 0.632.
  float v = late.next(0.08, false);
  EXPECT_NEAR(v, 1.0 - std::exp(-1.0), 1e-6);
}

TEST(Smoothed, ReachesSixtyThreePercentInOneTimeConstant) {
  Smoothed s = Smoothed::create(0.08, 48000.0, 0.0);
  s.set_target(0.22, 0.0);
  float v = 0.0f;
  // Calls 0 through 3840 each return the value before their step, so v holds the value after 3840
  // steps, one time constant.
  for (int i = 0; i <= 3840; i++) v = s.next(i / 48000.0, i % 128 == 0);
  EXPECT_NEAR(v / 0.22, 1.0 - std::exp(-1.0), 1e-3);
}

TEST(Smoothed, SettlesOnlyAtNewTargetsAndTicks) {
  const double rate = 48000.0;
  // A time constant of 0.001 s is 48 frames, so ten are 480.
  Smoothed s = Smoothed::create(0.001, rate, 0.0);
  s.set_target(1.0, 0.0);
  // Walk one sample at a time, with ticks every 128 frames; record where it settles.
  int settled_at = -1;
  // The settle test runs only on ticks. Once settled, the output must equal the target exactly.
  for (int i = 0; i < 20000; i++) {
    bool tick = i % 128 == 0;
    float out = s.next(i / rate, tick);
    if (s.settled && settled_at < 0) settled_at = i;
    if (settled_at >= 0) {
      EXPECT_EQ(out, 1.0f);
    }
  }
  EXPECT_EQ(settled_at, 512);  // the first tick more than ten time constants (480 frames) in
  // Until the test found it close, the value kept stepping by the coefficient.
  Smoothed t = Smoothed::create(0.001, rate, 0.0);
  t.set_target(1.0, 0.0);
  for (int i = 0; i < settled_at; i++) {
    float before = t.value;
    t.next(i / rate, i % 128 == 0);
    if (i > 0) {
      // Before settling, each step is value += (target - value) * coefficient in float.
      EXPECT_EQ(t.value, (1.0f - before) * t.coefficient + before) << i;
    }
  }
}

TEST(Smoothed, ZeroTargetSettlesOnTinyValueOrTimeout) {
  // Tiny value: settles at the first test where |value| < 1e-20.
  Smoothed s = Smoothed::create(0.08, 48000.0, 1e-21);
  s.set_target(0.0, 0.0);
  // This call has no tick, so the tiny-value test does not wait for one, and the value snaps to 0.
  s.next(0.0, false);
  EXPECT_TRUE(s.settled);
  EXPECT_EQ(s.value, 0.0f);
  // Large value: not settled until more than ten time constants have passed, at a tick.
  Smoothed big = Smoothed::create(0.08, 48000.0, 1.0);
  big.set_target(0.0, 0.0);
  // Ten time constants of 0.08 s is 0.8 s. At 0.79 that has not passed. At 0.81 it has, but there
  // is no tick. The tick at 0.82 settles it and snaps the value to the zero target.
  big.next(0.0, true);
  EXPECT_FALSE(big.settled);
  big.next(0.79, true);
  EXPECT_FALSE(big.settled);
  big.next(0.81, false);  // past ten time constants, but no tick: not tested
  EXPECT_FALSE(big.settled);
  big.next(0.82, true);
  EXPECT_TRUE(big.settled);
  EXPECT_EQ(big.value, 0.0f);
}

TEST(Smoothed, TargetsThatAreNotFiniteAreIgnored) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    double target, time;
  } cases[] = {{nan, 0.01}, {inf, 0.01}, {-inf, 0.01}, {1e300, 0.01}, {-1e39, 0.01}, {0.5, nan}, {0.5, inf}};
  for (const Case& c : cases) {
    Smoothed s = Smoothed::create(0.08, 48000.0, 0.0);
    s.set_target(0.25, 0.0);
    s.next(0.0, true);
    const Smoothed before = s;
    // Each rejected call leaves target, target_time and the new_target flag as they were.
    s.set_target(c.target, c.time);
    EXPECT_EQ(s.target, 0.25f) << c.target << " at " << c.time;
    EXPECT_EQ(s.target_time, 0.0) << c.target << " at " << c.time;
    EXPECT_EQ(s.new_target, before.new_target) << c.target << " at " << c.time;
    // The glide goes on toward the old target and stays finite.
    float v = 0.0f;
    // Ticks come every 64 frames here. One second is 12.5 time constants, so the glide ends within
    // 1e-4 of 0.25.
    for (int i = 1; i <= 48000; i++) v = s.next(double(i) / 48000.0, i % 64 == 0);
    EXPECT_TRUE(std::isfinite(v)) << c.target << " at " << c.time;
    EXPECT_NEAR(v, 0.25f, 1e-4f) << c.target << " at " << c.time;
  }
}
}  // namespace
