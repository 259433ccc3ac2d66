// The per-sample signal graph: the looping track through a low-pass that follows the journey,
// plus the crossing layer, times the output gain.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "audio/biquad.h"
#include "audio/crossing.h"
#include "audio/resampler.h"
#include "audio/smoothed.h"
#include "audio/track.h"

struct OutputState;

struct Mixer {
  Crossing crossing;
  std::optional<Resampler> resampler;  // absent until the track has been decoded
  Smoothed cutoff;                     // Hz
  Smoothed gain;
  Biquad lowpass;
  std::shared_ptr<TrackCell> track;
  uint64_t frames = 0;  // the mixer's clock
  double sample_rate = 0.0;

  static Mixer create(double sample_rate, double gain, std::shared_ptr<TrackCell> track);
  // The same with a cell of its own, filled at once when a track is given.
  static Mixer with_shared(double sample_rate, double gain, std::optional<Track> track);
  // Renders min(left.size(), right.size()) consecutive stereo frames.
  void render(std::span<float> left, std::span<float> right);
  // The audio time of the next frame.
  double now() const { return double(frames) / sample_rate; }

  // The output data callbacks, one per device sample format (interleaved buffers).
  static void fill_i8(OutputState& state, std::span<int8_t> buffer);
  static void fill_i16(OutputState& state, std::span<int16_t> buffer);
  static void fill_i32(OutputState& state, std::span<int32_t> buffer);
  static void fill_u8(OutputState& state, std::span<uint8_t> buffer);
  static void fill_u16(OutputState& state, std::span<uint16_t> buffer);
  static void fill_f32(OutputState& state, std::span<float> buffer);
  static void fill_f64(OutputState& state, std::span<double> buffer);
};
