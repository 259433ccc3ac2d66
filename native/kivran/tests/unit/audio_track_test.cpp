// Track decoding, the set-once track cell and the resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/resampler.h"
#include "audio/track.h"
#include "support/ordinary_user.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {
fs::path fixture(const char* name) { return fs::path(KIVRAN_TEST_DATA) / "audio" / name; }

const Track& expect_track(const std::variant<Track, std::string>& result) {
  if (auto* message = std::get_if<std::string>(&result)) ADD_FAILURE() << *message;
  return std::get<Track>(result);
}

TEST(LoadTrack, MonoFileGivesEqualChannels) {
  auto result = load_track(fixture("mono-48k.mp3"));
  ASSERT_TRUE(std::holds_alternative<Track>(result));
  const Track& t = expect_track(result);
  EXPECT_EQ(t.sample_rate, 48000.0);
  EXPECT_EQ(t.samples.size(), 2 * t.frames);
  EXPECT_GT(t.frames, 14000u);  // 0.3 s plus the coder's delay and padding
  float peak = 0.0f;
  for (size_t i = 0; i < t.frames; i++) {
    ASSERT_EQ(t.samples[2 * i], t.samples[2 * i + 1]);
    peak = std::max(peak, std::fabs(t.samples[2 * i]));
  }
  EXPECT_GT(peak, 0.3f);
}

TEST(LoadTrack, StereoFileKeepsItsOwnRate) {
  auto result = load_track(fixture("stereo-44k.mp3"));
  ASSERT_TRUE(std::holds_alternative<Track>(result));
  const Track& t = expect_track(result);
  EXPECT_EQ(t.sample_rate, 44100.0);
  bool differ = false;
  for (size_t i = 0; i < t.frames; i++) differ |= t.samples[2 * i] != t.samples[2 * i + 1];
  EXPECT_TRUE(differ);
}

// An MP3 of a full-scale square wave decodes past 1 (the coder's ringing): music, not junk.
TEST(LoadTrack, LoudMasterDecodes) {
  auto result = load_track(fixture("full-scale-square.mp3"));
  const Track& t = expect_track(result);
  float peak = 0.0f;
  for (float v : t.samples) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 1.0f);
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A RIFF/WAVE file around `payload` with the given format tag (1 = PCM, 0x55 = MPEG layer 3).
std::string riff_wave(uint16_t tag, const std::string& payload) {
  auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
  };
  const uint16_t block = tag == 1 ? 4 : 1;  // 16-bit stereo frames, or a compressed stream
  std::string fmt =
      le(tag, 2) + le(2, 2) + le(44100, 4) + le(44100 * block, 4) + le(block, 2) + le(tag == 1 ? 16 : 0, 2);
  std::string body =
      "WAVEfmt " + le(uint32_t(fmt.size()), 4) + fmt + "data" + le(uint32_t(payload.size()), 4) + payload;
  return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

// Files that are no track, or not one to play: the message names the path and says what is wrong.
TEST(LoadTrack, FailuresNameThePath) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this scratch folder
  test::TempDir dir;
  auto write = [&](const char* name, const std::string& bytes) {
    fs::path path = dir.path / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  fs::path missing = dir.path / "missing.mp3";
  fs::path text = write("notes.mp3", "These are not the sounds you are looking for.\n");
  fs::path empty = write("empty.mp3", "");
  // Dithered silence as 16-bit PCM: the decoder finds frame headers in it and decodes noise.
  const std::string pcm = file_text(fixture("headerless-pcm.raw"));
  ASSERT_EQ(pcm.size(), 2000u);
  fs::path wav = write("pcm.mp3", riff_wave(1, pcm));
  // A left channel at -1 every other frame: read as MPEG it is silent, so only the header tells.
  std::string pulses;
  for (int i = 0; i < 2205; i++) pulses += std::string("\xFF\xFF\0\0\0\0\0\0", 8);
  fs::path quiet_wav = write("pulses.mp3", riff_wave(1, pulses));
  fs::path locked = write("locked.mp3", file_text(fixture("stereo-44k.mp3")));
  fs::permissions(locked, fs::perms::none);
  struct Case {
    fs::path path;
    std::string message;
    bool as_ordinary_user = false;  // root reads anything
  } cases[] = {
      {missing, "Couldn't open '" + missing.string() + "'."},
      {dir.path, "Couldn't open '" + dir.path.string() + "'."},
      {locked, "Couldn't open '" + locked.string() + "': permission denied.", true},
      {text, "Couldn't decode '" + text.string() + "'."},
      {empty, "Couldn't decode '" + empty.string() + "'."},
      {wav, "Couldn't decode '" + wav.string() + "'."},
      {quiet_wav, "Couldn't decode '" + quiet_wav.string() + "'."},
      // The same samples without a header decode to noise far outside -1 ... 1.
      {fixture("headerless-pcm.raw"), "Couldn't decode '" + fixture("headerless-pcm.raw").string() + "'."},
      // 44.1 kHz stereo, then 48 kHz mono: one rate would play the rest at the wrong speed.
      {fixture("rates-44k-then-48k.mp3"), "Couldn't decode '" + fixture("rates-44k-then-48k.mp3").string() + "'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.as_ordinary_user) {
      auto cell = std::make_shared<TrackCell>();
      EXPECT_EXIT(
          {
            if (!test::become_ordinary_user()) std::_Exit(2);
            load_track_thread(c.path, cell);
            std::_Exit(cell->get() ? 3 : 0);
          },
          testing::ExitedWithCode(0), "^" + c.message + " The journey plays without its song\\.\n$");
      continue;
    }
    auto result = load_track(c.path);
    if (auto* track = std::get_if<Track>(&result)) {
      ADD_FAILURE() << "decoded " << track->frames << " frames at " << track->sample_rate << " Hz";
      continue;
    }
    EXPECT_EQ(std::get<std::string>(result), c.message);
  }
}

