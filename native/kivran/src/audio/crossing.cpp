// The crossing layer.
#include "audio/crossing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>

const std::array<double, 10> CHORD_FREQUENCIES = {
    109.55612852962227, 110.44566983515075, 164.1449594815186,  165.4777349593745,  219.11225705924454,
    220.8913396703015,  292.4750245818989,  294.84977639809426, 328.2998786110854, 330.96551043418856,
};

namespace {
// A process-wide counter. Each seeded() call gets a distinct value, so two generators seeded
// within the same nanosecond still differ.
std::atomic<uint64_t> seed_counter{0};
}

NoiseGenerator NoiseGenerator::from_seed(uint64_t ns, uint64_t c) {
  // The counter and the clock reading are mixed through shift-xor-multiply rounds. The final `| 1`
  // makes the state odd, so it is never 0, a value xorshift would stay at forever.
  uint64_t z = (ns ^ (c * 0x2545F4914F6CDD1DULL)) + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z = z ^ (z >> 31);
  return NoiseGenerator{z | 1};
}

NoiseGenerator NoiseGenerator::seeded() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock reading before the epoch is clamped to 0 instead of wrapping.
  uint64_t stamp = ns < 0 ? 0 : uint64_t(ns);
  uint64_t c = seed_counter.fetch_add(1, std::memory_order_relaxed);
  return from_seed(stamp, c);
}

