// Zero-latency partitioned convolution (overlap-save per level).
#include "audio/convolver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/vector_clones.h"
#include "util/fatal.h"

// Uses the conjugate symmetry of a real signal's spectrum: with Z the transform of left + i·right,
// left[k] = (Z[k] + conj Z[n−k]) / 2 and right[k] = (Z[k] − conj Z[n−k]) / 2i. Only bins 0 .. n/2
// are written, so each output block takes n/2 + 1 values from `offset`.
void separate_spectra(const float* re, const float* im, size_t n, SplitComplex& left, SplitComplex& right,
                      size_t offset) {
  for (size_t k = 0; k <= n / 2; k++) {
    // The modulo maps k = 0 to 0 rather than n. At k = 0 and k = n/2, kk equals k, so both
    // imaginary parts come out exactly zero there.
    size_t kk = (n - k) % n;
    left.real[offset + k] = (re[k] + re[kk]) * 0.5f;
    left.imag[offset + k] = (im[k] - im[kk]) * 0.5f;
    right.real[offset + k] = (im[k] + im[kk]) * 0.5f;
    right.imag[offset + k] = (re[kk] - re[k]) * 0.5f;
  }
}

namespace {
// The reverse packing: two half spectra (bins 0 .. n/2) into one full spectrum for one inverse.
void pack_spectra(const SplitComplex& yl, const SplitComplex& yr, size_t n, float* re, float* im) {
  // This builds Z = YL + i·YR and fills the upper bins from Z[n−k] = conj YL[k] + i·conj YR[k].
  // After one inverse, left lands in the real part and right in the imaginary part. Bin 0 stands
  // apart so the loop never writes index n.
  re[0] = yl.real[0] - yr.imag[0];
  im[0] = yl.imag[0] + yr.real[0];
  // At k = n/2 the second pair of writes lands on the same index as the first. They agree while
  // the Nyquist imaginary parts are zero, which holds for spectra from separate_spectra and their
  // products.
  for (size_t k = 1; k <= n / 2; k++) {
    re[k] = yl.real[k] - yr.imag[k];
    im[k] = yl.imag[k] + yr.real[k];
    re[n - k] = yl.real[k] + yr.imag[k];
    im[n - k] = yr.real[k] - yl.imag[k];
  }
}

// acc += x * h over `count` complex values.
SUM_VECTOR_CLONES void multiply_add(float* __restrict acc_re, float* __restrict acc_im, const float* __restrict xr,
                  const float* __restrict xi, const float* __restrict hr, const float* __restrict hi, size_t count) {
  // One complex multiply-accumulate per bin, adding one partition's product to a channel's
  // accumulator.
  for (size_t k = 0; k < count; k++) {
    acc_re[k] += xr[k] * hr[k] - xi[k] * hi[k];
    acc_im[k] += xi[k] * hr[k] + xr[k] * hi[k];
  }
}

// acc += x0 * h0 + x1 * h1 over `count` complex values: two products per pass over the
// accumulator.
SUM_VECTOR_CLONES void multiply_add2(float* __restrict acc_re, float* __restrict acc_im, const float* __restrict x0r,
                                     const float* __restrict x0i, const float* __restrict h0r,
                                     const float* __restrict h0i, const float* __restrict x1r,
                                     const float* __restrict x1i, const float* __restrict h1r,
                                     const float* __restrict h1i, size_t count) {
  // Two products per pass load and store the accumulator half as often as two multiply_add calls
  // would.
  for (size_t k = 0; k < count; k++) {
    acc_re[k] += (x0r[k] * h0r[k] - x0i[k] * h0i[k]) + (x1r[k] * h1r[k] - x1i[k] * h1i[k]);
    acc_im[k] += (x0i[k] * h0r[k] + x0r[k] * h0i[k]) + (x1i[k] * h1r[k] + x1r[k] * h1i[k]);
  }
}

// The 128-term dot product of the head in eight independent lanes.
SUM_VECTOR_CLONES float dot128(const float* __restrict a, const float* __restrict b) {
  // Eight independent accumulators. The fixed combining order at the return keeps the result the
  // same for the same inputs. Both pointers need 128 readable floats.
  float lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t k = 0; k < 128; k += 8)
    for (size_t j = 0; j < 8; j++) lane[j] += a[k + j] * b[k + j];
  return ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
}
}  // namespace

float convolver_gain(const std::vector<float>& left, const std::vector<float>& right, double sample_rate) {
  // RMS over both channels together: the sum of squares divided by 2n, the total sample count. The
  // divisor becomes 1 when n is 0, to avoid dividing by zero.
  double sum = 0.0;
  for (float v : left) sum += double(v) * double(v);
  for (float v : right) sum += double(v) * double(v);
  size_t n = left.size();
  double m = n == 0 ? 1.0 : double(2 * n);
  double rms = std::sqrt(sum / m);
  float g = 10.071401f;
  // 10.071401 equals 0.0012589252 / 0.000125 at float precision, so below the threshold, or for a
  // non-finite RMS, the gain is capped at its value at the threshold. An empty impulse gives RMS 0
  // and takes that cap.
  if (rms >= 0.00012499999866122383) {
    float r = float(rms);
    g = std::isfinite(r) ? (1.0f / r) * 0.0012589252f : 10.071401f;
  }
  // Example: at 48000 Hz the factor is 44100 / 48000 = 0.91875.
  return (44100.0f / float(sample_rate)) * g;
}

