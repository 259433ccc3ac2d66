// The FFT and the partitioned convolution reverb.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "audio/convolver.h"
#include "audio/fft.h"

namespace {
// Size 1 reverses to {0} and has no twiddle table, and size 0 has no tables at all. Size 8 uses
// 3-bit reversal: 1 (001) maps to 4 (100), and 3 (011) to 6 (110).
TEST(Fft, TablesForTinySizes) {
  Fft one = Fft::create(1);
  EXPECT_EQ(one.bit_reverse, std::vector<size_t>{0});
  EXPECT_TRUE(one.cos.empty());
  Fft zero = Fft::create(0);
  EXPECT_TRUE(zero.bit_reverse.empty());
  Fft eight = Fft::create(8);
  EXPECT_EQ(eight.bit_reverse, (std::vector<size_t>{0, 4, 2, 6, 1, 5, 3, 7}));
}

TEST(Fft, ForwardMatchesTheDefinition) {
  const size_t n = 16;
  Fft f = Fft::create(n);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> re(n), im(n);
  for (size_t i = 0; i < n; i++) re[i] = u(rng), im[i] = u(rng);
  auto xr = re, xi = im;
  // Sign -1 is the forward transform, checked against the direct sum X[k] = sum of x[j] * e^(-2 pi
  // i k j / n).
  f.transform(re, im, -1.0f);
  for (size_t k = 0; k < n; k++) {
    double sr = 0, si = 0;
    for (size_t j = 0; j < n; j++) {
      double a = -2.0 * M_PI * double(k * j) / double(n);
      sr += xr[j] * std::cos(a) - xi[j] * std::sin(a);
      si += xr[j] * std::sin(a) + xi[j] * std::cos(a);
    }
    EXPECT_NEAR(re[k], sr, 1e-4);
    EXPECT_NEAR(im[k], si, 1e-4);
  }
}

TEST(Fft, ForwardThenInverseGivesNTimesInput) {
  // The transform is unnormalised: forward then inverse (sign +1) returns n times the input. The
  // tolerance grows with n.
  for (size_t n : {1, 2, 4, 256, 4096}) {
    Fft f = Fft::create(n);
    std::mt19937 rng{unsigned(n)};
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> re(n), im(n);
    for (size_t i = 0; i < n; i++) re[i] = u(rng), im[i] = u(rng);
    auto xr = re, xi = im;
    f.transform(re, im, -1.0f);
    f.transform(re, im, 1.0f);
    for (size_t i = 0; i < n; i++) {
      ASSERT_NEAR(re[i], float(n) * xr[i], 2e-6 * n * 12) << n << " " << i;
      ASSERT_NEAR(im[i], float(n) * xi[i], 2e-6 * n * 12) << n << " " << i;
    }
  }
}

// The transform step by step: the reversal, then every stage with its twiddles read at the
// stage's stride from the plan's tables.
void reference_transform(const Fft& f, std::vector<float>& re, std::vector<float>& im, float sign) {
  // The pass swaps each reversed pair once (only when i < j). Each stage from len 2 up to n reads
  // twiddle i * stride, with stride = n / len. For n = 8 and len = 4, that reads cos[0] and
  // cos[2]. The sign flips the sine for the inverse.
  size_t n = f.size;
  for (size_t i = 0; i < n; i++) {
    size_t j = f.bit_reverse[i];
    if (i < j) std::swap(re[i], re[j]), std::swap(im[i], im[j]);
  }
  for (size_t len = 2; len <= n; len *= 2) {
    size_t m = len / 2, stride = n / len;
    for (size_t b = 0; b < n; b += len)
      for (size_t i = 0; i < m; i++) {
        float wr = f.cos[i * stride], wi = f.sin[i * stride] * sign;
        float vr = re[b + m + i], vi = im[b + m + i];
        float tr = wr * vr - wi * vi, ti = wr * vi + wi * vr;
        float ur = re[b + i], ui = im[b + i];
        re[b + m + i] = ur - tr;
        im[b + m + i] = ui - ti;
        re[b + i] = tr + ur;
        im[b + i] = ti + ui;
      }
  }
}

TEST(Fft, EveryButterflyRoundsAsWritten) {
  // The fast paths (unrolled short stages, the precomputed swap list, wider vectors) give the
  // same bits as the plain recipe, for the sizes the reverb uses and the smallest ones.
  for (size_t n : {2, 4, 8, 16, 32, 256, 4096}) {
    Fft f = Fft::create(n);
    std::mt19937 rng{unsigned(n) + 5};
    std::uniform_real_distribution<float> u(-1, 1);
    for (float sign : {-1.0f, 1.0f}) {
      std::vector<float> re(n), im(n);
      for (size_t i = 0; i < n; i++) re[i] = u(rng), im[i] = u(rng);
      auto want_re = re, want_im = im;
      reference_transform(f, want_re, want_im, sign);
      f.transform(re, im, sign);
      for (size_t i = 0; i < n; i++) {
        ASSERT_EQ(re[i], want_re[i]) << n << " " << sign << " " << i;
        ASSERT_EQ(im[i], want_im[i]) << n << " " << sign << " " << i;
      }
    }
  }
}

TEST(Fft, TwoRealSignalsSeparate) {
  const size_t n = 64;
  Fft f = Fft::create(n);
  std::vector<float> a(n), b(n);
  for (size_t i = 0; i < n; i++) a[i] = std::sin(0.3f * i), b[i] = std::cos(1.1f * i) + 0.5f;
  // Two real signals go in as the real and imaginary parts of one complex transform.
  // separate_spectra then splits out n / 2 + 1 bins for each. These are compared with each
  // signal's own transform.
  std::vector<float> re = a, im = b;
  f.transform(re, im, -1.0f);
  SplitComplex l = SplitComplex::zeros(n / 2 + 1), r = SplitComplex::zeros(n / 2 + 1);
  separate_spectra(re.data(), im.data(), n, l, r, 0);
  for (auto [signal, spectrum] : {std::pair{&a, &l}, {&b, &r}}) {
    std::vector<float> sr = *signal, si(n, 0.0f);
    f.transform(sr, si, -1.0f);
    for (size_t k = 0; k <= n / 2; k++) {
      EXPECT_NEAR(spectrum->real[k], sr[k], 1e-4);
      EXPECT_NEAR(spectrum->imag[k], si[k], 1e-4);
    }
  }
}

// Feeds `input` (both channels) through a convolver and compares with the direct sum
// over the scaled impulse.
void expect_direct_convolution(const std::vector<float>& left, const std::vector<float>& right,
                               const std::vector<float>& input_l, const std::vector<float>& input_r, double tolerance) {
  // The expected output is the direct sum over taps k <= t of the impulse scaled by
  // convolver_gain, accumulated in double.
  Convolver c = Convolver::create(left, right, 48000.0);
  float g = convolver_gain(left, right, 48000.0);
  size_t n = left.size();
  for (size_t t = 0; t < input_l.size(); t++) {
    auto [yl, yr] = c.process(input_l[t], input_r[t]);
    double el = 0, er = 0;
    for (size_t k = 0; k < n && k <= t; k++) {
      el += double(left[k] * g) * input_l[t - k];
      er += double(right[k] * g) * input_r[t - k];
    }
    ASSERT_NEAR(yl, el, tolerance) << "sample " << t;
    ASSERT_NEAR(yr, er, tolerance) << "sample " << t;
  }
}

TEST(Convolver, SingleTapImpulsesDelayExactly) {
  const size_t n = 5000;
  // The taps sit at 0, 128, 2047, 2048 and n - 1, at the start and around the 128- and 2048-sample
  // boundaries.
  for (size_t at : {size_t(0), size_t(128), size_t(2047), size_t(2048), n - 1}) {
    std::vector<float> left(n, 0.0f), right(n, 0.0f);
    left[at] = 0.5f;
    right[at] = -0.25f;
    Convolver c = Convolver::create(left, right, 48000.0);
    float g = convolver_gain(left, right, 48000.0);
    // An input impulse at sample 3 comes back at 3 + at, scaled, and nowhere else.
    for (size_t t = 0; t < n + 10; t++) {
      float x = t == 3 ? 1.0f : 0.0f;
      auto [yl, yr] = c.process(x, x);
      // Output is expected only at sample 3 + at, and the tolerance scales with the gain.
      float want_l = t == 3 + at ? 0.5f * g : 0.0f;
      float want_r = t == 3 + at ? -0.25f * g : 0.0f;
      ASSERT_NEAR(yl, want_l, 1e-5f * g) << at << " t=" << t;
      ASSERT_NEAR(yr, want_r, 1e-5f * g) << at << " t=" << t;
    }
  }
}

TEST(Convolver, RandomImpulseEqualsDirectSum) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  const size_t n = 6000;  // head, 15 blocks of 128, and two partitions of 2048 (the last partial)
  std::vector<float> left(n), right(n), in_l(9000), in_r(9000);
  for (size_t i = 0; i < n; i++) left[i] = u(rng), right[i] = u(rng);
  for (size_t i = 0; i < in_l.size(); i++) in_l[i] = u(rng), in_r[i] = u(rng);
  expect_direct_convolution(left, right, in_l, in_r, 2e-4);
}

