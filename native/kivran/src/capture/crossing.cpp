// The crossing render and its WAV file.
#include "capture/crossing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>

#include "audio/mixer.h"
#include "capture/capture.h"
#include "capture/options.h"
#include "platform/output_file.h"
#include "settings.h"
#include "util/clock.h"
#include "util/fatal.h"
#include "util/resource.h"
#include "util/utf8.h"

// Keyframes 0 to 29 sit 0.1 s apart with approach i/30 and a cutoff closing of 0.85 times that. At
// 3.0 s the scene turns to Field at full approach, and 0.05 s later both values drop to 0, so
// play_crossing_score sees exactly one change of scene.
std::vector<Keyframe> crossing_test_score() {
  std::vector<Keyframe> score;
  for (int i = 0; i < 30; i++) {
    double a = double(i) / 30.0;
    score.push_back({double(i) * 0.1, "Cave", a, a * 0.85});
  }
  score.push_back({3.0, "Field", 1.0, 0.85});
  score.push_back({3.05, "Field", 0.0, 0.0});
  return score;
}

// NaN is caught first because fmax and fmin return the other operand on NaN, which would turn it
// into a full-scale sample. Truncation toward zero makes 0.5 give 16383 and -1 give -32767, so
// -32768 never occurs.
int16_t wav_sample(float x) {
  if (std::isnan(x)) return 0;
  float c = std::fmin(1.0f, std::fmax(-1.0f, x));
  return int16_t(std::trunc(c * 32767.0f));
}

namespace {
// Little-endian, as every WAV field is: put_u32(at, 0x01020304) stores the bytes 04 03 02 01.
void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; i++) at[i] = uint8_t(v >> (8 * i));
}
void put_u16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
void put_text(uint8_t* at, const char* four) {
  for (int i = 0; i < 4; i++) at[i] = uint8_t(four[i]);
}

}  // namespace

// The fields say PCM (format 1), two channels, 48000 frames per second, 192000 bytes per second
// and 4 bytes per frame at 16 bits. For 48000 frames the data size is 192000 and the RIFF size
// 192036. The count is cast to 32 bits, so the sizes hold up to WAV_MAX_FRAMES, the bound the
// --seconds check keeps.
std::array<uint8_t, WAV_HEADER_BYTES> wav_header(uint64_t frames) {
  const uint32_t n32 = uint32_t(frames);
  std::array<uint8_t, WAV_HEADER_BYTES> header{};
  uint8_t* h = header.data();
  put_text(h, "RIFF");
  put_u32(h + 4, 36u + 4u * n32);
  put_text(h + 8, "WAVE");
  put_text(h + 12, "fmt ");
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);
  put_u16(h + 22, 2);
  put_u32(h + 24, 48000);
  put_u32(h + 28, 192000);
  put_u16(h + 32, 4);
  put_u16(h + 34, 16);
  put_text(h + 36, "data");
  put_u32(h + 40, 4u * n32);
  return header;
}

// The output grows once by four bytes per frame and is filled in place, left then right sample of
// each frame. The int16 bits pass unchanged through the uint16 cast.
void append_wav_samples(std::span<const float> left, std::span<const float> right, std::vector<uint8_t>& out) {
  const size_t n = std::min(left.size(), right.size());
  const size_t at = out.size();
  out.resize(at + 4 * n);
  uint8_t* p = out.data() + at;
  for (size_t i = 0; i < n; i++) {
    put_u16(p + 4 * i, uint16_t(wav_sample(left[i])));
    put_u16(p + 4 * i + 2, uint16_t(wav_sample(right[i])));
  }
}

// Header and samples both use the shorter channel's length, so the size fields match the bytes
// that follow.
std::vector<uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right) {
  const size_t n = std::min(left.size(), right.size());
  const auto header = wav_header(n);
  std::vector<uint8_t> file(header.begin(), header.end());
  append_wav_samples(left, right, file);
  return file;
}

