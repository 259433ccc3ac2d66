// The "crossing" mode of `render`: the crossing sound layer driven through a scripted portal
// approach and change of scene, written as a 16-bit stereo 48 kHz WAV file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "capture/options.h"

struct Keyframe {
  double time = 0.0;  // seconds
  std::string scene;
  double a = 0.0;  // approach, 0 .. 1
  double b = 0.0;  // cutoff closing, 0 .. 1
};

// Thirty keyframes closing in on Cave's portal over three seconds, then the crossing into Field.
std::vector<Keyframe> crossing_test_score();

// The WAV file (44-byte header, then interleaved 16-bit samples) of two equally long channels.
constexpr size_t WAV_HEADER_BYTES = 44;
// The header of a file of `frames` stereo frames; its size fields are computed in 32 bits.
std::array<uint8_t, WAV_HEADER_BYTES> wav_header(uint64_t frames);
// Appends the interleaved samples of min(left.size(), right.size()) frames to `out`.
void append_wav_samples(std::span<const float> left, std::span<const float> right, std::vector<uint8_t>& out);
// The whole file of two channels (the shorter one's length).
std::vector<uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right);
// trunc(clamp(x, -1, 1) x 32767); NaN gives 0.
int16_t wav_sample(float x);

// The score played through `mixer` for `frames` frames: the steering of each keyframe applied at
// its frame, the frames handed on in consecutive pieces of at most `block`. `song` also steers
// the music's low-pass, down to `cutoff_floor` Hz. Stops with false as soon as `sink` does.
using CrossingSink = std::function<bool(std::span<const float> left, std::span<const float> right)>;
bool play_crossing_score(Mixer& mixer, bool song, double cutoff_floor, uint64_t frames, size_t block,
                         const CrossingSink& sink);

// The frames rendered and encoded at a time when the WAV file is written.
constexpr size_t CROSSING_BLOCK_FRAMES = 16384;
// Writes the WAV file of the score played that way to `out`, header first, one block at a time,
// so that memory stays the same whatever the length; false as soon as a write fails.
bool write_crossing_wav(std::FILE* out, Mixer& mixer, bool song, double cutoff_floor, uint64_t frames,
                        size_t block = CROSSING_BLOCK_FRAMES);

// Runs the mode with its options as read from the command line (their `error` is the caller's to
// report); failures end through `fatal`.
void run_crossing_render(const capture::CrossingOptions& options);
