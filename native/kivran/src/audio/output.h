// The output stream: the default device, the state its data callback owns (command receiver,
// mixer, scratch chunk) and the conversion of the mixer's floats into the device's format.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/control.h"
#include "audio/mixer.h"
#include "audio/track.h"
#include "platform/audio_output.h"

constexpr size_t OUTPUT_CHUNK = 1024;

// Owned by the data callback for as long as the stream exists.
struct OutputState {
  CommandReceiver commands;
  Mixer mixer;
  std::array<float, OUTPUT_CHUNK> left{};
  std::array<float, OUTPUT_CHUNK> right{};
  std::shared_ptr<AudioControl> control;
  size_t channels = 1;  // at least 1

  static std::unique_ptr<OutputState> create(CommandReceiver commands, Mixer mixer, std::shared_ptr<AudioControl> control,
                                             uint32_t channels);
};

// The running stream. Dropping it closes the device first, then frees the callback's state.
struct OutputStream {
  std::unique_ptr<OutputState> state;
  std::shared_ptr<AudioControl> error_control;  // the error callback's reference
  platform::AudioOutputHandle output;

  bool play() { return platform::play_output(*output); }
  bool pause() { return platform::pause_output(*output); }
};

struct StartedOutput {
  OutputStream stream;
  CommandSender sender;
  double sample_rate = 0.0;
};

// Opens the default output, already playing; none (and nothing printed) when it can't.
std::optional<StartedOutput> start_output_stream(std::shared_ptr<AudioControl> control, double gain,
                                                 std::shared_ptr<TrackCell> track);

// The error callback: one line on standard error; the fatal kinds set `failed`.
void on_stream_error(AudioControl& control, platform::AudioErrorKind kind, const char* text);

// Conversions of a clamped sample v in [-1, 1] into each device format.
int8_t to_i8(float v);
int16_t to_i16(float v);
int32_t to_i32(float v);
uint8_t to_u8(float v);
uint16_t to_u16(float v);