bool play_crossing_score(Mixer& mixer, bool song, double cutoff_floor, uint64_t frames, size_t block,
                         const CrossingSink& sink) {
  constexpr double RATE = 48000.0;
  // A block of 0 would never advance the render loop, so it counts as 1.
  block = std::max<size_t>(block, 1);
  // The buffers are never longer than the recording; with 0 frames they are empty and nothing is
  // rendered.
  std::vector<float> left(size_t(std::min<uint64_t>(block, frames))), right(left.size());
  uint64_t r = 0;
  // Renders up to frame `end`, a block at a time.
  auto render_to = [&](uint64_t end) {
    while (r < end) {
      const size_t k = size_t(std::min<uint64_t>(end - r, block));
      std::span<float> l = std::span(left).first(k), rr = std::span(right).first(k);
      mixer.render(l, rr);
      r += k;
      // The sink sees each piece right after it is rendered, before the next piece overwrites the
      // shared buffers.
      if (!sink(l, rr)) return false;
    }
    return true;
  };
  std::string previous;
  double previous_time = 0.0;
  double cooldown = 0.0;
  for (const Keyframe& key : crossing_test_score()) {
    // A keyframe's steering takes effect from frame ceil(time x rate) on.
    if (!render_to(std::min<uint64_t>(uint64_t(std::ceil(key.time * RATE)), frames))) return false;
    if (song) {
      // The cutoff moves log-linearly, from exp of the constant at b = 0 down to cutoff_floor at b
      // = 1, so equal steps of b scale the frequency by equal factors.
      double cutoff = std::exp(std::log(cutoff_floor) + (1.0 - key.b) * (9.903487552536127 - std::log(cutoff_floor)));
      mixer.cutoff.set_target(float(cutoff), key.time);
    }
    double now = mixer.now();
    // Both whoosh arguments grow with the square of the approach: a = 0.5 gives 1350 and 0.055,
    // and a = 1 gives 4500 and 0.22.
    mixer.crossing.apply(AudioCommand::whoosh(key.a * key.a * 4200.0 + 300.0, key.a * key.a * 0.22, key.time), now);
    // The cooldown loses the time since the previous keyframe, floored at 0. With keys 0.1 s
    // apart, a trigger at 3.0 s blocks another until 3.8 s.
    cooldown = std::max(cooldown - (key.time - previous_time), 0.0);
    // A trigger needs a change away from a non-empty previous scene, so the first keyframe never
    // fires. In the test score only the Cave-to-Field key at 3.0 s fires, scheduled 0.01 s later.
    if (key.scene != previous && !previous.empty() && cooldown == 0.0) {
      mixer.crossing.apply(AudioCommand::trigger(key.time + 0.01), now);
      cooldown = 0.8;
    }
    previous = key.scene;
    previous_time = key.time;
  }
  return render_to(frames);
}

bool write_crossing_wav(std::FILE* out, Mixer& mixer, bool song, double cutoff_floor, uint64_t frames, size_t block) {
  // The header is sized from the requested frames before anything is rendered, because the file is
  // streamed and never rewound.
  const auto header = wav_header(frames);
  if (std::fwrite(header.data(), 1, header.size(), out) != header.size()) return false;
  std::vector<uint8_t> bytes;
  // One block's bytes are reserved once, and clear keeps that capacity, so every block reuses the
  // same memory.
  bytes.reserve(4 * std::min<uint64_t>(std::max<size_t>(block, 1), frames));
  return play_crossing_score(mixer, song, cutoff_floor, frames, block,
                             [&](std::span<const float> left, std::span<const float> right) {
                               bytes.clear();
                               append_wav_samples(left, right, bytes);
                               return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
                             });
}

void run_crossing_render(const capture::CrossingOptions& options) {
  constexpr double RATE = 48000.0;
  const std::string& out_text = options.out;
  const bool song = options.song;
  Settings s = settings::current();

  std::optional<Track> track;
  if (song) {
    auto loaded = load_track(resource("tracks/lumivasta.mp3"));
    if (auto* message = std::get_if<std::string>(&loaded)) fatal(*message);
    track = std::move(std::get<Track>(loaded));
  }
  Mixer mixer = Mixer::with_shared(RATE, s.audio_volume, std::move(track));
  const uint64_t n = options.frames;
  // The printed timing covers rendering and writing only, not loading the track.
  double start = seconds();

  std::filesystem::path file = output_path(out_text);
  std::FILE* status = status_stream(file);  // asked before the write replaces the file
  // The file is rendered as it is written, a block at a time.
  const platform::WriteResult written = platform::write_whole_file(
      file, [&](std::FILE* f) { return write_crossing_wav(f, mixer, song, s.portal_cutoff_floor, n); });
  // fatal ends the process, so the status line below is printed only after a complete write.
  if (!written) fatal("Couldn't write " + utf8::shown_path(file.string()) + ": " + written.reason + ".");
  long long ms = (long long)((seconds() - start) * 1000.0);
  // A null stream means both outputs lead to the file itself. The file is still written; only the
  // line is dropped.
  if (!status) return;
  std::fprintf(status, "crossing → %s (%s s in %lld ms)\n", utf8::shown_path(file.string()).c_str(),
               capture::seconds_of(n, uint32_t(RATE)).c_str(), ms);
  std::fflush(status);
}
