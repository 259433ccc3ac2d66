// The crossing render: score, WAV encoding and the command itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "capture/capture.h"
#include "capture/crossing.h"
#include "settings.h"
#include "support/support.h"
#include "util/resource.h"

namespace {
TEST(CrossingScore, ThirtyTwoKeyframes) {
  auto score = crossing_test_score();
  ASSERT_EQ(score.size(), 32u);
  EXPECT_EQ(score[3].time, 0.30000000000000004);
  EXPECT_EQ(score[3].scene, "Cave");
  EXPECT_EQ(score[15].a, 0.5);
  EXPECT_EQ(score[15].b, 0.5 * 0.85);
  EXPECT_EQ(score[30].time, 3.0);
  EXPECT_EQ(score[30].scene, "Field");
  EXPECT_EQ(score[30].a, 1.0);
  EXPECT_EQ(score[31].time, 3.05);
  EXPECT_EQ(score[31].a, 0.0);
  EXPECT_EQ(score[31].b, 0.0);
}

TEST(WavSample, TruncatesAndClamps) {
  struct Case {
    float in;
    int16_t out;
  } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {2.5f, 32767}, {-7.0f, -32767},
               {0.5f, 16383}, {-0.5f, -16383}, {0.0f, 0},     {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(wav_sample(c.in), c.out) << c.in;
}

// Little-endian fields of a file's bytes (a vector of bytes or the text read from the file).
template <class Bytes>
uint32_t u32(const Bytes& b, size_t at) {
  auto byte = [&](size_t i) { return uint32_t(uint8_t(b[at + i])); };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}
template <class Bytes>
uint16_t u16(const Bytes& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

TEST(WavBytes, HeaderAndInterleavedSamples) {
  auto b = wav_bytes({0.5f, 1.0f}, {-1.0f, 0.0f});
  ASSERT_EQ(b.size(), 44u + 8u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(u32(b, 4), 36u + 8u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(b, 16), 16u);
  EXPECT_EQ(u16(b, 20), 1u);
  EXPECT_EQ(u16(b, 22), 2u);
  EXPECT_EQ(u32(b, 24), 48000u);
  EXPECT_EQ(u32(b, 28), 192000u);
  EXPECT_EQ(u16(b, 32), 4u);
  EXPECT_EQ(u16(b, 34), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(u32(b, 40), 8u);
  EXPECT_EQ(int16_t(u16(b, 44)), 16383);
  EXPECT_EQ(int16_t(u16(b, 46)), -32767);
  EXPECT_EQ(int16_t(u16(b, 48)), 32767);
  EXPECT_EQ(int16_t(u16(b, 50)), 0);
}

// The file is rendered and written a block at a time; its bytes are those of the whole recording
// held in memory and encoded at once, for lengths that end part-way through a block, with blocks
// that split the keyframes' slices, with and without the song.
TEST(CrossingWav, WrittenInBlocksIsTheWholeRecording) {
  const double floor = settings::current().portal_cutoff_floor;
  auto loaded = load_track(resource("tracks/lumivasta.mp3"));
  ASSERT_TRUE(std::holds_alternative<Track>(loaded)) << std::get<std::string>(loaded);
  auto song = std::make_shared<TrackCell>(), none = std::make_shared<TrackCell>();
  song->store(std::move(std::get<Track>(loaded)));
  struct Case {
    const char* name;
    uint64_t frames;
    size_t block;
    bool song;
  } cases[] = {
      {"nothing", 0, CROSSING_BLOCK_FRAMES, false},
      {"one frame", 1, CROSSING_BLOCK_FRAMES, false},
      {"past the chord", 4 * 48000 + 777, CROSSING_BLOCK_FRAMES, false},
      {"past the chord with the song", 4 * 48000 + 777, CROSSING_BLOCK_FRAMES, true},
      {"blocks shorter than the keyframes' slices", 3 * 48000 + 5000, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both copies of the mixer hold the same noise, so they render the same samples.
    Mixer whole = Mixer::create(48000.0, settings::current().audio_volume, c.song ? song : none);
    Mixer blocks = whole;
    std::vector<float> left, right;
    ASSERT_TRUE(play_crossing_score(whole, c.song, floor, c.frames, size_t(c.frames) + 1,
                                    [&](std::span<const float> l, std::span<const float> r) {
                                      left.insert(left.end(), l.begin(), l.end());
                                      right.insert(right.end(), r.begin(), r.end());
                                      return true;
                                    }));
    const std::vector<uint8_t> expected = wav_bytes(left, right);
    ASSERT_EQ(expected.size(), 44 + 4 * c.frames);

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(write_crossing_wav(f, blocks, c.song, floor, c.frames, c.block));
    std::vector<uint8_t> written(expected.size() + 1);
    std::rewind(f);
    written.resize(std::fread(written.data(), 1, written.size(), f));
    std::fclose(f);
    EXPECT_TRUE(written == expected) << written.size() << " bytes written";
  }
}

// Runs the command in this process and returns what it printed.
std::string render(const std::vector<std::string>& args) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_render(args), 0);
  return testing::internal::GetCapturedStdout();
}

TEST(CrossingRender, ZeroSecondsWritesTheHeaderAlone) {
  test::TempDir dir;
  auto out = (dir.path / "deep/er/zero.wav").string();
  std::string printed = render({"render", "crossing", "--seconds", "0", "--out", out});
  auto b = test::read_all(out);
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(u32(b, 4), 36u);
  EXPECT_EQ(u32(b, 40), 0u);
  EXPECT_EQ(printed.rfind("crossing → " + out + " (0 s in ", 0), 0u) << printed;
  EXPECT_EQ(printed.substr(printed.size() - 5), " ms)\n");
}

TEST(CrossingRender, TwoSecondsOfWhooshRisingFromSilence) {
  test::TempDir dir;
  auto out = (dir.path / "two.wav").string();
  render({"render", "crossing", "--out", out, "--seconds", "2"});
  auto b = test::read_all(out);
  ASSERT_EQ(b.size(), 44u + 4u * 96000u);
  EXPECT_EQ(u32(b, 40), 4u * 96000u);
  // The first keyframe has no approach: the opening is silent; the whoosh then grows.
  auto energy = [&](size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to; i++) {
      double s = int16_t(u16(b, 44 + 2 * i));
      e += s * s;
    }
    return e;
  };
  EXPECT_EQ(energy(0, 2 * 4800), 0.0);
  EXPECT_GT(energy(2 * 86400, 2 * 96000), 10.0 * energy(2 * 19200, 2 * 28800));
}

TEST(CrossingRender, ChordAtThreeSecondsAndSongMixedIn) {
  test::TempDir dir;
  auto plain = (dir.path / "plain.wav").string();
  auto song = (dir.path / "song.wav").string();
  render({"render", "crossing", "--seconds", "4", "--out", plain});
  render({"render", "crossing", "--seconds", "4", "--song", "--out", song});
  auto pb = test::read_all(plain), sb = test::read_all(song);
  ASSERT_EQ(pb.size(), sb.size());
  auto peak = [](const std::string& b, double from, double to) {
    int m = 0;
    for (size_t f = size_t(from * 48000); f < size_t(to * 48000); f++)
      m = std::max(m, std::abs(int(int16_t(u16(b, 44 + 4 * f)))));
    return m;
  };
  // The whoosh falls to silence after 3.05 s; the chord at 3.01 s keeps sounding.
  EXPECT_GT(peak(pb, 3.1, 3.4), 2000);
  // Before the whoosh rises the plain recording is silent, the song is not.
  EXPECT_EQ(peak(pb, 0.0, 0.09), 0);
  EXPECT_GT(peak(sb, 1.0, 2.0), peak(pb, 1.0, 2.0));
}

// The length as the command takes it: the first `--seconds` counts, every one must be a length
// (its sign as written), the frames are those of the seconds as written, and the line prints the
// length recorded.
TEST(CrossingRender, SecondsAsTheCommandTakesThem) {
  const std::string length = "Option '--seconds' must be a finite number of seconds, at least 0, not ";
  struct Case {
    std::vector<std::string> seconds;  // what follows the first --seconds
    std::string refusal;               // the fatal line, or empty when the file is written
    uint64_t frames;
    std::string printed;
  } cases[] = {
      {{"0.25"}, "", 12000, "0.25"},
      {{"1.0000000000000002"}, "", 48001, "1.00002"},
      {{"4.9e-324"}, "", 1, "0.00002"},
      {{"1e-400"}, "", 1, "0.00002"},
      {{"0.0000208"}, "", 1, "0.00002"},
      {{"-0"}, "", 0, "0"},
      {{"-0.000e-5"}, "", 0, "0"},
      {{"-1e-400"}, length + "'-1e-400'.", 0, ""},
      {{"0.5", "--seconds", "1"}, "", 24000, "0.5"},
      {{" 1"}, "Option '--seconds' takes a number, not ' 1'.", 0, ""},
      {{"0.5", "--seconds", "abc"}, "Option '--seconds' takes a number, not 'abc'.", 0, ""},
      {{"nan"}, length + "'nan'.", 0, ""},
      {{"-5"}, length + "'-5'.", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.seconds));
    test::TempDir dir;
    const std::string out = (dir.path / "length.wav").string();
    std::vector<std::string> args = {"render", "crossing", "--out", out, "--seconds"};
    args.insert(args.end(), c.seconds.begin(), c.seconds.end());
    if (!c.refusal.empty()) {
      EXPECT_EXIT(run_render(args), testing::ExitedWithCode(1), testing::HasSubstr(c.refusal));
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    const std::string printed = render(args);
    EXPECT_EQ(printed.rfind("crossing \u2192 " + out + " (" + c.printed + " s in ", 0), 0u) << printed;
    auto b = test::read_all(out);
    EXPECT_EQ(b.size(), 44u + 4u * c.frames);
    if (b.size() >= 44) {
      EXPECT_EQ(u32(b, 40), 4u * c.frames);
    }
  }
}

// A path is shown as written but safe to print: control characters escaped, cut only past the
// longest path the system takes.
TEST(CrossingRender, UnwritableOutputIsFatal) {
  test::TempDir dir;
  std::ofstream(dir.path / "file").flush();
  const std::string in_file = (dir.path / "file").string() + "/";
  const std::string long_name(5000, 'x');
  struct Case {
    std::string name;  // under the file
    std::string shown;
  } cases[] = {
      {"sub.wav", in_file + "sub.wav"},
      {"\x1b[2J\n.wav", in_file + "\\x1B[2J\\n.wav"},
      {long_name, (in_file + long_name).substr(0, 4096) + "\u2026"},
  };
  for (const Case& c : cases) {
    const std::string out = in_file + c.name;
    EXPECT_EXIT(
        run_crossing_render(capture::parse_crossing_options({"render", "crossing", "--seconds", "0.01", "--out", out})),
        testing::ExitedWithCode(1), testing::HasSubstr("Couldn't write " + c.shown + ": not a directory.\n"));
  }
  const std::string written = (dir.path / "\x1b]0;title\x07.wav").string();
  const std::string printed = render({"render", "crossing", "--seconds", "0.01", "--out", written});
  EXPECT_EQ(printed.rfind("crossing \u2192 " + dir.path.string() + "/\\x1B]0;title\\x07.wav (0.01 s in ", 0), 0u)
      << printed;
}
}  // namespace