// MPEG audio inside a RIFF/WAVE file decodes as the bare stream does.
TEST(LoadTrack, MpegInsideRiffDecodes) {
  test::TempDir dir;
  fs::path wrapped = dir.path / "wrapped.wav";
  std::ofstream(wrapped, std::ios::binary) << riff_wave(0x55, file_text(fixture("stereo-44k.mp3")));
  auto bare = load_track(fixture("stereo-44k.mp3"));
  auto result = load_track(wrapped);
  const Track& t = expect_track(result);
  EXPECT_EQ(t.sample_rate, 44100.0);
  EXPECT_EQ(t.samples, std::get<Track>(bare).samples);
}

TEST(LoadTrack, TruncatedFileKeepsWhatDecodes) {
  test::TempDir dir;
  fs::path cut = dir.path / "cut.mp3";
  std::string bytes = file_text(fixture("stereo-44k.mp3"));
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2 + 37);
  auto whole = load_track(fixture("stereo-44k.mp3"));
  auto half = load_track(cut);
  ASSERT_TRUE(std::holds_alternative<Track>(half));
  const Track& h = std::get<Track>(half);
  const Track& w = std::get<Track>(whole);
  EXPECT_GT(h.frames, 0u);
  EXPECT_LT(h.frames, w.frames);
  EXPECT_EQ(h.sample_rate, 44100.0);
  for (size_t i = 0; i < h.frames / 2; i++) ASSERT_EQ(h.samples[i], w.samples[i]);
}

TEST(LoadTrackThread, FailureLineAndEmptyCell) {
  auto cell = std::make_shared<TrackCell>();
  testing::internal::CaptureStderr();
  load_track_thread("/nonexistent/lumivasta.mp3", cell);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Couldn't open '/nonexistent/lumivasta.mp3'. The journey plays without its song.\n");
  EXPECT_EQ(cell->get(), nullptr);
  std::thread worker(load_track_thread, fixture("mono-48k.mp3"), cell);
  worker.join();
  ASSERT_NE(cell->get(), nullptr);
  EXPECT_EQ(cell->get()->sample_rate, 48000.0);
}

TEST(TrackCell, OnlyTheFirstStoreSucceeds) {
  TrackCell cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(cell.store(Track{{0.1f, 0.2f}, 1, 44100.0}));
  EXPECT_FALSE(cell.store(Track{{0.3f, 0.4f}, 1, 48000.0}));
  EXPECT_EQ(cell.get()->sample_rate, 44100.0);
  EXPECT_EQ(cell.get()->samples[0], 0.1f);
}

Track ramp(size_t frames, double rate) {
  Track t;
  t.frames = frames;
  t.sample_rate = rate;
  for (size_t i = 0; i < frames; i++) {
    t.samples.push_back(float(i) / 7.0f);
    t.samples.push_back(-float(i) * 3.0f);
  }
  return t;
}

TEST(Resampler, RowsSumToOne) {
  for (auto [source, output] : {std::pair{44100.0, 48000.0}, {48000.0, 44100.0}, {22050.0, 96000.0}}) {
    Resampler r = Resampler::create(source, output);
    for (size_t p = 0; p <= RESAMPLER_PHASES; p++) {
      double sum = 0.0;
      for (size_t j = 0; j < RESAMPLER_TAPS; j++) sum += r.taps[p * RESAMPLER_TAPS + j];
      ASSERT_NEAR(sum, 1.0, 1e-6) << p;
    }
    // Row 0 is the filter for offset 0 (its peak on tap 15), row 256 for offset 1 (tap 16).
    EXPECT_EQ(std::max_element(r.taps.begin(), r.taps.begin() + 32) - r.taps.begin(), 15);
    EXPECT_EQ(std::max_element(r.taps.begin() + 256 * 32, r.taps.end()) - (r.taps.begin() + 256 * 32), 16);
  }
}