TEST(Convolver, SilentStretchesSkipNothingThatSounds) {
  // Input with long exact silences (whole blocks of both levels skipped, the whole ring silent
  // for a while) still equals the direct sum; one channel alone sounding is not silence.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  const size_t n = 4500;
  std::vector<float> left(n), right(n), in_l(16000, 0.0f), in_r(16000, 0.0f);
  for (size_t i = 0; i < n; i++) left[i] = u(rng), right[i] = u(rng);
  // Both channels sound from 2500 to 3000 and only the right from 12000 to 12100. A lone left
  // impulse comes at 15000, with silence everywhere else.
  for (size_t i = 2500; i < 3000; i++) in_l[i] = u(rng), in_r[i] = u(rng);
  for (size_t i = 12000; i < 12100; i++) in_r[i] = u(rng);
  in_l[15000] = 1.0f;
  expect_direct_convolution(left, right, in_l, in_r, 2e-4);
}

TEST(Convolver, ShortImpulsesLeaveLevelsEmpty) {
  std::vector<float> a(128, 0.1f), b(2048, 0.1f), c(2049, 0.1f);
  // The expected counts: the first 128 taps need no level-0 partition, 2048 taps fill 15 level-0
  // blocks of 128, and one tap more opens a level-1 partition. 168000 taps need 82 partitions of
  // 2048.
  EXPECT_EQ(Convolver::create(a, a, 48000.0).levels[0].partitions, 0u);
  Convolver mid = Convolver::create(b, b, 48000.0);
  EXPECT_EQ(mid.levels[0].partitions, 15u);
  EXPECT_EQ(mid.levels[1].partitions, 0u);
  EXPECT_EQ(Convolver::create(c, c, 48000.0).levels[1].partitions, 1u);
  std::vector<float> reverb(168000, 0.1f);
  Convolver big = Convolver::create(reverb, reverb, 48000.0);
  EXPECT_EQ(big.levels[0].partitions, 15u);
  EXPECT_EQ(big.levels[1].partitions, 82u);
}

