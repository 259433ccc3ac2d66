// Breakpoint envelopes: piecewise step, linear and geometric curves evaluated at rising times.
#pragma once
#include <array>
#include <cstddef>
#include <initializer_list>

enum class EnvelopeCurve { Exponential, Linear, Step };

struct EnvelopeSegment {
  EnvelopeCurve curve = EnvelopeCurve::Step;
  double end = 0.0;     // absolute audio time (s) at which the segment reaches its target
  double target = 0.0;
};

struct Envelope {
  std::array<EnvelopeSegment, 4> segments{};
  size_t count = 0;
  size_t index = 0;
  double start_value = 0.0;
  double start_time = 0.0;
  double initial = 0.0;

  // An envelope resting at `initial` with the given segments (at most four, in time order).
  static Envelope create(double initial, std::initializer_list<EnvelopeSegment> segments);
  // The value at time t; advances the envelope, so t must not decrease between calls.
  double value_at(double t);
};
