// Smoothed control values.
#include "audio/smoothed.h"

#include <cmath>

Smoothed Smoothed::create(double time_constant, double sample_rate, double initial) {
  Smoothed s;
  s.time_constant = time_constant;
  s.coefficient = float(1.0 - std::exp(-1.0 / (time_constant * sample_rate)));
  s.target = float(initial);
  s.value = s.target;
  return s;
}

void Smoothed::set_target(double t_value, double t) {
  // A target that is not a finite 32-bit value (or has no finite time) would never leave the
  // value: it is ignored and the previous target kept.
  if (!std::isfinite(float(t_value)) || !std::isfinite(t)) return;
  target = float(t_value);
  target_time = t;
  new_target = true;
  settled = false;
}

float Smoothed::next(double t, bool tick) {
  if (new_target)
    value = float(double(target) + (double(value) - double(target)) * std::exp(-(t - target_time) / time_constant));
  if ((new_target || tick) && !settled) {
    settled = t > target_time + 10.0 * time_constant || (target == 0.0f && std::fabs(value) < 1e-20f) ||
              1.5e-6f * std::fabs(target) > std::fabs(value - target);
  }
  new_target = false;
  if (settled) {
    value = target;
    return target;
  }
  float result = value;
  value = (target - value) * coefficient + value;
  return result;
}
