// The output stream and its data callbacks.
#include "audio/output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

// Scales by 128, clamps to [-128, 127], then truncates toward zero. For example, v = 1.0 gives
// 128, which clamps to 127, and v = -1.0 gives -128. A NaN comes out as -128 because fmax returns
// its non-NaN operand.
int8_t to_i8(float v) { return int8_t(std::fmin(127.0f, std::fmax(-128.0f, v * 128.0f))); }
// The same scheme at 16 bits. For example, v = 0.5 gives 16384, and v = 1.0 clamps to 32767.
int16_t to_i16(float v) { return int16_t(std::fmin(32767.0f, std::fmax(-32768.0f, v * 32768.0f))); }
int32_t to_i32(float v) {
  // 2147483648.0f is exactly 2^31. INT32_MAX can't be held in a float, so out-of-range values are
  // caught by comparison before the cast, since casting them would be undefined. For example, v =
  // 1.0 gives x = 2^31, which returns INT32_MAX.
  float x = v * 2147483648.0f;
  if (std::isnan(x)) return 0;
  if (x >= 2147483648.0f) return INT32_MAX;
  if (x <= -2147483648.0f) return INT32_MIN;
  return int32_t(x);
}
// Offset binary by flipping the sign bit. Signed -128 (0x80) becomes 0, 0 becomes 128, and 127
// becomes 255, so silence sits at 128.
uint8_t to_u8(float v) { return uint8_t(uint8_t(to_i8(v)) ^ 0x80u); }
// The same sign-bit flip at 16 bits: a signed 0 becomes 32768.
uint16_t to_u16(float v) { return uint16_t(uint16_t(to_i16(v)) ^ 0x8000u); }

namespace {
// A NaN sample becomes -1, because fmax(-1, NaN) yields -1.
float clamp1(float x) { return std::fmin(1.0f, std::fmax(-1.0f, x)); }

// One specialization per device sample type. Float passes through unchanged after clamp1, and
// double is only widened.
template <typename T>
T convert(float v);
template <> int8_t convert<int8_t>(float v) { return to_i8(v); }
template <> int16_t convert<int16_t>(float v) { return to_i16(v); }
template <> int32_t convert<int32_t>(float v) { return to_i32(v); }
template <> uint8_t convert<uint8_t>(float v) { return to_u8(v); }
template <> uint16_t convert<uint16_t>(float v) { return to_u16(v); }
template <> float convert<float>(float v) { return v; }
template <> double convert<double>(float v) { return double(v); }

// The unsigned formats' midpoint matches to_u8(0) and to_u16(0); the signed and float formats use
// zero.
template <typename T>
constexpr T silence() {
  if constexpr (std::is_same_v<T, uint8_t>) return 128;
  else if constexpr (std::is_same_v<T, uint16_t>) return 32768;
  else return T(0);
}

// The one procedure behind every format: commands, control values, chunks, conversion, clock.
template <typename T>
void fill(OutputState& state, std::span<T> buffer) {
  Mixer& mixer = state.mixer;
  // The audio time is read once. Every command drained below and every target set in this callback
  // is stamped with this same time.
  double now = mixer.now();
  while (auto command = state.commands.try_receive()) mixer.crossing.apply(*command, now);
  // This record is shared with the main thread, which stores the cutoff, gain and whoosh values in
  // Player::sync and Player::send. The loads here pick up whatever was last stored.
  AudioControl& control = *state.control;
  // Smoothed::set_target ignores non-finite values, so a bad cutoff or gain leaves the previous
  // target in place.
  mixer.cutoff.set_target(control.cutoff.load(), now);
  mixer.gain.set_target(control.gain.load(), now);
  // Whooshes never come through the channel: Player::send stores them in the control record, and
  // they are re-applied from there on every callback.
  mixer.crossing.apply(AudioCommand::whoosh(control.whoosh_frequency.load(), control.whoosh_gain.load(), now), now);

  size_t channels = state.channels;
  // channels is at least 1 (see OutputState::create), so this never divides by zero.
  size_t frames = buffer.size() / channels;
  T* out = buffer.data();
  // Rendering runs in pieces no larger than the scratch arrays. For example, 2500 frames go as
  // 1024, 1024 and then 452.
  for (size_t done = 0; done < frames;) {
    size_t count = std::min(OUTPUT_CHUNK, frames - done);
    mixer.render(std::span(state.left).first(count), std::span(state.right).first(count));
    for (size_t i = 0; i < count; i++) {
      // Clamping first keeps every conversion inside [-1, 1].
      float l = clamp1(state.left[i]), r = clamp1(state.right[i]);
      // The device buffer is interleaved, so frame n starts at sample n * channels.
      T* frame = out + (done + i) * channels;
      if (channels == 1) {
        // Mono takes the average of the two sides. For example, l = 1 and r = -1 give 0.
        frame[0] = convert<T>((l + r) * 0.5f);
      } else {
        frame[0] = convert<T>(l);
        frame[1] = convert<T>(r);
        // Channels past the first two get the format's silence value.
        for (size_t c = 2; c < channels; c++) frame[c] = silence<T>();
      }
    }
    done += count;
  }
  // Published once per buffer, after the whole buffer has been rendered. Player::time divides this
  // by the sample rate.
  control.store_frames(mixer.frames);
}

template <typename T, void (*Fill)(OutputState&, std::span<T>)>
void data_callback(void* context, void* buffer, size_t bytes) {
  // Adapts the platform's untyped callback: the byte count becomes a count of samples of type T.
  // The context is the OutputState pointer installed in start_output_stream.
  Fill(*static_cast<OutputState*>(context), std::span<T>(static_cast<T*>(buffer), bytes / sizeof(T)));
}

void error_callback(void* context, platform::AudioErrorKind kind, const char* text) {
  // The context here is the AudioControl pointer passed as error_control.
  on_stream_error(*static_cast<AudioControl*>(context), kind, text);
}
}  // namespace

