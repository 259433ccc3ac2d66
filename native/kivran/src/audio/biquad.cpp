// Biquad coefficients: the Web Audio low-pass (Q in dB) and constant-peak band-pass formulas of
// the Audio EQ Cookbook, normalised by a0.
#include "audio/biquad.h"

#include <cmath>
#include <numbers>

Biquad Biquad::create(BiquadMode mode, double frequency, double resonance, double sample_rate) {
  Biquad b;
  b.mode = mode;
  b.resonance = resonance;
  b.sample_rate = sample_rate;
  b.compute(frequency);
  return b;
}

void Biquad::compute(double f) {
  frequency = f;
  double x = f / (0.5 * sample_rate);
  if (!(x >= 0.0)) x = 0.0;  // raised to 0 first (a NaN lands here too)
  if (x > 1.0) x = 1.0;
  double w = std::numbers::pi * x;
  double s = std::sin(w), c = std::cos(w);
  if (mode == BiquadMode::LowPass) {
    if (x >= 1.0) {
      b0 = 1.0, b1 = b2 = a1 = a2 = 0.0;
    } else if (x > 0.0) {
      double q = std::pow(10.0, resonance / 20.0);
      double alpha = s / (2.0 * q);
      double a0 = 1.0 + alpha;
      b0 = ((1.0 - c) * 0.5) / a0;
      b1 = (1.0 - c) / a0;
      b2 = b0;
      a1 = (-2.0 * c) / a0;
      a2 = (1.0 - alpha) / a0;
    } else {
      b0 = b1 = b2 = a1 = a2 = 0.0;
    }
  } else {
    double q = resonance;
    if (x > 0.0 && x < 1.0 && q > 0.0) {
      double alpha = s / (2.0 * q);
      double a0 = 1.0 + alpha;
      b0 = alpha / a0;
      b1 = 0.0;
      b2 = -alpha / a0;
      a1 = (-2.0 * c) / a0;
      a2 = (1.0 - alpha) / a0;
    } else if (x > 0.0 && x < 1.0) {
      b0 = 1.0, b1 = b2 = a1 = a2 = 0.0;
    } else {
      b0 = b1 = b2 = a1 = a2 = 0.0;
    }
  }
}