double NoiseGenerator::next_uniform() {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  // The top 53 bits of the multiplied state are scaled by 2^−53, giving values in [0, 1) that
  // never reach 1.
  return double((state * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
}

std::pair<std::vector<float>, std::vector<float>> noise_impulse(double duration, double sample_rate,
                                                               NoiseGenerator& noise) {
  // Example: 3.5 s at 44100 Hz gives 154350 samples. A zero or negative length gives empty
  // channels.
  double length = std::ceil(duration * sample_rate);
  size_t n = length > 0.0 ? size_t(length) : 0;
  std::pair<std::vector<float>, std::vector<float>> out;
  for (auto* channel : {&out.first, &out.second}) {
    channel->resize(n);
    for (size_t i = 0; i < n; i++) {
      // The fade falls from 1 at the first sample to 1/n at the last and is then cubed. n is
      // nonzero inside this loop, so the division is defined.
      double fade = 1.0 - double(i) / double(n);
      (*channel)[i] = float(fade * fade * fade * (2.0 * noise.next_uniform() - 1.0));
    }
  }
  return out;
}

Voice Voice::create(double start, double sample_rate) {
  using C = EnvelopeCurve;
  Voice v;
  v.start = start;
  // Each envelope rests at its initial value until the Step at `start`, then moves. The cutoff
  // falls from 3200 to 380 Hz by start + 0.5. The cluster ends at start + 1.0, after its amplitude
  // has reached 0.0001 at start + 0.9. The sine ends at start + 0.65.
  v.cluster_cutoff = Envelope::create(350.0, {{C::Step, start, 3200.0}, {C::Exponential, start + 0.5, 380.0}});
  v.cluster_amplitude = Envelope::create(
      1.0, {{C::Step, start, 0.0}, {C::Linear, start + 0.006, 0.08}, {C::Exponential, start + 0.9, 0.0001}});
  v.sine_frequency = Envelope::create(440.0, {{C::Step, start, 110.0}, {C::Exponential, start + 0.25, 55.0}});
  v.sine_amplitude = Envelope::create(1.0, {{C::Step, start, 0.25}, {C::Exponential, start + 0.6, 0.0001}});
  v.cluster_filter = Biquad::create(BiquadMode::LowPass, 3200.0, 6.0, sample_rate);
  // The increment is cycles per sample.
  for (size_t i = 0; i < 10; i++) v.saw_increments[i] = CHORD_FREQUENCIES[i] / sample_rate;
  v.cluster_end = start + 1.0;
  v.sine_end = start + 0.65;
  return v;
}

Crossing Crossing::create(double rate) {
  Crossing x;
  NoiseGenerator generator = NoiseGenerator::seeded();
  // The same generator then draws the impulse, so the loop noise and the reverb noise come from
  // different draws.
  size_t noise_length = size_t(std::floor(2.0 * rate));
  x.noise.resize(noise_length);
  for (float& v : x.noise) v = float(2.0 * generator.next_uniform() - 1.0);
  x.echo_filter = Biquad::create(BiquadMode::LowPass, 1800.0, 1.0, rate);
  // The line is longer than echo_delay, so the read position in render always falls inside it.
  x.delay.assign(size_t(std::ceil(0.375 * rate)) + 2, 0.0f);
  {
    auto impulse = noise_impulse(3.5, rate, generator);
    x.reverb = Convolver::create(impulse.first, impulse.second, rate);
  }
  // apply pushes only while size < MAX_VOICES, so with this capacity push_back never reallocates.
  x.voices.reserve(MAX_VOICES);
  x.whoosh_filter = Biquad::create(BiquadMode::BandPass, 300.0, 1.4, rate);
  x.echo_delay = 0.375 * rate;
  x.write_index = 0;
  x.noise_index = 0;
  x.whoosh_frequency = Smoothed::create(0.08, rate, 300.0);
  x.whoosh_gain = Smoothed::create(0.08, rate, 0.0);
  x.sample_rate = rate;
  return x;
}

void Crossing::apply(const AudioCommand& command, double now) {
  if (command.kind() == AudioCommandKind::Whoosh) {
    // A whoosh command sets the frequency target from `a` and the gain target from `b`, both with
    // `c`. Any other command starts a voice, and it is dropped when four voices already exist.
    whoosh_frequency.set_target(command.a, command.c);
    whoosh_gain.set_target(command.b, command.c);
    return;
  }
  if (voices.size() >= MAX_VOICES) return;
  double start = std::fmax(command.a, now);  // a voice asked for the past starts now
  voices.push_back(Voice::create(start, sample_rate));
}

namespace {
// One sample of the ten-saw cluster, each saw read half a cycle ahead with a PolyBLEP step.
double cluster_saws(Voice& v) {
  double s = 0.0;
  for (size_t i = 0; i < 10; i++) {
    double p = v.saw_phases[i], d = v.saw_increments[i];
    // q is the phase shifted half a cycle, and w is the naive saw in [−1, 1). The two branches
    // apply the PolyBLEP correction within one increment after and before the wrap. Example: d
    // 0.0025, q 0.001 gives r 0.4 and a correction of −0.36, so w goes from −0.998 to −0.638.
    double q = (p + 0.5) - std::floor(p + 0.5);
    double w = 2.0 * q - 1.0;
    if (d > q) {
      double r = q / d;
      w -= 2.0 * r - r * r - 1.0;
    } else if (q > 1.0 - d) {
      double r = (q - 1.0) / d;
      w -= r * r + 2.0 * r + 1.0;
    }
    s += w / 1.1785;
    double next = p + d;
    v.saw_phases[i] = next - std::floor(next);
  }
  return s;
}
}  // namespace

std::pair<double, double> Crossing::render(double t, bool tick) {
  double x = noise[noise_index];
  noise_index = noise_index + 1 == noise.size() ? 0 : noise_index + 1;

  float f = whoosh_frequency.next(t, tick);
  whoosh_filter.set_frequency(f);
  double m = whoosh_filter.process(0, x);
  float g = whoosh_gain.next(t, tick);
  double whoosh = double(g) * m;

  double cluster = 0.0, sub = 0.0;
  for (Voice& v : voices) {
    // Voices that have not started yet are skipped, so their envelopes are only queried at times
    // from their start on, which are rising.
    if (v.start > t) continue;
    if (t < v.cluster_end) {
      double s = cluster_saws(v);
      double c = v.cluster_cutoff.value_at(t);
      v.cluster_filter.set_frequency(c);
      double y = v.cluster_filter.process(0, s);
      cluster += v.cluster_amplitude.value_at(t) * y;
    }
    if (t < v.sine_end) {
      double w = std::sin(2.0 * std::numbers::pi * v.sine_phase);
      sub += v.sine_amplitude.value_at(t) * w;
      double freq = v.sine_frequency.value_at(t);
      // The phase advances using the frequency at t, then wraps into [0, 1).
      double next = freq / sample_rate + v.sine_phase;
      v.sine_phase = next - std::floor(next);
    }
  }

  // (write_index - echo_delay) modulo the line length; both terms lie below the length, so the
  // remainder is the difference itself, raised by one length when negative.
  double length = double(delay.size());
  double r = double(write_index) - echo_delay;
  // Example: at 44100 Hz echo_delay is 16537.5 and the length is 16540. At write_index 0, r = 2.5,
  // so i is 2, j is 3 and k is 0.5, and the read is the mean of the two taps.
  if (r < 0.0) r += length;
  double rf = std::floor(r);
  size_t i = size_t(rf) % delay.size();
  size_t j = i + 1 == delay.size() ? 0 : i + 1;
  double k = r - rf;
  double delayed = double(delay[i]) + (double(delay[j]) - double(delay[i])) * k;
  double e = echo_filter.process(0, delayed);
  // The filtered echo, scaled by 0.55, is fed back with the new cluster, so each repeat is quieter
  // and darker than the last.
  delay[write_index] = float(0.55 * e + cluster);
  write_index = write_index + 1 == delay.size() ? 0 : write_index + 1;

  // The sub sine stays out of the reverb input. It is added only to the direct output.
  double dry = whoosh + cluster;
  float in_l = float(0.6 * (dry + echo_pan[0] * e));
  float in_r = float(0.6 * (dry + echo_pan[1] * e));
  auto [rl, rr] = reverb.process(in_l, in_r);

  // Finished voices are removed only on ticks, after every voice has rendered this sample.
  if (tick)
    std::erase_if(voices, [t](const Voice& v) { return t >= v.cluster_end && t >= v.sine_end; });

  double left = double(rl) + ((sub + dry) + echo_pan[0] * e);
  double right = double(rr) + ((sub + dry) + echo_pan[1] * e);
  return {left, right};
}
