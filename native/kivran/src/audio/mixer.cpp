// The mixer.
#include "audio/mixer.h"

#include <algorithm>

Mixer Mixer::create(double sample_rate, double gain, std::shared_ptr<TrackCell> track) {
  Mixer m;
  // A resampler is made here only when the track is already present. Otherwise render makes it
  // once the track appears.
  if (const Track* t = track->get()) m.resampler.emplace(t->sample_rate, sample_rate);
  m.crossing = Crossing::create(sample_rate);
  m.lowpass = Biquad::create(BiquadMode::LowPass, 20000.0, 0.9, sample_rate);
  m.cutoff = Smoothed::create(0.12, sample_rate, 20000.0);
  m.gain = Smoothed::create(0.08, sample_rate, gain);
  m.frames = 0;
  m.sample_rate = sample_rate;
  m.track = std::move(track);
  return m;
}

Mixer Mixer::with_shared(double sample_rate, double gain, std::optional<Track> track) {
  auto cell = std::make_shared<TrackCell>();
  if (track) cell->store(std::move(*track));
  return create(sample_rate, gain, std::move(cell));
}

void Mixer::render(std::span<float> left, std::span<float> right) {
  const Track* music = track->get();
  if (!resampler && music) resampler.emplace(music->sample_rate, sample_rate);  // in place: no allocation
  bool playing = music && resampler;
  size_t n = std::min(left.size(), right.size());
  for (size_t i = 0; i < n; i++) {
    // t is taken before `frames` advances, so it matches now() at the start of each frame.
    double t = double(frames) / sample_rate;
    double ml = 0.0, mr = 0.0;
    if (playing) {
      auto [l, r] = resampler->next(*music);
      ml = l;
      mr = r;
    }
    // Frames count from 0, so the first frame is a tick, and then every 128th.
    bool tick = frames % 128 == 0;
    auto [cl, cr] = crossing.render(t, tick);
    float g = gain.next(t, tick);
    float f = cutoff.next(t, tick);
    lowpass.set_frequency(f);
    // Channel indices 0 and 1 keep separate filter state in the one biquad.
    double yl = lowpass.process(0, ml);
    double yr = lowpass.process(1, mr);
    // The gain scales the crossing layer and the filtered track together.
    left[i] = float((cl + yl) * double(g));
    right[i] = float((cr + yr) * double(g));
    frames += 1;
  }
}