TEST(Resampler, StepAndCutOff) {
  EXPECT_EQ(Resampler::create(44100.0, 48000.0).step, 0.91875);
  // Cut-off 0.95 pi (ratio clamped at 1) vs. 0.95 pi x 0.91875: the lower cut-off leaks less
  // of an alternating signal through the row for offset 0.
  auto alternating_gain = [](const Resampler& r) {
    double g = 0.0;
    for (size_t j = 0; j < RESAMPLER_TAPS; j++) g += (j % 2 ? -1.0 : 1.0) * r.taps[j];
    return std::fabs(g);
  };
  EXPECT_LT(alternating_gain(Resampler::create(48000.0, 44100.0)), alternating_gain(Resampler::create(44100.0, 48000.0)));
}

TEST(Resampler, EqualRatesCopyAndWrap) {
  Track t = ramp(5, 48000.0);
  Resampler r = Resampler::create(48000.0, 48000.0);
  for (size_t i = 0; i < 12; i++) {
    auto [l, rr] = r.next(t);
    ASSERT_EQ(l, t.samples[2 * (i % 5)]);
    ASSERT_EQ(rr, t.samples[2 * (i % 5) + 1]);
  }
}

TEST(Resampler, ConstantPassesAndShortTracksWrap) {
  Track flat;
  flat.frames = 7;  // fewer than 32 frames: taps read frames several times
  flat.sample_rate = 44100.0;
  flat.samples.assign(14, 0.5f);
  Resampler r = Resampler::create(44100.0, 48000.0);
  for (int i = 0; i < 50; i++) {
    auto [l, rr] = r.next(flat);
    ASSERT_NEAR(l, 0.5f, 1e-6f);
    ASSERT_NEAR(rr, 0.5f, 1e-6f);
  }
  EXPECT_LT(r.index, 7u);
}

// One output frame by the recipe, from the resampler's own table and position.
std::pair<float, float> frame_by_recipe(const Resampler& r, const Track& t) {
  double g = 256.0 * r.fraction;
  size_t p = std::min(size_t(std::floor(g)), RESAMPLER_PHASES - 1);
  float blend = float(g - double(p));
  float left = 0.0f, right = 0.0f;
  for (size_t i = 0; i < RESAMPLER_TAPS; i++) {
    float a = r.taps[p * RESAMPLER_TAPS + i], b = r.taps[(p + 1) * RESAMPLER_TAPS + i];
    float tap = a + (b - a) * blend;
    size_t k = (r.index + t.frames * 2 - 15 + i) % t.frames;  // index - 15 + i, wrapped
    left += tap * t.samples[2 * k];
    right += tap * t.samples[2 * k + 1];
  }
  return {left, right};
}

TEST(Resampler, EveryFrameSumsTapByTap) {
  // Frames worked out ahead in groups give the very bits of the plain recipe, tap after tap,
  // through the loop seam, for both directions of rate change.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  Track t;
  t.frames = 301;
  t.sample_rate = 44100.0;
  for (size_t i = 0; i < 2 * t.frames; i++) t.samples.push_back(u(rng));
  for (double output : {48000.0, 32000.0}) {
    Resampler r = Resampler::create(44100.0, output);
    for (int i = 0; i < 1000; i++) {
      if (i == 517) r.index = 3, r.fraction = 0.25;  // moved from outside: frames worked out ahead are dropped
      auto want = frame_by_recipe(r, t);
      auto got = r.next(t);
      ASSERT_EQ(got.first, want.first) << output << " frame " << i;
      ASSERT_EQ(got.second, want.second) << output << " frame " << i;
    }
  }
}

TEST(Resampler, FollowsASlowSineAcrossTheSeam) {
  // A sine that completes whole cycles over the loop, read at another rate, stays a sine.
  const size_t frames = 4410;
  Track t;
  t.frames = frames;
  t.sample_rate = 44100.0;
  for (size_t i = 0; i < frames; i++) {
    float v = float(std::sin(2.0 * M_PI * 10.0 * double(i) / double(frames)));
    t.samples.push_back(v);
    t.samples.push_back(-v);
  }
  Resampler r = Resampler::create(44100.0, 48000.0);
  for (int i = 0; i < 10000; i++) {
    double pos = double(r.index) + r.fraction;
    auto [l, rr] = r.next(t);
    double want = std::sin(2.0 * M_PI * 10.0 * pos / double(frames));
    ASSERT_NEAR(l, want, 2e-3) << i;
    ASSERT_NEAR(rr, -want, 2e-3) << i;
  }
}

TEST(Resampler, EmptyTrackIsSilent) {
  Track none;
  Resampler r = Resampler::create(44100.0, 48000.0);
  auto [l, rr] = r.next(none);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(rr, 0.0f);
  EXPECT_EQ(r.index, 0u);
  EXPECT_EQ(r.fraction, 0.0);
}
}  // namespace
