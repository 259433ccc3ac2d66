// A control value that glides exponentially toward its target, catching up the time between a
// target's time stamp and the next sample, and settling exactly onto the target once close.
#pragma once

struct Smoothed {
  double time_constant = 0.0;
  double target_time = 0.0;
  float coefficient = 0.0f;  // one-pole step per sample, 1 - e^(-1 / (tau * rate))
  float target = 0.0f;
  float value = 0.0f;
  bool new_target = false;
  bool settled = true;

  static Smoothed create(double time_constant, double sample_rate, double initial);
  // A new target, time-stamped with the audio time t; the value moves only in `next`. A target
  // or time that is not finite (also once rounded to 32 bits) is ignored.
  void set_target(double target, double t);
  // The value for the sample at audio time t (tick: a control tick); advances one sample.
  float next(double t, bool tick);
};
