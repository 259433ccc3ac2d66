// The mixer: music through the steered low-pass plus the crossing layer, and no allocation
// while it renders.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "audio/mixer.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every allocation of this test program passes through here, so a test can count them.
namespace {
std::atomic<uint64_t> allocations{0};
}
// Replaces the global allocator so that every `new` in the process bumps the counter. A request of
// zero bytes is raised to one because `malloc(0)` may return null, which would then be mistaken
// for failure and throw.
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The array form delegates to the scalar form, so each `new[]` is counted exactly once.
void* operator new[](size_t size) { return operator new(size); }
// `aligned_alloc` wants the size rounded up to a multiple of the alignment. For example, 40 bytes
// at alignment 32 becomes (40 + 31) / 32 * 32 = 64 bytes.
void* operator new(size_t size, std::align_val_t align) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  size_t a = size_t(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
// Memory from both `malloc` and `aligned_alloc` is released with `free`, so each delete overload,
// sized or aligned or not, can call it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {
constexpr double RATE = 48000.0;

// Builds interleaved stereo with the right channel the negation of the left, at amplitude 0.5.
// This lets a test notice swapped or merged channels.
Track sine_track(size_t frames, double rate, double frequency) {
  Track t;
  t.frames = frames;
  t.sample_rate = rate;
  for (size_t i = 0; i < frames; i++) {
    float v = float(0.5 * std::sin(2.0 * M_PI * frequency * double(i) / rate));
    t.samples.push_back(v);
    t.samples.push_back(-v);
  }
  return t;
}

// The mixer renders min(3000, 2000) = 2000 frames. It zeroes exactly those, leaves `l[2000..]` as
// it was, and advances its frame count by 2000. No track means no resampler is built.
TEST(Mixer, WithoutTrackOrCommandsIsSilentAndCounts) {
  Mixer m = Mixer::with_shared(RATE, 0.9, std::nullopt);
  std::vector<float> l(3000, 1.0f), r(2000, 1.0f);
  m.render(l, r);
  EXPECT_EQ(m.frames, 2000u);  // the shorter list decides
  for (size_t i = 0; i < 2000; i++) ASSERT_EQ(l[i], 0.0f);
  EXPECT_EQ(l[2500], 1.0f);
  EXPECT_FALSE(m.resampler.has_value());
}

// `ASSERT_EQ` on floats demands bit-for-bit agreement. The mixer must therefore filter each
// channel in double through a low-pass that starts at 20000 Hz with Q 0.9, multiply by the gain as
// a float widened to double, and only then round to float.
TEST(Mixer, MusicAtEqualRatesThroughTheOpenLowPass) {
  Track t = sine_track(48000, RATE, 440.0);
  Mixer m = Mixer::with_shared(RATE, 0.5, t);
  ASSERT_TRUE(m.resampler.has_value());
  std::vector<float> l(4800), r(4800);
  m.render(l, r);
  Biquad reference = Biquad::create(BiquadMode::LowPass, 20000.0, 0.9, RATE);
  for (size_t i = 0; i < 4800; i++) {
    double yl = reference.process(0, t.samples[2 * i]);
    double yr = reference.process(1, t.samples[2 * i + 1]);
    ASSERT_EQ(l[i], float(yl * double(0.5f))) << i;
    ASSERT_EQ(r[i], float(yr * double(0.5f))) << i;
  }
}

// The first render sees an empty cell and builds no resampler. After `store`, the next render
// starts the track at its frame 0 even though the mixer's clock is already at frame 1000. That is
// why its output equals a fresh mixer's first 1000 frames.
TEST(Mixer, MusicStartsAtItsFirstFrameOnceTheCellFills) {
  auto cell = std::make_shared<TrackCell>();
  Mixer m = Mixer::create(RATE, 1.0, cell);
  std::vector<float> l(1000), r(1000);
  m.render(l, r);
  EXPECT_FALSE(m.resampler.has_value());
  Track t = sine_track(48000, RATE, 440.0);
  Mixer fresh = Mixer::with_shared(RATE, 1.0, t);
  cell->store(t);
  m.render(l, r);
  std::vector<float> fl(1000), fr(1000);
  fresh.render(fl, fr);
  EXPECT_EQ(l, fl);  // the music begins at frame 0 whatever the mixer's clock says
  EXPECT_EQ(m.frames, 2000u);
}

// The window covers frames 84000–96000, 1.75–2 s in, long after the glide toward 700 Hz has
// finished. The open filter passes the 5 kHz tone, while the closed one must cut its energy below
// 1 %.
TEST(Mixer, CutoffClosesOnTheMusic) {
  Track t = sine_track(48000, RATE, 5000.0);
  Mixer open = Mixer::with_shared(RATE, 1.0, t), closed = Mixer::with_shared(RATE, 1.0, t);
  closed.cutoff.set_target(700.0, 0.0);
  std::vector<float> ol(96000), orr(96000), cl(96000), cr(96000);
  open.render(ol, orr);
  closed.render(cl, cr);
  double eo = 0, ec = 0;
  for (size_t i = 84000; i < 96000; i++) eo += ol[i] * ol[i], ec += cl[i] * cl[i];
  EXPECT_LT(ec, eo * 0.01);
  EXPECT_EQ(closed.lowpass.frequency, 700.0f);  // settled exactly on the target
}

// The gain glides exponentially with a time constant of 3840 frames, which is 0.08 s at 48 kHz.
// After 9600 frames that gives 0.9 × (1 − e^−2.5) ≈ 0.826. A 100 Hz sine at 0.5 moves at most
// about 0.0065 per frame, so any step in the gain would break the 0.02 bound.
TEST(Mixer, GainGlidesWithoutJumps) {
  Track t = sine_track(48000, RATE, 100.0);
  Mixer m = Mixer::with_shared(RATE, 0.0, t);
  m.gain.set_target(0.9, 0.0);
  std::vector<float> l(9600), r(9600);
  m.render(l, r);
  EXPECT_NEAR(m.gain.value, 0.9 * (1.0 - std::exp(-9600.0 / 3840.0)), 1e-3);
  for (size_t i = 1; i < 9600; i++) ASSERT_LT(std::fabs(l[i] - l[i - 1]), 0.02f) << i;
}

// The whoosh is applied before counting starts, so only rendering is measured.
TEST(Mixer, RenderAllocatesNothing) {
  Track t = sine_track(44100, 44100.0, 440.0);
  auto cell = std::make_shared<TrackCell>();
  Mixer m = Mixer::create(RATE, 0.9, cell);
  std::vector<float> l(1024), r(1024);
  m.crossing.apply(AudioCommand::whoosh(2000.0, 0.2, 0.0), 0.0);
  uint64_t before = allocations.load();
  m.render(l, r);
  EXPECT_EQ(allocations.load(), before);
  // The track is at 44.1 kHz, so the resampler must actually convert rates.
  cell->store(t);  // the resampler appears on the next call, built in place
  for (int i = 0; i < 4; i++) m.crossing.apply(AudioCommand::trigger(m.now()), m.now());
  m.cutoff.set_target(900.0, m.now());
  before = allocations.load();
  // The 200 buffers of 1024 frames last about 4.3 s. In that span the resampler is built, four
  // voices start, sound and are pruned, and the cutoff glides, all with the allocation count
  // unchanged.
  for (int i = 0; i < 200; i++) m.render(l, r);  // voices start, sound and are pruned
  EXPECT_EQ(allocations.load(), before);
  EXPECT_TRUE(m.resampler.has_value());
  EXPECT_TRUE(m.crossing.voices.empty());
}
}  // namespace
