// The crossing layer: a band-passed noise whoosh steered by the portal approach, a chord voice
// at each change of scene (ten detuned PolyBLEP saws through a closing low-pass over a falling
// sub sine), a 0.375 s echo and a convolution reverb on a synthetic noise impulse.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/biquad.h"
#include "audio/control.h"
#include "audio/convolver.h"
#include "audio/envelope.h"
#include "audio/smoothed.h"

// xorshift64* white noise, seeded from the wall clock and a process-wide counter.
struct NoiseGenerator {
  uint64_t state = 1;  // never 0

  static NoiseGenerator seeded();
  // The seeding recipe for a given clock reading and counter value.
  static NoiseGenerator from_seed(uint64_t nanoseconds, uint64_t counter);
  double next_uniform();
};

// A stereo impulse of ceil(duration x rate) samples per channel: cubic decay times noise,
// all left samples drawn first, then all right ones.
std::pair<std::vector<float>, std::vector<float>> noise_impulse(double duration, double sample_rate,
                                                               NoiseGenerator& noise);

struct Voice {
  Envelope cluster_cutoff, cluster_amplitude, sine_frequency, sine_amplitude;
  Biquad cluster_filter;
  std::array<double, 10> saw_phases{};
  double start = 0.0;
  std::array<double, 10> saw_increments{};
  double cluster_end = 0.0;
  double sine_phase = 0.0;
  double sine_end = 0.0;

  static Voice create(double start, double sample_rate);
};

// The ten saw frequencies of the chord (Hz): five tones, each 7 cents down and up.
extern const std::array<double, 10> CHORD_FREQUENCIES;
constexpr size_t MAX_VOICES = 4;

struct Crossing {
  std::vector<float> delay;  // the echo line
  std::vector<float> noise;  // two seconds of white noise, read in a loop
  Convolver reverb;
  std::vector<Voice> voices;  // at most four; room reserved at creation
  Smoothed whoosh_frequency;
  Smoothed whoosh_gain;
  Biquad echo_filter;
  Biquad whoosh_filter;
  double echo_delay = 0.0;  // in samples, fractional
  size_t write_index = 0;
  std::array<double, 2> echo_pan{0.38268343236508984, 0.9238795325112867};
  size_t noise_index = 0;
  double sample_rate = 0.0;

  static Crossing create(double sample_rate);
  void apply(const AudioCommand& command, double now);
  // One stereo sample at audio time t; tick is true on control ticks (every 128 frames).
  std::pair<double, double> render(double t, bool tick);
};
