// Radix-2 decimation-in-time FFT on split complex arrays.
#include "audio/fft.h"

#include <cmath>
#include <numbers>

#include "audio/vector_clones.h"
#include "util/fatal.h"

SplitComplex SplitComplex::zeros(size_t n) { return SplitComplex{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)}; }

Fft Fft::create(size_t n) {
  if (n & (n - 1)) panic("FFT sizes are powers of two.");
  Fft f;
  f.size = n;
  f.cos.resize(n / 2);
  f.sin.resize(n / 2);
  for (size_t k = 0; k < n / 2; k++) {
    double angle = 2.0 * std::numbers::pi * double(k) / double(n);
    f.cos[k] = float(std::cos(angle));
    f.sin[k] = float(std::sin(angle));
  }
  size_t bits = 0;
  while ((size_t(1) << bits) < n) bits++;
  f.bit_reverse.resize(n);
  for (size_t i = 0; i < n; i++) {
    size_t r = 0;
    for (size_t b = 0; b < bits; b++)
      if (i & (size_t(1) << b)) r |= size_t(1) << (bits - 1 - b);
    f.bit_reverse[i] = r;
  }
  // Stage tables: for len = 2, 4, ..., n the m = len / 2 twiddles at stride n / len, one after another.
  for (size_t len = 2; len <= n; len *= 2) {
    size_t m = len / 2, stride = n / len;
    for (size_t i = 0; i < m; i++) {
      f.stage_cos_.push_back(f.cos[i * stride]);
      f.stage_sin_.push_back(f.sin[i * stride]);
    }
  }
  return f;
}

namespace {
// The radix-2 stages after the bit reversal; the twiddles of each stage lie contiguously.
VECTOR_CLONES void butterflies(float* __restrict re, float* __restrict im, size_t n, const float* stage_c,
                               const float* stage_s, float sign) {
  for (size_t len = 2; len <= n; len *= 2) {
    size_t m = len / 2;
    for (size_t b = 0; b < n; b += len) {
      float* ur_p = re + b;
      float* ui_p = im + b;
      float* vr_p = re + b + m;
      float* vi_p = im + b + m;
      for (size_t i = 0; i < m; i++) {
        float wr = stage_c[i];
        float wi = stage_s[i] * sign;
        float vr = vr_p[i], vi = vi_p[i];
        float tr = wr * vr - wi * vi;
        float ti = wr * vi + wi * vr;
        float ur = ur_p[i], ui = ui_p[i];
        vr_p[i] = ur - tr;
        vi_p[i] = ui - ti;
        ur_p[i] = tr + ur;
        ui_p[i] = ti + ui;
      }
    }
    stage_c += m;
    stage_s += m;
  }
}
}  // namespace

void Fft::transform(float* re, float* im, float sign) const {
  size_t n = size;
  if (n == 0) return;
  for (size_t i = 0; i < n; i++) {
    size_t j = bit_reverse[i];
    if (i < j) {
      float t = re[i];
      re[i] = re[j];
      re[j] = t;
      t = im[i];
      im[i] = im[j];
      im[j] = t;
    }
  }
  if (n == 1) return;
  butterflies(re, im, n, stage_cos_.data(), stage_sin_.data(), sign);
}
