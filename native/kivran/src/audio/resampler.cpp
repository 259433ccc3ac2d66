// Windowed-sinc resampling of the looping track.
#include "audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Resampler::Resampler(double source_rate, double output_rate) {
  const double pi = std::numbers::pi;
  double c = 0.95 * pi * std::min(output_rate / source_rate, 1.0);
  std::array<double, RESAMPLER_TAPS> row;
  for (size_t p = 0; p <= RESAMPLER_PHASES; p++) {
    double sum = 0.0;
    for (size_t j = 0; j < RESAMPLER_TAPS; j++) {
      double x = double(j) - 15.0 - double(p) / 256.0;
      double s = x == 0.0 ? 1.0 : std::sin(c * x) / (c * x);
      double w = 0.42 + 0.5 * std::cos(pi * x / 16.0) + 0.08 * std::cos(2.0 * pi * x / 16.0);
      if (w < 0.0) w = 0.0;
      row[j] = w * s;
      sum += row[j];
    }
    for (size_t j = 0; j < RESAMPLER_TAPS; j++) taps[p * RESAMPLER_TAPS + j] = float(row[j] / sum);
  }
  step = source_rate / output_rate;
}

std::pair<float, float> Resampler::next(const Track& track) {
  size_t frames = track.frames;
  if (frames == 0) return {0.0f, 0.0f};
  const float* s = track.samples.data();
  float left, right;
  if (step == 1.0) {
    left = s[2 * index];
    right = s[2 * index + 1];
  } else {
    double g = 256.0 * fraction;
    size_t p = std::min(size_t(std::floor(g)), RESAMPLER_PHASES - 1);
    float t = float(g - double(p));
    const float* a = taps.data() + p * RESAMPLER_TAPS;
    const float* b = a + RESAMPLER_TAPS;
    // The 32 source frames index - 15 .. index + 16, wrapped around the loop.
    size_t first = (index + frames - 15 % frames) % frames;
    float tap[RESAMPLER_TAPS];
    for (size_t i = 0; i < RESAMPLER_TAPS; i++) tap[i] = a[i] + (b[i] - a[i]) * t;
    left = 0.0f;
    right = 0.0f;
    if (first + RESAMPLER_TAPS <= frames) {
      const float* f = s + 2 * first;
      for (size_t i = 0; i < RESAMPLER_TAPS; i++) {
        left += tap[i] * f[2 * i];
        right += tap[i] * f[2 * i + 1];
      }
    } else {
      size_t k = first;
      for (size_t i = 0; i < RESAMPLER_TAPS; i++) {
        left += tap[i] * s[2 * k];
        right += tap[i] * s[2 * k + 1];
        k = k + 1 == frames ? 0 : k + 1;
      }
    }
  }
  double q = fraction + step;
  double n = std::floor(q);
  fraction = q - n;
  index = (index + size_t(n) % frames) % frames;
  return {left, right};
}
