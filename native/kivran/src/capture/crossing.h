// The "crossing" mode of `render`: the crossing sound layer driven through a scripted portal
// approach and change of scene, written as a 16-bit stereo 48 kHz WAV file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct Keyframe {
  double time = 0.0;  // seconds
  std::string scene;
  double a = 0.0;  // approach, 0 .. 1
  double b = 0.0;  // cutoff closing, 0 .. 1
};

// Thirty keyframes closing in on Cave's portal over three seconds, then the crossing into Field.
std::vector<Keyframe> crossing_test_score();

// The WAV file (44-byte header, then interleaved 16-bit samples) of two equally long channels.
constexpr size_t WAV_HEADER_FLOATS = 11;  // 44 bytes
// The same, built in place: `file` holds 11 floats of room, then the left samples; `right` as long.
void encode_wav_in_place(std::span<float> file, std::span<const float> right);
std::vector<uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right);
// trunc(clamp(x, -1, 1) x 32767); NaN gives 0.
int16_t wav_sample(float x);

// Runs the mode with the render arguments (args[0] is "render"); failures end through `fatal`.
void run_crossing_render(const std::vector<std::string>& args);