TEST(Convolver, GainBringsImpulseToMinus58Decibels) {
  std::vector<float> loud(1000, 0.5f);
  // At 44100 the gain is the inverse of the impulse level 0.5 times the -58 dB factor. Doubling
  // the rate halves it, so the gain scales by 44100 / rate.
  EXPECT_FLOAT_EQ(convolver_gain(loud, loud, 44100.0), (1.0f / 0.5f) * 0.0012589252f);
  EXPECT_FLOAT_EQ(convolver_gain(loud, loud, 88200.0), 0.5f * (1.0f / 0.5f) * 0.0012589252f);
  std::vector<float> silent(300, 0.0f);
  // A silent or below-threshold impulse gets the fixed 10.071401, scaled by 44100 / rate. The
  // silent impulse still outputs exact zeros.
  EXPECT_EQ(convolver_gain(silent, silent, 48000.0), (44100.0f / 48000.0f) * 10.071401f);
  std::vector<float> quiet(300, 0.0001f);  // below the threshold: the fixed gain
  EXPECT_EQ(convolver_gain(quiet, quiet, 44100.0), 10.071401f);
  Convolver c = Convolver::create(silent, silent, 48000.0);
  for (int i = 0; i < 400; i++) {
    auto [l, r] = c.process(1.0f, -1.0f);
    ASSERT_EQ(l, 0.0f);
    ASSERT_EQ(r, 0.0f);
  }
}
}  // namespace
