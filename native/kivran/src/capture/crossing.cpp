// The crossing render and its WAV file.
#include "capture/crossing.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>

#include "audio/mixer.h"
#include "settings.h"
#include "util/clock.h"
#include "util/fatal.h"
#include "util/number.h"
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

// A count from a float: truncation toward zero, negative and NaN give 0, saturating at the top.
uint64_t to_count(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return uint64_t(x);
}

// The value after the first occurrence of `word` (counting from args[0]), when one follows.
const std::string* option_value(const std::vector<std::string>& args, const char* word) {
  for (size_t k = 0; k + 1 < args.size(); k++)
    if (args[k] == word) return &args[k + 1];
  return nullptr;
}

bool has_flag(const std::vector<std::string>& args, const char* word) {
  for (const std::string& a : args)
    if (a == word) return true;
  return false;
}

// The shortest decimal form that reads back as the same value, never in exponent notation.
std::string shortest(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
  return std::string(text, result.ptr);
}
}  // namespace

std::vector<uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right) {
  size_t n = std::min(left.size(), right.size());
  uint32_t n32 = uint32_t(n);
  std::vector<uint8_t> out(44 + 4 * n);
  uint8_t* h = out.data();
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
  for (size_t i = 0; i < n; i++) {
    put_u16(h + 44 + 4 * i, uint16_t(wav_sample(left[i])));
    put_u16(h + 46 + 4 * i, uint16_t(wav_sample(right[i])));
  }
  return out;
}

void run_crossing_render(const std::vector<std::string>& args) {
  constexpr double RATE = 48000.0;
  double seconds_value = 8.0;
  if (auto* text = option_value(args, "--seconds")) seconds_value = parse_f64(*text).value_or(8.0);
  std::string out_text = "out/capture/crossing.wav";
  if (auto* text = option_value(args, "--out")) out_text = *text;
  bool song = has_flag(args, "--song");
  Settings s = settings::current();

  std::optional<Track> track;
  if (song) {
    auto loaded = load_track(resource("tracks/lumivasta.mp3"));
    if (auto* message = std::get_if<std::string>(&loaded)) fatal(*message);
    track = std::move(std::get<Track>(loaded));
  }
  Mixer mixer = Mixer::with_shared(RATE, s.audio_volume, std::move(track));

  uint64_t n = to_count(std::ceil(seconds_value * RATE));
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  double start = seconds();

  uint64_t r = 0;
  std::string previous;
  double previous_time = 0.0;
  double cooldown = 0.0;
  for (const Keyframe& key : crossing_test_score()) {
    uint64_t end = std::min(to_count(std::ceil(key.time * RATE)), n);
    if (end > r) mixer.render(std::span(left).subspan(r, end - r), std::span(right).subspan(r, end - r));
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
  if (n > r) mixer.render(std::span(left).subspan(r), std::span(right).subspan(r));

  std::filesystem::path file = project_dir(out_text);
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::vector<uint8_t> bytes = wav_bytes(left, right);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok) fatal("Couldn't write " + out_text + ".");
  long long ms = (long long)((seconds() - start) * 1000.0);
  std::printf("crossing → %s (%s s in %lld ms)\n", out_text.c_str(), shortest(seconds_value).c_str(), ms);
  std::fflush(stdout);
}
