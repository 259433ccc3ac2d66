// The audio features the visuals react to: logarithmic band levels, a smoothed spectrum for the
// spectrum texture, bass / mid / treble, a spectral-flux onset, a kick counter and an envelope.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

// One band's edges, in FFT bins (fractional).
struct Band {
  double hi = 0.0;
  double lo = 0.0;
};

struct Analysis {
  static constexpr size_t BANDS = 256;

  std::array<Band, BANDS> bands{};
  std::vector<float> normalised;  // fft size / 2 bins, each 0..1
  std::array<float, BANDS> raw{};
  std::array<float, BANDS> smooth{};
  std::array<float, BANDS> previous{};
  std::array<uint8_t, BANDS> spectrum_bytes{};
  uint32_t bass_end = 68;
  uint32_t mid_end = 180;
  double bass = 0.0;
  double mid = 0.0;
  double treble = 0.0;
  double envelope = 0.0;
  double onset = 0.0;
  uint32_t kick_count = 0;
  double peak = 0.0;
  double baseline = 0.0;
  double flux_mean = 0.0;
  double flux_variance = 0.0;
  double bass_flux_mean = 0.0;
  double bass_flux_variance = 0.0;
  double since_kick = std::numeric_limits<double>::infinity();
  double since_onset = std::numeric_limits<double>::infinity();

  // The record with its band table built for the sample rate and FFT size.
  static Analysis create(double sample_rate, size_t fft_size);
  // Fills `bands` (30 Hz .. 16 kHz in 256 equal ratios) and resets `normalised` to zeros.
  void band_table(double sample_rate, size_t fft_size);
  // One frame: a decibel spectrum (one value per bin below fft size / 2), a waveform (unused
  // by these outputs) and the frame's time step in seconds.
  void update(std::span<const float> spectrum, std::span<const float> waveform, double dt);
};

// The level of the band (hi, lo) in a normalised spectrum: the maximum over the bins it covers,
// or, for a band narrower than one bin, the linear interpolation at its centre.
double band_level(std::span<const float> normalised, double hi, double lo);
