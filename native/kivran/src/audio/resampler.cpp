// Windowed-sinc resampling of the looping track.
#include "audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

Resampler::Resampler(double source_rate, double output_rate) {
  const double pi = std::numbers::pi;
  // The sinc cutoff is 0.95 π times the rate ratio, capped at 1, so it falls when downsampling.
  // For example, 44100 to 22050 gives 0.475 π.
  double c = 0.95 * pi * std::min(output_rate / source_rate, 1.0);
  std::array<double, RESAMPLER_TAPS> row;
  // The row index runs to RESAMPLER_PHASES inclusive, making 257 rows, so look_ahead can blend row
  // p with row p + 1 for p up to 255.
  for (size_t p = 0; p <= RESAMPLER_PHASES; p++) {
    double sum = 0.0;
    for (size_t j = 0; j < RESAMPLER_TAPS; j++) {
      // x is tap j's distance from the centre tap 15, shifted by the phase p / 256. Tap j
      // therefore reads source frame index - 15 + j.
      double x = double(j) - 15.0 - double(p) / 256.0;
      double s = x == 0.0 ? 1.0 : std::sin(c * x) / (c * x);
      // A Blackman-shaped window over x / 16; the clamp keeps small negative values out of the
      // edges.
      double w = 0.42 + 0.5 * std::cos(pi * x / 16.0) + 0.08 * std::cos(2.0 * pi * x / 16.0);
      if (w < 0.0) w = 0.0;
      row[j] = w * s;
      sum += row[j];
    }
    // Each row is normalized to sum to 1, so a constant signal passes at unit gain.
    for (size_t j = 0; j < RESAMPLER_TAPS; j++) taps[p * RESAMPLER_TAPS + j] = float(row[j] / sum);
  }
  // step is source frames per output frame. For example, 44100 to 48000 gives 0.91875.
  step = source_rate / output_rate;
}

namespace {
// floor(x) for 0 <= x < 2^53, by truncation (no library call on processors without a rounding
// instruction).
inline double floor_non_negative(double x) { return double(uint64_t(x)); }

// (a + b) mod m for a < m, without a division when b < m too.
inline size_t add_mod(size_t a, size_t b, size_t m) {
  // Only this path divides: it covers a step of a whole loop or more.
  if (b >= m) return (a + b % m) % m;
  size_t sum = a + b;
  return sum >= m ? sum - m : sum;
}

// Where the read position goes after one output frame.
void advance(size_t& index, double& fraction, double step, size_t frames) {
  // For example, fraction 0.9 and step 0.91875 give q = 1.81875, n = 1 and fraction 0.81875, so
  // index moves one frame, wrapping at `frames`.
  double q = fraction + step;
  double n = floor_non_negative(q);
  fraction = q - n;
  index = add_mod(index, size_t(n), frames);
}
}  // namespace

void Resampler::look_ahead(const Track& track) {
  typedef float Pair __attribute__((vector_size(8)));  // left and right, one lane each
  const size_t frames = track.frames;
  const float* s = track.samples.data();
  size_t at = index;
  double frac = fraction;
  float tap[AHEAD][RESAMPLER_TAPS];
  size_t first[AHEAD];
  bool contiguous = true;
  for (size_t j = 0; j < AHEAD; j++) {
    // g is the position in 256ths, p its whole part capped at 255, and t the remainder. For
    // example, frac 0.5 gives p = 128 and t = 0.
    double g = 256.0 * frac;
    size_t p = std::min(size_t(floor_non_negative(g)), RESAMPLER_PHASES - 1);
    float t = float(g - double(p));
    const float* a = taps.data() + p * RESAMPLER_TAPS;
    const float* b = a + RESAMPLER_TAPS;
    // Blends rows p and p + 1 linearly by t.
    for (size_t i = 0; i < RESAMPLER_TAPS; i++) tap[j][i] = a[i] + (b[i] - a[i]) * t;
    // The 32 source frames at - 15 .. at + 16, wrapped around the loop.
    first[j] = add_mod(at, frames - 15 % frames, frames);
    // The fast path is taken only if all four 32-frame windows fit without wrapping past the
    // loop's end.
    contiguous = contiguous && first[j] + RESAMPLER_TAPS <= frames;
    // Only local copies of the position advance here; index and fraction move in next.
    advance(at, frac, step, frames);
  }
  // Samples are interleaved, so each 8-byte load of a Pair takes one frame's left and right
  // together.
  if (contiguous) {
    static_assert(AHEAD == 4);
    const float* f0 = s + 2 * first[0];
    const float* f1 = s + 2 * first[1];
    const float* f2 = s + 2 * first[2];
    const float* f3 = s + 2 * first[3];
    Pair sum0 = {0.0f, 0.0f}, sum1 = sum0, sum2 = sum0, sum3 = sum0;
    for (size_t i = 0; i < RESAMPLER_TAPS; i++) {
      Pair x0, x1, x2, x3;
      std::memcpy(&x0, f0 + 2 * i, sizeof x0);
      std::memcpy(&x1, f1 + 2 * i, sizeof x1);
      std::memcpy(&x2, f2 + 2 * i, sizeof x2);
      std::memcpy(&x3, f3 + 2 * i, sizeof x3);
      sum0 += tap[0][i] * x0;
      sum1 += tap[1][i] * x1;
      sum2 += tap[2][i] * x2;
      sum3 += tap[3][i] * x3;
    }
    const Pair sums[AHEAD] = {sum0, sum1, sum2, sum3};
    for (size_t j = 0; j < AHEAD; j++) {
      ahead_frames[2 * j] = sums[j][0];
      ahead_frames[2 * j + 1] = sums[j][1];
    }
  } else {
    // Near the loop seam: each source index wraps on its own.
    for (size_t j = 0; j < AHEAD; j++) {
      float left = 0.0f, right = 0.0f;
      size_t k = first[j];
      for (size_t i = 0; i < RESAMPLER_TAPS; i++) {
        left += tap[j][i] * s[2 * k];
        right += tap[j][i] * s[2 * k + 1];
        // Steps to the next source frame, going back to 0 at the end of the loop.
        k = k + 1 == frames ? 0 : k + 1;
      }
      ahead_frames[2 * j] = left;
      ahead_frames[2 * j + 1] = right;
    }
  }
  // Marks four frames held and none yet handed out, for this track.
  ahead_count = AHEAD;
  ahead_used = 0;
  ahead_track = &track;
}

std::pair<float, float> Resampler::next(const Track& track) {
  size_t frames = track.frames;
  // An empty track yields silence and leaves the position unchanged.
  if (frames == 0) return {0.0f, 0.0f};
  float left, right;
  // With equal rates, the fraction stays 0 and each frame is copied unfiltered.
  if (step == 1.0) {
    const float* s = track.samples.data();
    left = s[2 * index];
    right = s[2 * index + 1];
  } else {
    // The held frames are refilled when they are used up, or when the track or read position no
    // longer matches what they were computed for.
    if (ahead_used == ahead_count || ahead_track != &track || ahead_index != index || ahead_fraction != fraction)
      look_ahead(track);
    left = ahead_frames[2 * ahead_used];
    right = ahead_frames[2 * ahead_used + 1];
    ahead_used++;
  }
  advance(index, fraction, step, frames);
  // Records the position the next held frame belongs to, so the check above passes while the held
  // frames stay in step.
  ahead_index = index;
  ahead_fraction = fraction;
  return {left, right};
}
