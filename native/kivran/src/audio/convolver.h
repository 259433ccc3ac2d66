// A stereo convolution reverb with no added latency: a 128-tap direct head, then two levels of
// uniformly partitioned frequency-domain blocks (128 and 2048 samples), both channels sharing
// every transform.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/fft.h"

struct ConvolverLevel {
  size_t block = 0;       // B: partition length; the level's impulse range starts at sample B
  size_t bins = 0;        // B + 1
  size_t partitions = 0;  // P (may be 0)
  Fft fft;                // size 2B
  std::array<SplitComplex, 2> impulse_spectra;  // P x (B + 1) per channel
  std::array<SplitComplex, 2> input_spectra;    // ring of the last P input-block spectra
  size_t spectrum_index = 0;
  std::array<std::vector<float>, 2> input;   // 2B: the previous block, then the one being filled
  std::array<std::vector<float>, 2> output;  // B: this level's output for the block in progress
  size_t position = 0;
  std::vector<float> work_re, work_im;       // 2B scratch for one transform
  std::array<SplitComplex, 2> accumulator;   // B + 1 per channel
  // Ring slots whose input block was exactly silent: their spectra are zero, so their products
  // add nothing and are skipped (a silent reverb costs no transforms).
  std::vector<uint8_t> silent_slot;  // P flags, all set at start
  size_t silent_slots = 0;

  static ConvolverLevel create(const std::vector<float>& left, const std::vector<float>& right, size_t block,
                               size_t upper);
  // Called when `position` reached the block length: transforms, multiplies and fills `output`.
  void finish_block();
};

struct Convolver {
  std::array<std::array<float, 128>, 2> head_taps{};     // impulse samples 0..127, reversed
  std::array<std::array<float, 256>, 2> head_history{};  // the last 128 inputs, written twice
  size_t head_position = 0;
  std::array<ConvolverLevel, 2> levels;

  // A stereo impulse response (both channels of equal length) and the sample rate.
  static Convolver create(const std::vector<float>& left, const std::vector<float>& right, double sample_rate);
  std::pair<float, float> process(float left, float right);
};

// The loudness gain the convolver applies to its impulse: the impulse is brought to an RMS of
// -58 dB, scaled for the sample rate against 44.1 kHz.
float convolver_gain(const std::vector<float>& left, const std::vector<float>& right, double sample_rate);

// Splits one forward transform of two real signals (left in re, right in im, size n) into the
// spectra of both for bins 0 .. n/2, written at the given offsets of the two outputs.
void separate_spectra(const float* re, const float* im, size_t n, SplitComplex& left, SplitComplex& right,
                      size_t offset);
