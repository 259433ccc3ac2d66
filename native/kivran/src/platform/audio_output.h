// The audio output device: the default output with its default configuration, a data callback
// that fills the device's interleaved buffers and an error callback for a lost device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

enum class SampleFormat { I8, I16, I32, U8, U16, F32, F64, Unsupported };

struct AudioOutputConfig {
  uint32_t channels = 0;
  uint32_t sample_rate = 0;
  SampleFormat format = SampleFormat::Unsupported;
};

// The kinds of stream error the output can report while running.
enum class AudioErrorKind { DeviceNotAvailable, HostNotAvailable, StreamInvalidated, BufferUnderrun, Other };

// Fills one interleaved buffer of `bytes` bytes in the device's format. Runs on the output's thread.
using AudioDataCallback = void (*)(void* context, void* buffer, size_t bytes);
// Reports a stream error with its own text. Runs on the output's thread.
using AudioErrorCallback = void (*)(void* context, AudioErrorKind kind, const char* text);

struct AudioOutput;
struct AudioOutputClose {
  void operator()(AudioOutput* output) const;
};
// Closing the output stops its callbacks before it returns.
using AudioOutputHandle = std::unique_ptr<AudioOutput, AudioOutputClose>;

// Opens the default output device with its default configuration, paused and with no callbacks
// yet; null when there is no usable output. `config` receives the device's configuration.
AudioOutputHandle open_default_output(AudioOutputConfig& config);
// Installs the callbacks (once, before the first play).
void set_output_callbacks(AudioOutput& output, AudioDataCallback data, void* data_context, AudioErrorCallback error,
                          void* error_context);
bool play_output(AudioOutput& output);
bool pause_output(AudioOutput& output);

}  // namespace platform
