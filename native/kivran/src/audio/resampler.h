// Reads the looping track at the output rate through a 32-tap windowed-sinc filter, with 257
// phase rows blended linearly; equal rates copy the frames bit for bit.
#pragma once
#include <array>
#include <cstddef>
#include <utility>

#include "audio/track.h"

constexpr size_t RESAMPLER_TAPS = 32;
constexpr size_t RESAMPLER_PHASES = 256;

struct Resampler {
  // (RESAMPLER_PHASES + 1) rows of RESAMPLER_TAPS, held inline so that building a resampler on
  // the audio thread (in place) allocates nothing.
  std::array<float, (RESAMPLER_PHASES + 1) * RESAMPLER_TAPS> taps;
  double fraction = 0.0;
  size_t index = 0;
  double step = 1.0;

  // The next few output frames, worked out together. Each frame's 32-tap sum is one chain of
  // dependent additions; running AHEAD frames' chains side by side keeps the processor busy
  // instead of waiting on every addition. Each frame is still summed alone, tap after tap.
  static constexpr size_t AHEAD = 4;
  std::array<float, 2 * AHEAD> ahead_frames{};
  size_t ahead_count = 0;  // frames held
  size_t ahead_used = 0;   // frames handed out
  const Track* ahead_track = nullptr;
  size_t ahead_index = 0;  // the read position the next held frame belongs to
  double ahead_fraction = 0.0;

  Resampler(double source_rate, double output_rate);
  static Resampler create(double source_rate, double output_rate) { return Resampler(source_rate, output_rate); }
  // The next output frame (left, right) of the looping track.
  std::pair<float, float> next(const Track& track);

 private:
  // Fills `ahead_frames` with the frames at the read position and the AHEAD - 1 after it.
  void look_ahead(const Track& track);
};
