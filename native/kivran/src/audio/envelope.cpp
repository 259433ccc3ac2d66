// Breakpoint envelopes.
#include "audio/envelope.h"

#include <cmath>

#include "util/fatal.h"

Envelope Envelope::create(double initial, std::initializer_list<EnvelopeSegment> segments) {
  if (segments.size() > 4) panic("An envelope holds at most four segments.");
  Envelope e;
  for (const EnvelopeSegment& s : segments) e.segments[e.count++] = s;
  e.initial = initial;
  e.start_value = initial;
  e.start_time = 0.0;
  return e;
}

double Envelope::value_at(double t) {
  // After the last segment the envelope holds its final target. With no segments it holds
  // `initial`.
  if (index >= count) return count == 0 ? initial : start_value;
  // Passes every segment that has ended by t, taking its target and end as the new start.
  while (index < count && t >= segments[index].end) {
    start_value = segments[index].target;
    start_time = segments[index].end;
    index += 1;
    if (index == count) return start_value;
  }
  // Until the first segment ends, the value is `initial` whatever that segment's curve.
  if (index == 0) return initial;
  const EnvelopeSegment& s = segments[index];
  double x = t - start_time;
  double d = s.end - start_time;
  double p = start_value;
  switch (s.curve) {
    case EnvelopeCurve::Linear:
      return d > 0.0 ? p + (x * (s.target - p)) / d : s.target;
    case EnvelopeCurve::Exponential:
      if (p * s.target <= 0.0) return p;  // sign change or zero end: hold until the breakpoint
      if (d <= 0.0) return s.target;
      // Example: from 3200 toward 380 halfway through gives 3200·(380/3200)^0.5 ≈ 1103.
      return p * std::pow(s.target / p, x / d);
    case EnvelopeCurve::Step:
      return p;
  }
  return p;
}
