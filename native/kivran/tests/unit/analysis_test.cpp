// The audio features: band table, band levels, peak, smoothing, kicks, onsets and the envelope.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio/analysis.h"

namespace {
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
constexpr double FRAME = 1.0 / 60.0;

std::vector<float> silent() { return std::vector<float>(2048, NEG_INF); }
std::vector<float> waveform() { return std::vector<float>(4096, 0.0f); }
// A spectrum whose every bin normalises to `level` (0..1).
std::vector<float> flat(double level) { return std::vector<float>(2048, float(-92.0 + 68.0 * level)); }

void run(Analysis& a, const std::vector<float>& spectrum, int frames, double dt = FRAME) {
  auto wave = waveform();
  for (int i = 0; i < frames; i++) a.update(spectrum, wave, dt);
}
}  // namespace

TEST(Analysis, BandTableSpans30HzTo16kHz) {
  Analysis a = Analysis::create(48000, 4096);
  EXPECT_EQ(a.normalised.size(), 2048u);
  EXPECT_DOUBLE_EQ(a.bands[0].lo, 30.0 / 11.71875);
  EXPECT_NEAR(a.bands[0].hi, 2.6236, 1e-3);
  EXPECT_NEAR(a.bands[255].hi * 11.71875, 16000.0, 1e-6);
  for (size_t k = 0; k < 256; k++) {
    EXPECT_EQ(a.bands[k].hi - a.bands[k].lo < 1.0, k <= 112) << k;
    if (k > 0) {
      EXPECT_DOUBLE_EQ(a.bands[k].lo, a.bands[k - 1].hi);
    }
  }
  EXPECT_NEAR(a.bands[a.bass_end].lo * 11.71875, 159.0, 1.0);
  EXPECT_NEAR(a.bands[a.mid_end].lo * 11.71875, 2481.0, 1.0);
}

TEST(Analysis, SilentFramesRestAtIdleValues) {
  Analysis a = Analysis::create(48000, 4096);
  run(a, silent(), 600);
  for (float n : a.normalised) ASSERT_EQ(n, 0.0f);
  for (size_t k = 0; k < 256; k++) {
    ASSERT_EQ(a.raw[k], 0.0f);
    ASSERT_EQ(a.smooth[k], 0.0f);
    ASSERT_EQ(a.spectrum_bytes[k], 0);
  }
  EXPECT_EQ(a.peak, 0.0);
  EXPECT_EQ(a.bass, 0.0);
  EXPECT_EQ(a.mid, 0.0);
  EXPECT_EQ(a.treble, 0.0);
  EXPECT_EQ(a.onset, 0.0);
  EXPECT_EQ(a.kick_count, 0u);
  EXPECT_NEAR(a.envelope, 0.15 * 0.15 * (3.0 - 0.3), 1e-12);
  EXPECT_NEAR(a.envelope, 0.06075, 1e-12);
}

TEST(Analysis, BandLevelCases) {
  std::vector<float> n = {0.1f, 0.2f, 0.3f, 0.9f, std::nanf(""), 0.4f};
  struct Case {
    double hi, lo, want;
  } cases[] = {
      {4.0, 1.0, 0.9},     // bins 1, 2, 3
      {6.0, 4.0, 0.4},     // NaN skipped
      {9.5, 4.2, 0.4},     // range cut at the end of the list
      {20.0, 10.0, 0.0},   // empty range
      {2.0, -3.0, 0.2},    // never below bin 0
      {2.75, 2.25, 0.3 + (0.9 - 0.3) * 0.0},  // centre 2.5: exactly bin 2
      {3.25, 2.75, 0.3 + (0.9 - 0.3) * 0.5},  // centre at the bin boundary: halfway
      {0.2, 0.1, 0.1},     // centre below bin 0 reads bin 0
      {5.9, 5.8, 0.4},     // at the last bin, the neighbour is itself
  };
  for (const auto& c : cases) EXPECT_NEAR(band_level(n, c.hi, c.lo), c.want, 1e-6) << c.hi << " " << c.lo;
  EXPECT_EQ(band_level({}, 3.0, 1.0), 0.0);
}

TEST(Analysis, LowestBandReadsBetweenBinsTwoAndThree) {
  Analysis a = Analysis::create(48000, 4096);
  std::vector<float> spectrum(2048, NEG_INF);
  spectrum[2] = float(-92.0 + 68.0 * 0.1);
  spectrum[3] = float(-92.0 + 68.0 * 0.3);
  a.update(spectrum, waveform(), FRAME);
  double p = (a.bands[0].hi + a.bands[0].lo) / 2.0 - 0.5;  // about 2.09
  EXPECT_GT(p, 2.0);
  EXPECT_LT(p, 2.2);
  double level = 0.1 + (0.3 - 0.1) * (p - 2.0);
  // Every band is below the peak floor, so the levels are divided by 0.35.
  EXPECT_LT(a.peak, 0.35);
  EXPECT_NEAR(a.raw[0], level / 0.35, 1e-5);
}