// Each wrapper is a plain function that data_callback can take as a template argument, one per
// sample format.
void Mixer::fill_i8(OutputState& state, std::span<int8_t> buffer) { fill(state, buffer); }
void Mixer::fill_i16(OutputState& state, std::span<int16_t> buffer) { fill(state, buffer); }
void Mixer::fill_i32(OutputState& state, std::span<int32_t> buffer) { fill(state, buffer); }
void Mixer::fill_u8(OutputState& state, std::span<uint8_t> buffer) { fill(state, buffer); }
void Mixer::fill_u16(OutputState& state, std::span<uint16_t> buffer) { fill(state, buffer); }
void Mixer::fill_f32(OutputState& state, std::span<float> buffer) { fill(state, buffer); }
void Mixer::fill_f64(OutputState& state, std::span<double> buffer) { fill(state, buffer); }

std::unique_ptr<OutputState> OutputState::create(CommandReceiver commands, Mixer mixer,
                                                 std::shared_ptr<AudioControl> control, uint32_t channels) {
  // The struct is built with 1 channel, then overwritten below. A device reporting 0 channels
  // still gets 1, which keeps the division in fill defined.
  auto state = std::make_unique<OutputState>(OutputState{std::move(commands), std::move(mixer), {}, {}, std::move(control), 1});
  state->channels = std::max<size_t>(1, channels);
  return state;
}

// Every error is printed. Only the three listed kinds set `failed`, which Player::sync then acts
// on by dropping the stream.
void on_stream_error(AudioControl& control, platform::AudioErrorKind kind, const char* text) {
  std::string line = std::string("Audio output: ") + text + "\n";
  std::fputs(line.c_str(), stderr);
  using K = platform::AudioErrorKind;
  if (kind == K::DeviceNotAvailable || kind == K::HostNotAvailable || kind == K::StreamInvalidated)
    control.store_failed();
}

std::optional<StartedOutput> start_output_stream(std::shared_ptr<AudioControl> control, double gain,
                                                 std::shared_ptr<TrackCell> track) {
  platform::AudioOutputConfig config;
  platform::AudioOutputHandle output = platform::open_default_output(config);
  // A zero sample rate counts as no output: the mixer and Player::time both divide by the rate.
  if (!output || config.sample_rate == 0) return std::nullopt;
  platform::AudioDataCallback callback = nullptr;
  // Picks the callback instantiation that matches the device's sample format. Unsupported gives up
  // before any mixer is built.
  switch (config.format) {
    case platform::SampleFormat::I8: callback = data_callback<int8_t, Mixer::fill_i8>; break;
    case platform::SampleFormat::I16: callback = data_callback<int16_t, Mixer::fill_i16>; break;
    case platform::SampleFormat::I32: callback = data_callback<int32_t, Mixer::fill_i32>; break;
    case platform::SampleFormat::U8: callback = data_callback<uint8_t, Mixer::fill_u8>; break;
    case platform::SampleFormat::U16: callback = data_callback<uint16_t, Mixer::fill_u16>; break;
    case platform::SampleFormat::F32: callback = data_callback<float, Mixer::fill_f32>; break;
    case platform::SampleFormat::F64: callback = data_callback<double, Mixer::fill_f64>; break;
    case platform::SampleFormat::Unsupported: return std::nullopt;
  }
  double rate = double(config.sample_rate);
  Mixer mixer = Mixer::create(rate, gain, std::move(track));
  // The sender goes back to the caller, and the receiver goes into the callback's state.
  auto [sender, receiver] = command_channel();
  OutputStream stream;
  // The state lives on the heap, so the pointer handed to the device stays valid when the stream
  // is moved into StartedOutput.
  stream.state = OutputState::create(std::move(receiver), std::move(mixer), control, config.channels);
  // This separate reference keeps the AudioControl alive for the error callback as long as the
  // stream exists.
  stream.error_control = control;
  stream.output = std::move(output);
  // The callbacks are installed before play, so the first callback already has its state.
  platform::set_output_callbacks(*stream.output, callback, stream.state.get(), error_callback,
                                 stream.error_control.get());
  // If playing fails, the returned stream is dropped, which closes the device.
  if (!stream.play()) return std::nullopt;
  return StartedOutput{std::move(stream), std::move(sender), rate};
}
