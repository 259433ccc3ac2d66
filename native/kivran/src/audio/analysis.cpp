// Band levels, smoothing, spectral flux with running statistics, kicks, onsets and the envelope.
#include "audio/analysis.h"

#include <algorithm>
#include <cmath>

#include "settings.h"

namespace {
// Exponential approach factor for rate r over d seconds.
double approach(double rate, double d) { return 1.0 - std::exp(-rate * d); }

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// Running mean and variance with an exponential forgetting factor.
void track(double value, double p, double& mean, double& variance) {
  double delta = value - mean;
  mean += p * delta;
  variance = (variance + delta * delta * p) * (1.0 - p);
}

// Mean of `values` over [from, to), 0 for an empty range.
double mean_of(const std::array<float, Analysis::BANDS>& values, size_t from, size_t to) {
  to = std::min(to, values.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (size_t k = from; k < to; k++) sum += values[k];
  return sum / double(to - from);
}

// Moves `value` toward `target` at the attack rate when rising, the release rate otherwise.
void follow(double& value, double target, double attack, double release, double d) {
  double rate = target > value ? attack : release;
  value += (target - value) * approach(rate, d);
}
}  // namespace

Analysis Analysis::create(double sample_rate, size_t fft_size) {
  Analysis a;
  a.band_table(sample_rate, fft_size);
  return a;
}

void Analysis::band_table(double sample_rate, size_t fft_size) {
  double w = sample_rate / double(fft_size);
  double ratio = 16000.0 / 30.0;
  for (size_t k = 0; k < BANDS; k++) {
    bands[k].lo = 30.0 * std::pow(ratio, double(k) / double(BANDS)) / w;
    bands[k].hi = 30.0 * std::pow(ratio, double(k + 1) / double(BANDS)) / w;
  }
  normalised.assign(fft_size / 2, 0.0f);
}

double band_level(std::span<const float> normalised, double hi, double lo) {
  size_t n = normalised.size();
  if (n == 0) return 0.0;
  if (hi - lo >= 1.0) {
    double first = std::max(std::floor(lo), 0.0);
    double last = std::min(std::ceil(hi), double(n));
    double best = 0.0;
    bool any = false;
    for (double i = first; i < last; i += 1.0) {
      float v = normalised[size_t(i)];
      if (std::isnan(v)) continue;
      if (!any || v > best) best = v;
      any = true;
    }
    return best;
  }
  double p = (hi + lo) / 2.0 - 0.5;
  double fi = std::max(std::floor(p), 0.0);
  size_t i = std::min(size_t(fi), n - 1);
  size_t j = std::min(i + 1, n - 1);
  double t = std::clamp(p - double(i), 0.0, 1.0);
  double a = normalised[i];
  double b = normalised[j];
  return a + (b - a) * t;
}

void Analysis::update(std::span<const float> spectrum, std::span<const float>, double dt) {
  Settings s = settings::current();

  // 1. Decibels to 0..1; bins the spectrum doesn't reach keep their value.
  size_t bins = std::min(spectrum.size(), normalised.size());
  double range = s.spectrum_max_db - s.spectrum_min_db;
  for (size_t i = 0; i < bins; i++)
    normalised[i] = float(std::clamp((double(spectrum[i]) - s.spectrum_min_db) / range, 0.0, 1.0));

  // 2. Every rate and timer sees at most 50 ms.
  double d = std::min(dt, 0.05);

  // 3. Band levels and their largest.
  double g = 0.0;
  bool any = false;
  for (size_t k = 0; k < BANDS; k++) {
    double level = band_level(normalised, bands[k].hi, bands[k].lo);
    raw[k] = float(level);
    if (std::isnan(level)) continue;
    if (!any || level > g) g = level;
    any = true;
  }

  // 4. The decaying peak normalises the bands, never below the floor.
  double decayed = s.peak_half_life > 0.0 ? peak * std::exp2(-d / s.peak_half_life) : 0.0;
  peak = std::max(g, decayed);
  double norm = std::max(peak, s.peak_floor);
  for (auto& r : raw) r = float(std::min(double(r) / norm, 1.0));

  // 5. The smoothed spectrum and its bytes.
  for (size_t k = 0; k < BANDS; k++) {
    double rate = raw[k] > smooth[k] ? s.spectrum_attack : s.spectrum_release;
    smooth[k] = float(smooth[k] + (raw[k] - smooth[k]) * approach(rate, d));
    float scaled = std::round(smooth[k] * 255.0f);
    spectrum_bytes[k] = std::isnan(scaled) ? 0 : uint8_t(std::clamp(scaled, 0.0f, 255.0f));
  }

  // 6. The three ranges.
  follow(bass, mean_of(raw, 0, bass_end), s.band_attack, s.band_release, d);
  follow(mid, mean_of(raw, bass_end, mid_end), s.band_attack, s.band_release, d);
  follow(treble, mean_of(raw, mid_end, BANDS), s.band_attack, s.band_release, d);

  // 7. Spectral flux over all bands and over the bass.
  double flux_sum = 0.0, bass_sum = 0.0;
  for (size_t k = 0; k < BANDS; k++) {
    double f = std::max(double(raw[k]) - double(previous[k]), 0.0);
    previous[k] = raw[k];
    flux_sum += f;
    if (k < bass_end) bass_sum += f;
  }
  double flux = flux_sum / double(BANDS);
  double bass_flux = bass_sum / double(std::max(bass_end, 1u));

  // 8. Timers.
  since_onset += d;
  since_kick += d;

  // 9. Thresholds against the statistics as they stood before this frame.
  double sens = 0.5 * s.sensitivity + 0.5;
  bool flux_over = flux > flux_mean + std::sqrt(flux_variance) * s.onset_threshold / sens + 0.004;
  bool bass_over = bass_flux > bass_flux_mean + std::sqrt(bass_flux_variance) * s.kick_threshold / sens + 0.01;

  // 10. Kick.
  bool kick_ready = since_kick > s.kick_min_interval;
  if (bass_over && kick_ready) {
    kick_count += 1;
    since_kick = 0.0;
  }

  // 11. Onset: a kick needs only 70 ms of quiet, a general flux onset the minimum interval.
  if ((bass_over && kick_ready && since_onset > 0.07) || (flux_over && since_onset > s.onset_min_interval)) {
    onset = 1.0;
    since_onset = 0.0;
  }

  // 12. Statistics.
  double p = 1.0 - std::exp(-d / 1.2);
  track(flux, p, flux_mean, flux_variance);
  track(bass_flux, p, bass_flux_mean, bass_flux_variance);

  // 13. Energy against its slow baseline, shaped into the envelope.
  double energy = 0.5 * bass + 0.35 * mid + 0.15 * treble;
  baseline += (energy - baseline) * (1.0 - std::exp(-d / s.energy_baseline_time));
  double x = clamp01((energy - baseline) / s.envelope_width + s.envelope_offset);
  double shaped = x * x * (3.0 - 2.0 * x);
  double held = 0.9 * onset;
  double target = std::isnan(held) || std::isnan(shaped) ? shaped : std::max(shaped, held);
  follow(envelope, target, s.envelope_attack, s.envelope_release, d);

  // 14. Onset decay, after the envelope has seen this frame's onset.
  onset *= s.onset_half_life > 0.0 ? std::exp2(-d / s.onset_half_life) : 0.0;
}