TEST(Analysis, DtIsCappedAtFiftyMilliseconds) {
  Analysis capped = Analysis::create(48000, 4096);
  Analysis longer = Analysis::create(48000, 4096);
  const std::vector<float> frames[] = {silent(), flat(0.8), flat(0.3), silent(), flat(0.9)};
  for (const auto& f : frames) {
    capped.update(f, waveform(), 0.05);
    longer.update(f, waveform(), 2.0);
  }
  EXPECT_EQ(capped.smooth, longer.smooth);
  EXPECT_EQ(capped.spectrum_bytes, longer.spectrum_bytes);
  EXPECT_EQ(capped.bass, longer.bass);
  EXPECT_EQ(capped.envelope, longer.envelope);
  EXPECT_EQ(capped.onset, longer.onset);
  EXPECT_EQ(capped.peak, longer.peak);
  EXPECT_EQ(capped.kick_count, longer.kick_count);
  EXPECT_EQ(capped.since_kick, longer.since_kick);
  EXPECT_EQ(capped.flux_variance, longer.flux_variance);
  EXPECT_NE(capped.bass, 0.0);
}

TEST(Analysis, PeakNormalisesThenHalvesAndStopsAtTheFloor) {
  Analysis a = Analysis::create(48000, 4096);
  run(a, silent(), 10);
  std::vector<float> spectrum(2048, NEG_INF);
  spectrum[500] = float(-92.0 + 68.0 * 0.9);
  a.update(spectrum, waveform(), FRAME);
  EXPECT_NEAR(a.peak, 0.9, 1e-6);
  size_t loudest = 0;
  for (size_t k = 0; k < 256; k++)
    if (a.raw[k] > a.raw[loudest]) loudest = k;
  EXPECT_FLOAT_EQ(a.raw[loudest], 1.0f);
  double before = a.peak;
  run(a, silent(), 480);  // 8 s
  EXPECT_NEAR(a.peak, before / 2.0, 1e-9);

  // A quiet frame below the floor normalises by 0.35, not by its own maximum.
  Analysis q = Analysis::create(48000, 4096);
  q.update(flat(0.1), waveform(), FRAME);
  EXPECT_NEAR(q.peak, 0.1, 1e-6);
  EXPECT_NEAR(q.raw[200], 0.1 / 0.35, 1e-5);
}

TEST(Analysis, KickNeedsTheBassFluxThreshold) {
  // From rest the statistics are zero: the bass flux must exceed 0.01. Below the peak floor,
  // a flat level L gives a bass flux of L / 0.35.
  struct Case {
    double level;
    uint32_t kicks;
  } cases[] = {{0.0030, 0}, {0.0040, 1}, {0.5, 1}};
  for (const auto& c : cases) {
    Analysis a = Analysis::create(48000, 4096);
    a.update(flat(c.level), waveform(), FRAME);
    EXPECT_EQ(a.kick_count, c.kicks) << c.level;
    if (c.kicks) {
      // The kick also fires an onset, which then decays for this frame.
      EXPECT_NEAR(a.onset, std::exp2(-FRAME / 0.14), 1e-12);
    }
  }
}

TEST(Analysis, KicksAreAtLeastTwoTenthsApart) {
  struct Case {
    int quiet_frames;
    uint32_t kicks;
  } cases[] = {{10, 1}, {12, 2}, {30, 2}};
  for (const auto& c : cases) {
    Analysis a = Analysis::create(48000, 4096);
    run(a, flat(1.0), 1);
    ASSERT_EQ(a.kick_count, 1u);
    run(a, silent(), c.quiet_frames);
    run(a, flat(1.0), 1);
    // 11 frames after the kick: 0.183 s; 13 frames: 0.217 s.
    EXPECT_EQ(a.kick_count, c.kicks) << c.quiet_frames;
  }
}

TEST(Analysis, ShortSpectrumUpdatesOnlyItsBins) {
  Analysis a = Analysis::create(48000, 4096);
  a.update(flat(0.5), waveform(), FRAME);
  std::vector<float> shorter(10, NEG_INF);
  a.update(shorter, waveform(), FRAME);
  for (size_t i = 0; i < 10; i++) EXPECT_EQ(a.normalised[i], 0.0f);
  for (size_t i = 10; i < 2048; i++) ASSERT_NEAR(a.normalised[i], 0.5f, 1e-6) << i;
  a.update({}, waveform(), FRAME);
  EXPECT_NEAR(a.normalised[2047], 0.5f, 1e-6);
}

TEST(Analysis, LoudFramesRaiseTheOutputsAndTheBytes) {
  Analysis a = Analysis::create(48000, 4096);
  run(a, flat(0.8), 120);
  EXPECT_EQ(a.spectrum_bytes[100], 255);
  EXPECT_NEAR(a.bass, 1.0, 1e-6);
  EXPECT_NEAR(a.mid, 1.0, 1e-6);
  EXPECT_NEAR(a.treble, 1.0, 1e-6);
  // Steady energy: the baseline catches up, so the envelope falls back toward the offset.
  run(a, flat(0.8), 3000);
  EXPECT_NEAR(a.envelope, 0.06075, 1e-3);
}
