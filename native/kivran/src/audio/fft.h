// A radix-2 FFT plan for one power-of-two size, working in place on split real and
// imaginary arrays of 32-bit floats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SplitComplex {
  std::vector<float> real;
  std::vector<float> imag;

  static SplitComplex zeros(size_t n);
};

struct Fft {
  size_t size = 0;
  std::vector<float> cos;  // cos(2 pi k / n), k < n / 2
  std::vector<float> sin;
  std::vector<size_t> bit_reverse;

  static Fft create(size_t n);
  // In place; sign -1 is the forward transform, +1 the inverse without the 1/n factor.
  void transform(float* re, float* im, float sign) const;
  void transform(std::vector<float>& re, std::vector<float>& im, float sign) const {
    transform(re.data(), im.data(), sign);
  }

 private:
  // The pairs (i, j) of the reversal with i < j, flattened: the swaps of step one without a
  // test per index.
  std::vector<uint32_t> swaps_;
  // Per stage, the twiddles of that stage laid out contiguously (the same values as cos / sin
  // read with the stage's stride), so the butterflies run over contiguous memory.
  std::vector<float> stage_cos_, stage_sin_;
};
