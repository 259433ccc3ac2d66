// The crossing layer: noise, voices, echo, whoosh and pruning.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/crossing.h"

namespace {
constexpr double RATE = 48000.0;

TEST(NoiseGenerator, SeedingRecipeAndUniformRange) {
  // The recipe for clock 0 and counter 0: one SplitMix64 step from the golden-ratio constant.
  NoiseGenerator g = NoiseGenerator::from_seed(0, 0);
  EXPECT_EQ(g.state, 0xE220A8397B1DCDAFULL | 1);
  EXPECT_NE(NoiseGenerator::from_seed(5, 0).state, NoiseGenerator::from_seed(5, 1).state);
  double lo = 1, hi = 0;
  for (int i = 0; i < 100000; i++) {
    double u = g.next_uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    lo = std::min(lo, u), hi = std::max(hi, u);
  }
  EXPECT_LT(lo, 0.001);
  EXPECT_GT(hi, 0.999);
}

TEST(NoiseGenerator, XorshiftStep) {
  NoiseGenerator g{1};
  uint64_t s = 1;
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  EXPECT_EQ(g.next_uniform(), double((s * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53);
  EXPECT_EQ(g.state, s);
}

TEST(NoiseImpulse, CubicDecayLeftThenRight) {
  NoiseGenerator a = NoiseGenerator::from_seed(9, 9), b = a;
  auto [l, r] = noise_impulse(0.001, RATE, a);
  ASSERT_EQ(l.size(), 48u);
  ASSERT_EQ(r.size(), 48u);
  for (size_t i = 0; i < 48; i++) {
    double fade = 1.0 - double(i) / 48.0;
    EXPECT_EQ(l[i], float(fade * fade * fade * (2.0 * b.next_uniform() - 1.0)));
  }
  for (size_t i = 0; i < 48; i++) {
    double fade = 1.0 - double(i) / 48.0;
    EXPECT_EQ(r[i], float(fade * fade * fade * (2.0 * b.next_uniform() - 1.0)));
  }
}

// Renders `frames` samples from frame `from` with ticks every 128 frames.
std::vector<std::pair<double, double>> run(Crossing& x, uint64_t from, uint64_t frames) {
  std::vector<std::pair<double, double>> out;
  for (uint64_t f = from; f < from + frames; f++) out.push_back(x.render(double(f) / RATE, f % 128 == 0));
  return out;
}

TEST(Crossing, SizesAtFortyEightKilohertz) {
  Crossing x = Crossing::create(RATE);
  EXPECT_EQ(x.noise.size(), 96000u);
  EXPECT_EQ(x.delay.size(), 18002u);
  EXPECT_EQ(x.echo_delay, 18000.0);
  EXPECT_EQ(x.voices.capacity(), 4u);
  EXPECT_EQ(x.reverb.levels[1].partitions, 82u);
}

TEST(Crossing, SilentAtStart) {
  Crossing x = Crossing::create(RATE);
  for (auto [l, r] : run(x, 0, 20000)) {
    ASSERT_EQ(l, 0.0);
    ASSERT_EQ(r, 0.0);
  }
}

TEST(Crossing, TwoCrossingsHaveDifferentNoise) {
  Crossing a = Crossing::create(RATE), b = Crossing::create(RATE);
  EXPECT_NE(a.noise, b.noise);
}

TEST(Crossing, PastTriggerStartsNowFutureWaits) {
  Crossing x = Crossing::create(RATE);
  x.apply(AudioCommand::trigger(0.1), 0.5);
  ASSERT_EQ(x.voices.size(), 1u);
  EXPECT_EQ(x.voices[0].start, 0.5);
  EXPECT_EQ(x.voices[0].cluster_end, 1.5);
  EXPECT_EQ(x.voices[0].sine_end, 0.5 + 0.65);
  x.apply(AudioCommand::trigger(2.0), 0.5);
  EXPECT_EQ(x.voices[1].start, 2.0);
  x.apply(AudioCommand::trigger(std::nan("")), 0.7);
  EXPECT_EQ(x.voices[2].start, 0.7);
}

TEST(Crossing, FifthTriggerIgnored) {
  Crossing x = Crossing::create(RATE);
  for (int i = 0; i < 5; i++) x.apply(AudioCommand::trigger(0.2 * i), 0.0);
  ASSERT_EQ(x.voices.size(), 4u);
  EXPECT_EQ(x.voices[3].start, 0.2 * 3);
  EXPECT_EQ(x.voices.capacity(), 4u);
}

TEST(Crossing, VoiceWaitsStartsFromZeroAndIsPrunedAtTick) {
  Crossing x = Crossing::create(RATE);
  const uint64_t start = 4800;  // 0.1 s
  x.apply(AudioCommand::trigger(double(start) / RATE), 0.0);
  auto before = run(x, 0, start);
  for (auto [l, r] : before) ASSERT_EQ(l, 0.0);
  // The start sample: sub = sin 0, cluster amplitude 0.
  auto first = x.render(double(start) / RATE, start % 128 == 0);
  EXPECT_EQ(first.first, 0.0);
  EXPECT_EQ(x.voices[0].sine_phase, 110.0 / RATE);
  auto after = run(x, start + 1, 4800);
  double energy = 0.0;
  for (auto [l, r] : after) energy += l * l;
  EXPECT_GT(energy, 1.0);
  // Gone at the first tick at or after start + 1.0 s (frame 52800 is a tick).
  run(x, start + 4801, 52800 - (start + 4801));
  EXPECT_EQ(x.voices.size(), 1u);
  x.render(52800 / RATE, true);
  EXPECT_EQ(x.voices.size(), 0u);
}

TEST(Crossing, EchoReturnsEveryThreeEighthsOfASecond) {
  // An impulse placed in the echo line is read back once the write position is 18000 samples
  // past it, through the 1800 Hz low-pass, at cos and sin of 3 pi / 8 on the two sides, and
  // comes back again every 18000 samples at 0.55 of the previous echo.
  Crossing x = Crossing::create(RATE);
  std::vector<float> silent(1, 0.0f);
  x.reverb = Convolver::create(silent, silent, RATE);  // keep the dry echo alone
  x.delay[100] = 1.0f;                                // read when write_index is 98
  Biquad reference = Biquad::create(BiquadMode::LowPass, 1800.0, 1.0, RATE);
  double sums[3] = {0, 0, 0};
  for (uint64_t f = 0; f < 3 * 18000 + 98; f++) {
    auto [l, r] = x.render(double(f) / RATE, f % 128 == 0);
    if (f < 18000) {
      double e = reference.process(0, f == 98 ? 1.0 : 0.0);
      ASSERT_EQ(l, 0.38268343236508984 * e) << f;
      ASSERT_EQ(r, 0.9238795325112867 * e) << f;
    }
    size_t window = (f - 98) / 18000;
    if (f >= 98 && window < 3) sums[window] += l / 0.38268343236508984;
  }
  EXPECT_NEAR(sums[0], 1.0, 1e-3);  // the low-pass has unit gain at 0 Hz
  EXPECT_NEAR(sums[1], 0.55, 1e-3);
  EXPECT_NEAR(sums[2], 0.55 * 0.55, 1e-3);
}

TEST(Crossing, WhooshSilentAtZeroGainThenRises) {
  Crossing x = Crossing::create(RATE);
  x.apply(AudioCommand::whoosh(300.0, 0.0, 0.0), 0.0);
  for (auto [l, r] : run(x, 0, 4800)) ASSERT_EQ(l, 0.0);
  x.apply(AudioCommand::whoosh(300.0, 0.22, 0.1), 0.1);
  run(x, 4800, 3840);
  EXPECT_NEAR(x.whoosh_gain.value / 0.22, 1.0 - std::exp(-1.0), 2e-3);
  double energy = 0.0;
  for (auto [l, r] : run(x, 8640, 4800)) energy += l * l;
  EXPECT_GT(energy, 0.1);
  EXPECT_TRUE(x.voices.empty());  // a whoosh never starts a voice
}
}  // namespace
