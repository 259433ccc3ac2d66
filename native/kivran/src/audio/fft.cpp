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
    if (i < r) {
      f.swaps_.push_back(uint32_t(i));
      f.swaps_.push_back(uint32_t(r));
    }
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
// One radix-2 stage of half-length m over the whole array: each butterfly
// t = w * v, (u, v) <- (t + u, u - t), with the stage's twiddles w read contiguously.
inline void stage(float* __restrict re, float* __restrict im, size_t n, size_t m, const float* __restrict stage_c,
                  const float* __restrict stage_s, float sign) {
  for (size_t b = 0; b < n; b += 2 * m) {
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
}

// The radix-2 stages after the bit reversal. The three first stages (m = 1, 2, 4) get a
// constant trip count so their short inner loops unroll instead of paying a loop per
// butterfly; the arithmetic of every butterfly is the same in all stages.
VECTOR_CLONES void butterflies(float* __restrict re, float* __restrict im, size_t n, const float* stage_c,
                               const float* stage_s, float sign) {
  size_t m = 1;
  for (size_t fixed : {size_t(1), size_t(2), size_t(4)}) {
    if (2 * fixed > n) return;
    if (fixed == 1) stage(re, im, n, 1, stage_c, stage_s, sign);
    if (fixed == 2) stage(re, im, n, 2, stage_c, stage_s, sign);
    if (fixed == 4) stage(re, im, n, 4, stage_c, stage_s, sign);
    stage_c += fixed;
    stage_s += fixed;
    m = 2 * fixed;
  }
  for (; 2 * m <= n; m *= 2) {
    stage(re, im, n, m, stage_c, stage_s, sign);
    stage_c += m;
    stage_s += m;
  }
}
}  // namespace

void Fft::transform(float* re, float* im, float sign) const {
  size_t n = size;
  if (n == 0) return;
  for (size_t s = 0; s < swaps_.size(); s += 2) {
    uint32_t i = swaps_[s], j = swaps_[s + 1];
    float t = re[i];
    re[i] = re[j];
    re[j] = t;
    t = im[i];
    im[i] = im[j];
    im[j] = t;
  }
  if (n == 1) return;
  butterflies(re, im, n, stage_cos_.data(), stage_sin_.data(), sign);
}