ConvolverLevel ConvolverLevel::create(const std::vector<float>& left, const std::vector<float>& right, size_t block,
                                      size_t upper) {
  ConvolverLevel l;
  size_t n = left.size();
  size_t b = block;
  l.block = b;
  l.bins = b + 1;
  // The level covers impulse samples b up to e − 1. The head covers samples 0 .. 127, level 0
  // covers 128 .. 2047, and level 1 covers the rest.
  size_t e = std::min(upper, n);
  // This is ceil((e − b) / b). Example: a 154350-sample impulse gives level 0 (b 128, e 2048)
  // (1920 + 127) / 128 = 15 partitions, and level 1 (b 2048) (152302 + 2047) / 2048 = 75. When e ≤
  // b it gives 0, and process skips the level.
  l.partitions = e > b ? (e - b + b - 1) / b : 0;
  // The size is 2b so that a b-sample block convolved with a b-sample partition fits overlap-save.
  l.fft = Fft::create(2 * b);
  size_t total = l.partitions * l.bins;
  for (int c = 0; c < 2; c++) {
    l.impulse_spectra[c] = SplitComplex::zeros(total);
    l.input_spectra[c] = SplitComplex::zeros(total);
    l.input[c].assign(2 * b, 0.0f);
    l.output[c].assign(b, 0.0f);
    l.accumulator[c] = SplitComplex::zeros(l.bins);
  }
  l.work_re.assign(2 * b, 0.0f);
  l.work_im.assign(2 * b, 0.0f);
  // The ring starts as all silent, with zero spectra, so nothing is multiplied until input
  // arrives.
  l.silent_slot.assign(l.partitions, 1);
  l.silent_slots = l.partitions;
  for (size_t p = 0; p < l.partitions; p++) {
    // Each partition holds impulse samples from b + p·b on, zero-padded to 2b. Left goes in the
    // real part and right in the imaginary part, so one forward transform serves both channels.
    std::fill(l.work_re.begin(), l.work_re.end(), 0.0f);
    std::fill(l.work_im.begin(), l.work_im.end(), 0.0f);
    size_t from = b + p * b;
    for (size_t i = 0; i < b && from + i < e; i++) {
      l.work_re[i] = left[from + i];
      l.work_im[i] = right[from + i];
    }
    l.fft.transform(l.work_re, l.work_im, -1.0f);
    separate_spectra(l.work_re.data(), l.work_im.data(), 2 * b, l.impulse_spectra[0], l.impulse_spectra[1],
                     p * l.bins);
  }
  return l;
}

namespace {
bool all_zero(const std::vector<float>& values) {
  for (float v : values)
    if (v != 0.0f) return false;
  return true;
}
}  // namespace

