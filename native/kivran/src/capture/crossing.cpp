// The crossing render and its WAV file.
#include "capture/crossing.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>

#include "audio/mixer.h"
#include "capture/capture.h"
#include "capture/options.h"
#include "settings.h"
#include "util/clock.h"
#include "util/fatal.h"
#include "util/file_write.h"
#include "util/resource.h"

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

int16_t wav_sample(float x) {
  if (std::isnan(x)) return 0;
  float c = std::fmin(1.0f, std::fmax(-1.0f, x));
  return int16_t(std::trunc(c * 32767.0f));
}

namespace {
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

// Writes the WAV file into `file`: the header in its first 44 bytes, where the left samples
// start 44 bytes in (11 floats); each left sample is read before its frame overwrites it, so
// the encoding runs in place over memory the render already touched.
void encode_wav_in_place(std::span<float> file, std::span<const float> right) {
  size_t n = right.size();
  uint32_t n32 = uint32_t(n);
  auto* h = reinterpret_cast<uint8_t*>(file.data());
  const float* left = file.data() + WAV_HEADER_FLOATS;
  for (size_t i = 0; i < n; i++) {
    int16_t l = wav_sample(left[i]);
    put_u16(h + 44 + 4 * i, uint16_t(l));
    put_u16(h + 46 + 4 * i, uint16_t(wav_sample(right[i])));
  }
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
}

std::vector<uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right) {
  size_t n = std::min(left.size(), right.size());
  std::vector<float> file(WAV_HEADER_FLOATS + n, 0.0f);
  std::copy(left.begin(), left.begin() + n, file.begin() + WAV_HEADER_FLOATS);
  encode_wav_in_place(file, std::span(right).first(n));
  auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  return std::vector<uint8_t>(bytes, bytes + 44 + 4 * n);
}

void run_crossing_render(const std::vector<std::string>& args) {
  constexpr double RATE = 48000.0;
  const capture::CrossingOptions options = capture::parse_crossing_options(args);
  double seconds_value = options.seconds;
  std::string out_text = options.out;
  bool song = options.song;
  Settings s = settings::current();

  std::optional<Track> track;
  if (song) {
    auto loaded = load_track(resource("tracks/lumivasta.mp3"));
    if (auto* message = std::get_if<std::string>(&loaded)) fatal(*message);
    track = std::move(std::get<Track>(loaded));
  }
  Mixer mixer = Mixer::with_shared(RATE, s.audio_volume, std::move(track));

  uint64_t n = capture::to_size(std::ceil(seconds_value * RATE));
  // The left list lives behind room for the WAV header, so the file is encoded in place.
  std::vector<float> file_storage(WAV_HEADER_FLOATS + n, 0.0f), right(n, 0.0f);
  std::span<float> left = std::span(file_storage).subspan(WAV_HEADER_FLOATS);
  double start = seconds();

  uint64_t r = 0;
  std::string previous;
  double previous_time = 0.0;
  double cooldown = 0.0;
  for (const Keyframe& key : crossing_test_score()) {
    uint64_t end = std::min<uint64_t>(capture::to_size(std::ceil(key.time * RATE)), n);
    if (end > r) mixer.render(left.subspan(r, end - r), std::span(right).subspan(r, end - r));
    r = std::max(r, end);
    if (song) {
      double floor = s.portal_cutoff_floor;
      double cutoff = std::exp(std::log(floor) + (1.0 - key.b) * (9.903487552536127 - std::log(floor)));
      mixer.cutoff.set_target(float(cutoff), key.time);
    }
    double now = mixer.now();
    mixer.crossing.apply(AudioCommand::whoosh(key.a * key.a * 4200.0 + 300.0, key.a * key.a * 0.22, key.time), now);
    cooldown = std::max(cooldown - (key.time - previous_time), 0.0);
    if (key.scene != previous && !previous.empty() && cooldown == 0.0) {
      mixer.crossing.apply(AudioCommand::trigger(key.time + 0.01), now);
      cooldown = 0.8;
    }
    previous = key.scene;
    previous_time = key.time;
  }
  if (n > r) mixer.render(left.subspan(r), std::span(right).subspan(r));

  std::filesystem::path file = output_path(out_text);
  std::FILE* status = status_stream(file);  // asked before the write replaces the file
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  encode_wav_in_place(file_storage, right);
  const auto* bytes = reinterpret_cast<const uint8_t*>(file_storage.data());
  size_t size = 44 + 4 * size_t(n);
  bool ok = write_file_safely(file, [&](std::FILE* f) { return std::fwrite(bytes, 1, size, f) == size; });
  if (!ok) fatal("Couldn't write " + file.string() + ".");
  long long ms = (long long)((seconds() - start) * 1000.0);
  std::fprintf(status, "crossing → %s (%s s in %lld ms)\n", file.string().c_str(),
               capture::shortest(seconds_value).c_str(), ms);
  std::fflush(status);
}
