// The output stream's data callback (chunks, layouts, formats), its error callback and the
// command channel, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "audio/control.h"
#include "audio/output.h"

namespace {
constexpr double RATE = 48000.0;

// Signed formats map +1 and −1 to their extremes. Unsigned formats are offset by half their range,
// so silence is 128 or 32768. NaN becomes 0.
TEST(Conversion, FullScaleAndSilencePerFormat) {
  EXPECT_EQ(to_i8(1.0f), 127);
  EXPECT_EQ(to_i8(-1.0f), -128);
  EXPECT_EQ(to_i16(1.0f), 32767);
  EXPECT_EQ(to_i16(-1.0f), -32768);
  EXPECT_EQ(to_i32(1.0f), 2147483647);
  EXPECT_EQ(to_i32(-1.0f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(to_i32(std::nanf("")), 0);
  EXPECT_EQ(to_u8(0.0f), 128);
  EXPECT_EQ(to_u16(0.0f), 32768);
  EXPECT_EQ(to_u8(1.0f), 255);
  EXPECT_EQ(to_u8(-1.0f), 0);
  EXPECT_EQ(to_u16(-1.0f), 0);
  EXPECT_EQ(to_u16(1.0f), 65535);
  // Truncation toward zero on both sides.
  EXPECT_EQ(to_i8(0.5f / 128.0f * 3.0f), 1);
  EXPECT_EQ(to_i8(-0.5f / 128.0f * 3.0f), -1);
  // 0.25 giving 8192 shows that the 16-bit scale is 32768, so +1.0 reaches 32767 only by clamping.
  // Likewise −0.00001 × 32768 ≈ −0.33 truncates to 0.
  EXPECT_EQ(to_i16(0.25f), 8192);
  EXPECT_EQ(to_i16(-0.00001f), 0);
}

// The left channel swings ±1.5 and so must be clamped, while the right channel at ±0.45 never is.
Track sine_track(size_t frames) {
  Track t;
  t.frames = frames;
  t.sample_rate = RATE;
  for (size_t i = 0; i < frames; i++) {
    float v = float(1.5 * std::sin(2.0 * M_PI * 220.0 * double(i) / RATE));  // beyond full scale
    t.samples.push_back(v);
    t.samples.push_back(0.3f * v);
  }
  return t;
}

// Pairs an output state with a reference mixer built the same way, so the reference renders the
// frames the callback should produce. The control gain is set to 1.0 to match the mixer's own
// gain. This way, the callback copying control values changes nothing relative to the reference.
struct Rig {
  std::shared_ptr<AudioControl> control = std::make_shared<AudioControl>();
  std::unique_ptr<OutputState> state;
  CommandSender sender;
  Mixer reference = Mixer::with_shared(RATE, 1.0, sine_track(48000));

  explicit Rig(uint32_t channels) {
    control->gain.store(1.0);
    auto [tx, rx] = command_channel();
    sender = tx;
    state = OutputState::create(std::move(rx), Mixer::with_shared(RATE, 1.0, sine_track(48000)), control, channels);
  }
  // The reference mixer's next n frames, clamped.
  std::pair<std::vector<float>, std::vector<float>> expected(size_t n) {
    std::vector<float> l(n), r(n);
    reference.render(l, r);
    // Clamps to [−1, 1], as the callback does before it writes samples.
    for (size_t i = 0; i < n; i++) l[i] = std::fmin(1.0f, std::fmax(-1.0f, l[i])), r[i] = std::fmin(1.0f, std::fmax(-1.0f, r[i]));
    return {l, r};
  }
};

TEST(OutputCallback, StereoFloatInChunksOfAtMost1024) {
  Rig rig(2);
  // 5001 floats hold 2500 whole frames. The callback renders those in chunks of at most 1024
  // frames (1024 + 1024 + 452) and must publish 2500 as its frame count.
  std::vector<float> buffer(2 * 2500 + 1, 7.0f);  // one stray sample past the last whole frame
  Mixer::fill_f32(*rig.state, buffer);
  EXPECT_EQ(rig.control->load_frames(), 2500u);
  auto [l, r] = rig.expected(2500);
  bool clipped = false;
  for (size_t i = 0; i < 2500; i++) {
    ASSERT_EQ(buffer[2 * i], l[i]) << i;
    ASSERT_EQ(buffer[2 * i + 1], r[i]) << i;
    clipped |= l[i] == 1.0f;
  }
  // Shows that the 1.5 amplitude really reached the clamp.
  EXPECT_TRUE(clipped);
  EXPECT_EQ(buffer.back(), 7.0f);  // left untouched
}

TEST(OutputCallback, EmptyBufferStillPublishesFrames) {
  Rig rig(2);
  std::vector<float> buffer(2 * 300);
  Mixer::fill_f32(*rig.state, buffer);
  // Overwrites the published count from outside. An empty buffer renders nothing, yet the callback
  // still stores its own total of 300 again.
  rig.control->store_frames(12345);
  std::vector<float> none;
  Mixer::fill_f32(*rig.state, none);
  EXPECT_EQ(rig.control->load_frames(), 300u);
}

// Buffers are prefilled with nonzero values, so channels beyond two must be written with the
// format's silence (128, 32768 or 0.0), not skipped.
TEST(OutputCallback, MonoGetsTheMeanSixChannelsGetSilenceBeyondTwo) {
  Rig mono(1);
  std::vector<int16_t> m(1500);
  Mixer::fill_i16(*mono.state, m);
  auto [l, r] = mono.expected(1500);
  for (size_t i = 0; i < 1500; i++) ASSERT_EQ(m[i], to_i16((l[i] + r[i]) * 0.5f)) << i;

  Rig six(6);
  std::vector<uint8_t> u(6 * 1100, 1);
  Mixer::fill_u8(*six.state, u);
  auto [sl, sr] = six.expected(1100);
  for (size_t i = 0; i < 1100; i++) {
    ASSERT_EQ(u[6 * i], to_u8(sl[i]));
    ASSERT_EQ(u[6 * i + 1], to_u8(sr[i]));
    for (size_t c = 2; c < 6; c++) ASSERT_EQ(u[6 * i + c], 128) << i;
  }
  Rig six16(6);
  std::vector<uint16_t> w(6 * 10, 1);
  Mixer::fill_u16(*six16.state, w);
  for (size_t i = 0; i < 10; i++) EXPECT_EQ(w[6 * i + 5], 32768);
  Rig wide(3);
  std::vector<double> d(3 * 10, 1.0);
  Mixer::fill_f64(*wide.state, d);
  auto [dl, dr] = wide.expected(10);
  for (size_t i = 0; i < 10; i++) {
    EXPECT_EQ(d[3 * i], double(dl[i]));
    EXPECT_EQ(d[3 * i + 2], 0.0);
  }
}

// In one callback, the queued triggers are drained and applied, and each control value is copied
// into its target.
TEST(OutputCallback, DrainsCommandsAndAppliesControlValues) {
  Rig rig(2);
  rig.control->whoosh_frequency.store(1500.0);
  rig.control->whoosh_gain.store(0.2);
  rig.control->cutoff.store(900.0);
  rig.control->gain.store(0.25);
  for (int i = 0; i < 5; i++) ASSERT_TRUE(rig.sender.offer(AudioCommand::trigger(0.0)));
  std::vector<int32_t> buffer(2 * 512);
  Mixer::fill_i32(*rig.state, buffer);
  Mixer& m = rig.state->mixer;
  EXPECT_EQ(m.crossing.voices.size(), 4u);  // the fifth found four voices
  EXPECT_FALSE(rig.state->commands.try_receive().has_value());
  EXPECT_EQ(m.crossing.whoosh_frequency.target, 1500.0f);
  EXPECT_EQ(m.crossing.whoosh_gain.target, 0.2f);
  EXPECT_EQ(m.cutoff.target, 900.0f);
  EXPECT_EQ(m.gain.target, 0.25f);
  // A target is stamped with the time of the buffer's first frame. That is 0 for the first buffer
  // and 512 / 48000 s for the second.
  EXPECT_EQ(m.gain.target_time, 0.0);
  Mixer::fill_i32(*rig.state, buffer);
  EXPECT_EQ(m.gain.target_time, 512.0 / RATE);  // stamped with the buffer's start
}

// A control value that is not finite leaves its target where it was: the stream is sample for
// sample the one of a twin that never saw it, never NaN and never stuck at full scale.
TEST(OutputCallback, ControlTargetsThatAreNotFiniteAreIgnored) {
  // 1e300 is finite as a double yet lies far beyond the range of a float, so it is tried alongside
  // NaN and infinity.
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    // A pointer to member lets one loop poison each of the four control fields in turn.
    AtomicF64 AudioControl::*field;
    const char* name;
  } fields[] = {{&AudioControl::cutoff, "cutoff"},
                {&AudioControl::gain, "gain"},
                {&AudioControl::whoosh_frequency, "whoosh_frequency"},
                {&AudioControl::whoosh_gain, "whoosh_gain"}};
  for (const Case& f : fields) {
    for (double bad : {nan, inf, 1e300}) {
      // A fresh pair for each field and value keeps a rejected value from carrying into the next
      // case.
      Rig rig(2), twin(2);
      twin.state->mixer = rig.state->mixer;  // the same noise and reverb
      for (Rig* r : {&rig, &twin}) {
        r->control->cutoff.store(900.0);
        r->control->gain.store(0.5);
        r->control->whoosh_frequency.store(1500.0);
        r->control->whoosh_gain.store(0.2);
      }
      // Past ten time constants every glide has settled, so keeping a target and setting it again
      // give the same samples.
      std::vector<float> out(2 * 2048), expected(2 * 2048);
      // The warm-up is 32 × 2048 = 65536 frames. That is well past ten time constants of the
      // 3840-frame gain glide, which come to 38400 frames.
      for (int k = 0; k < 32; k++) {
        Mixer::fill_f32(*rig.state, out);
        Mixer::fill_f32(*twin.state, expected);
      }
      (rig.control.get()->*f.field).store(bad);
      for (int k = 0; k < 8; k++) {
        Mixer::fill_f32(*rig.state, out);
        Mixer::fill_f32(*twin.state, expected);
        ASSERT_EQ(out, expected) << f.name << " = " << bad << ", buffer " << k;
      }
      Mixer& m = rig.state->mixer;
      EXPECT_EQ(m.cutoff.target, 900.0f) << f.name << " = " << bad;
      EXPECT_EQ(m.gain.target, 0.5f) << f.name << " = " << bad;
      EXPECT_EQ(m.crossing.whoosh_frequency.target, 1500.0f) << f.name << " = " << bad;
      EXPECT_EQ(m.crossing.whoosh_gain.target, 0.2f) << f.name << " = " << bad;
      // At gain 0.5 the left channel's 1.5 amplitude comes to roughly 0.75. A peak below 1.0 thus
      // shows the output never went to full scale.
      float peak = 0.0f;
      for (float v : out) {
        ASSERT_TRUE(std::isfinite(v)) << f.name << " = " << bad;
        peak = std::max(peak, std::fabs(v));
      }
      EXPECT_GT(peak, 0.01f) << f.name << " = " << bad;  // the music still sounds
      EXPECT_LT(peak, 1.0f) << f.name << " = " << bad;
    }
  }
}

// Losing the device, the host or the stream marks the output failed. An underrun or an
// unclassified error is only printed. Either way, one "Audio output: " line is printed.
TEST(StreamError, FatalKindsSetFailed) {
  using K = platform::AudioErrorKind;
  struct Case {
    K kind;
    bool fatal;
  } cases[] = {{K::DeviceNotAvailable, true}, {K::HostNotAvailable, true}, {K::StreamInvalidated, true},
               {K::BufferUnderrun, false},    {K::Other, false}};
  for (const Case& c : cases) {
    AudioControl control;
    testing::internal::CaptureStderr();
    on_stream_error(control, c.kind, "the device went away");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Audio output: the device went away\n");
    EXPECT_EQ(control.load_failed(), c.fatal);
  }
}

// The ring holds 16 commands. The seventeenth is refused rather than overwriting, commands come
// out first in first out, and draining frees room again.
TEST(CommandChannel, SixteenSlotsInOrderSeventeenthDropped) {
  auto [tx, rx] = command_channel();
  for (int i = 0; i < 16; i++) ASSERT_TRUE(tx.offer(AudioCommand::trigger(i)));
  EXPECT_FALSE(tx.offer(AudioCommand::trigger(16)));
  for (int i = 0; i < 16; i++) {
    auto c = rx.try_receive();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->a, double(i));
  }
  EXPECT_FALSE(rx.try_receive().has_value());
  EXPECT_TRUE(tx.offer(AudioCommand::whoosh(1, 2, 3)));  // room again
}

// A default sender has no ring to write to. Once the receiver is destroyed, offers on a live
// sender fail too.
TEST(CommandChannel, ClosedOrMissingEndsDrop) {
  CommandSender nowhere;
  EXPECT_FALSE(nowhere.offer(AudioCommand::trigger(0)));
  auto [tx, rx] = command_channel();
  { CommandReceiver gone = std::move(rx); }
  EXPECT_FALSE(tx.offer(AudioCommand::trigger(0)));
}

// Only tag 1 reads as a whoosh; any other tag falls back to a trigger.
TEST(CommandChannel, TagOtherThanOneIsATrigger) {
  EXPECT_EQ((AudioCommand{7, 1.0, 0, 0}).kind(), AudioCommandKind::Trigger);
  EXPECT_EQ((AudioCommand{1, 1.0, 0, 0}).kind(), AudioCommandKind::Whoosh);
}

// One producer thread and one consumer thread run at once. The received sequence must equal the
// accepted one, with nothing lost, repeated or reordered.
TEST(CommandChannel, ConcurrentProducerAndConsumerLoseNothingAccepted) {
  auto [tx, rx] = command_channel();
  std::atomic<bool> done{false};
  std::vector<double> received;
  std::thread consumer([&, r = std::move(rx)]() mutable {
    for (;;) {
      bool finished = done.load();  // read before draining: all earlier offers are then visible
      while (auto c = r.try_receive()) received.push_back(c->a);
      if (finished) break;
    }
  });
  std::vector<double> accepted;
  // Refused offers are not retried, so only accepted ones are expected at the other end.
  for (int i = 0; i < 20000; i++)
    if (tx.offer(AudioCommand::trigger(i))) accepted.push_back(i);
  done.store(true);
  consumer.join();
  EXPECT_EQ(received, accepted);
}
}  // namespace