void ConvolverLevel::finish_block() {
  size_t b = block, n = 2 * b, bn = bins;
  // `input` is the 2b window of the previous block followed by the new one. When both channels are
  // all zero, the window's spectrum is zero. The slot's stale spectrum then stays in place, but
  // its flag makes the loop skip it.
  bool silent = all_zero(input[0]) && all_zero(input[1]);
  if (!silent) {
    std::copy(input[0].begin(), input[0].end(), work_re.begin());
    std::copy(input[1].begin(), input[1].end(), work_im.begin());
    fft.transform(work_re, work_im, -1.0f);
    separate_spectra(work_re.data(), work_im.data(), n, input_spectra[0], input_spectra[1], spectrum_index * bn);
  }
  // Keeps silent_slots equal to the number of set flags. Example: a slot that was silent (1) and
  // now sounds (0) changes the count by 0 − 1.
  silent_slots += size_t(silent) - size_t(silent_slot[spectrum_index]);
  silent_slot[spectrum_index] = uint8_t(silent);
  if (silent_slots == partitions) {
    // Every input block in reach was silent: the output block is exactly zero.
    for (int c = 0; c < 2; c++) std::fill(output[c].begin(), output[c].end(), 0.0f);
    // Moves the new half into the old half, so the next window is the last two blocks in order.
    // process then refills the second half.
    for (int c = 0; c < 2; c++) std::copy(input[c].begin() + b, input[c].end(), input[c].begin());
    // finish_block only runs for levels with partitions > 0, so this modulo never divides by zero.
    spectrum_index = (spectrum_index + 1) % partitions;
    position = 0;
    return;
  }
  for (int c = 0; c < 2; c++) {
    std::fill(accumulator[c].real.begin(), accumulator[c].real.end(), 0.0f);
    std::fill(accumulator[c].imag.begin(), accumulator[c].imag.end(), 0.0f);
  }
  // Sounding slots are taken two at a time (a zero spectrum adds exactly nothing).
  size_t held = SIZE_MAX, held_slot = 0;
  for (size_t j = 0; j < partitions; j++) {
    // The spectrum from j blocks ago pairs with partition j. Example: P = 15, spectrum_index 3, j
    // 5 gives slot (3 + 15 − 5) % 15 = 13.
    size_t slot = (spectrum_index + partitions - j) % partitions;
    if (silent_slot[slot]) continue;
    // The first sounding slot waits. The next one triggers one multiply_add2 for both, and an odd
    // one left over goes through multiply_add after the loop. `held` keeps the partition index and
    // `held_slot` the ring slot.
    if (held == SIZE_MAX) {
      held = j;
      held_slot = slot;
      continue;
    }
    for (int c = 0; c < 2; c++) {
      const SplitComplex &x = input_spectra[c], &h = impulse_spectra[c];
      multiply_add2(accumulator[c].real.data(), accumulator[c].imag.data(), x.real.data() + held_slot * bn,
                    x.imag.data() + held_slot * bn, h.real.data() + held * bn, h.imag.data() + held * bn,
                    x.real.data() + slot * bn, x.imag.data() + slot * bn, h.real.data() + j * bn,
                    h.imag.data() + j * bn, bn);
    }
    held = SIZE_MAX;
  }
  if (held != SIZE_MAX) {
    for (int c = 0; c < 2; c++) {
      const SplitComplex &x = input_spectra[c], &h = impulse_spectra[c];
      multiply_add(accumulator[c].real.data(), accumulator[c].imag.data(), x.real.data() + held_slot * bn,
                   x.imag.data() + held_slot * bn, h.real.data() + held * bn, h.imag.data() + held * bn, bn);
    }
  }
  // Both channels' accumulators are packed into one spectrum, so a single inverse serves the
  // stereo pair.
  pack_spectra(accumulator[0], accumulator[1], n, work_re.data(), work_im.data());
  fft.transform(work_re, work_im, 1.0f);
  // This supplies the 1/n that the +1 transform leaves out.
  float scale = 1.0f / float(n);
  // Only the second half of the circular result is the linear convolution, as overlap-save
  // requires; the first half is aliased. The output is played during the next block, which matches
  // the level's impulse starting at sample b.
  for (size_t i = 0; i < b; i++) {
    output[0][i] = work_re[b + i] * scale;
    output[1][i] = work_im[b + i] * scale;
  }
  for (int c = 0; c < 2; c++) std::copy(input[c].begin() + b, input[c].end(), input[c].begin());
  // The next block's spectrum overwrites the oldest slot.
  spectrum_index = (spectrum_index + 1) % partitions;
  position = 0;
}

Convolver Convolver::create(const std::vector<float>& left, const std::vector<float>& right, double sample_rate) {
  if (left.size() != right.size()) panic("The impulse's channels differ in length.");
  float g = convolver_gain(left, right, sample_rate);
  std::vector<float> l(left), r(right);
  for (float& v : l) v *= g;
  for (float& v : r) v *= g;
  Convolver c;
  for (size_t k = 0; k < 128; k++) {
    // The taps are reversed, head_taps[k] = h[127 − k], so dot128 over history running oldest to
    // newest pairs h[0] with the newest sample.
    size_t i = 127 - k;
    c.head_taps[0][k] = i < l.size() ? l[i] : 0.0f;
    c.head_taps[1][k] = i < r.size() ? r[i] : 0.0f;
  }
  c.levels[0] = ConvolverLevel::create(l, r, 128, 2048);
  c.levels[1] = ConvolverLevel::create(l, r, 2048, SIZE_MAX);
  return c;
}

std::pair<float, float> Convolver::process(float left, float right) {
  size_t p = head_position;
  // Each sample is stored at p and at p + 128, so the last 128 inputs are always contiguous from p
  // + 1 to p + 128 with no wrap. Example: at p = 5 the window is 6 .. 133, where 128 .. 133 are
  // the copies written at positions 0 .. 5.
  head_history[0][p] = left;
  head_history[0][p + 128] = left;
  head_history[1][p] = right;
  head_history[1][p + 128] = right;
  float head_l = dot128(head_taps[0].data(), head_history[0].data() + p + 1);
  float head_r = dot128(head_taps[1].data(), head_history[1].data() + p + 1);
  // The mask wraps only because the ring length is 128.
  head_position = (p + 1) & 127;
  float out_l = head_l, out_r = head_r;
  for (ConvolverLevel& level : levels) {
    if (level.partitions == 0) continue;
    size_t q = level.position;
    // The output is read before the input is stored. The finish_block triggered below overwrites
    // `output` for the block that follows.
    out_l += level.output[0][q];
    out_r += level.output[1][q];
    level.input[0][level.block + q] = left;
    level.input[1][level.block + q] = right;
    level.position = q + 1;
    if (level.position == level.block) level.finish_block();
  }
  return {out_l, out_r};
}
