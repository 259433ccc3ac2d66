// A two-pole filter in direct form I: resonant low-pass (resonance in dB) or band-pass (Q),
// with a coefficient cache keyed on the exact frequency and a flush of tiny outputs to zero.
#pragma once
#include <array>

enum class BiquadMode { LowPass, BandPass };

struct BiquadState {
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

struct Biquad {
  double a1 = 0.0, a2 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;  // already divided by a0
  double frequency = 0.0;
  std::array<BiquadState, 2> state{};
  double resonance = 0.0;  // low-pass: dB; band-pass: Q
  double sample_rate = 0.0;
  BiquadMode mode = BiquadMode::LowPass;

  static Biquad create(BiquadMode mode, double frequency, double resonance, double sample_rate);
  // Recomputes the coefficients unless f equals the cached frequency exactly.
  void set_frequency(double f) {
    if (f == frequency) return;
    compute(f);
  }
  // One sample through channel 0 or 1.
  double process(int channel, double x) {
    BiquadState& s = state[channel];
    double y = ((b0 * x + b1 * s.x1) + b2 * s.x2) - a1 * s.y1 - a2 * s.y2;
    if (y < 1e-25 && y > -1e-25) y = 0.0;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
  }

 private:
  void compute(double f);
};
