// The audio output on SDL2: its audio subsystem, the default device, and device removal (reported
// from the output's own thread through an event watch) as the "device not available" error.
// The sound library under SDL's ALSA driver keeps its own diagnostics to itself: a machine
// without a sound card gets the program's one line, not the library's.
#include "platform/audio_output.h"

#include <SDL.h>

#include <cstring>

#include "platform/library.h"

namespace platform {

struct AudioOutput {
  SDL_AudioDeviceID device = 0;
  uint8_t silence = 0;
  AudioDataCallback data = nullptr;
  void* data_context = nullptr;
  AudioErrorCallback error = nullptr;
  void* error_context = nullptr;
  bool watching = false;
};

namespace {
constexpr Uint32 SUBSYSTEMS = SDL_INIT_AUDIO | SDL_INIT_EVENTS;

void SDLCALL fill(void* userdata, Uint8* stream, int len) {
  auto* output = static_cast<AudioOutput*>(userdata);
  if (output->data) output->data(output->data_context, stream, size_t(len));
  else std::memset(stream, output->silence, size_t(len));
}

int SDLCALL watch(void* userdata, SDL_Event* event) {
  auto* output = static_cast<AudioOutput*>(userdata);
  if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture && event->adevice.which == output->device &&
      output->error)
    output->error(output->error_context, AudioErrorKind::DeviceNotAvailable,
                  "The audio device is no longer available.");
  return 1;
}

#if defined(__linux__)
void quiet_alsa_message(const char*, int, const char*, int, const char*, ...) {}
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

// ALSA prints every failure of its configuration on standard error unless a handler takes it;
// SDL opens the same library by its name, so the handler set here is the one SDL's calls meet.
void quiet_alsa() {
  static const bool done = [] {
    void* alsa = open_library("libasound.so.2");
    auto set = reinterpret_cast<SetAlsaErrorHandler>(library_symbol(alsa, "snd_lib_error_set_handler"));
    if (set) set(quiet_alsa_message);
    return true;
  }();
  (void)done;
}
#else
void quiet_alsa() {}
#endif

SampleFormat format_of(SDL_AudioFormat format) {
  switch (format) {
    case AUDIO_S8: return SampleFormat::I8;
    case AUDIO_U8: return SampleFormat::U8;
    case AUDIO_S16SYS: return SampleFormat::I16;
    case AUDIO_U16SYS: return SampleFormat::U16;
    case AUDIO_S32SYS: return SampleFormat::I32;
    case AUDIO_F32SYS: return SampleFormat::F32;
    default: return SampleFormat::Unsupported;  // the other byte order
  }
}
}  // namespace

void AudioOutputClose::operator()(AudioOutput* output) const {
  if (output->device) SDL_CloseAudioDevice(output->device);  // joins the output's thread
  if (output->watching) SDL_DelEventWatch(watch, output);
  delete output;
  SDL_QuitSubSystem(SUBSYSTEMS);
}

AudioOutputHandle open_default_output(AudioOutputConfig& config) {
  quiet_alsa();
  if (SDL_InitSubSystem(SUBSYSTEMS) != 0) return nullptr;
  AudioOutputHandle output(new AudioOutput());
  // The device's own configuration where the driver can tell it; otherwise the driver settles
  // the configuration itself from a stereo 48 kHz float request (any change allowed).
  SDL_AudioSpec desired{};
  char* name = nullptr;
  if (SDL_GetDefaultAudioInfo(&name, &desired, 0) != 0) {
    desired = SDL_AudioSpec{};
    desired.freq = 48000;
    desired.format = AUDIO_F32SYS;
    desired.channels = 2;
  }
  SDL_free(name);
  desired.samples = 0;  // the driver's default buffer size
  desired.callback = fill;
  desired.userdata = output.get();
  SDL_AudioSpec obtained{};
  output->device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (output->device == 0) return nullptr;
  output->silence = obtained.silence;
  config.channels = obtained.channels;
  config.sample_rate = obtained.freq > 0 ? uint32_t(obtained.freq) : 0;
  config.format = format_of(obtained.format);
  return output;
}

void set_output_callbacks(AudioOutput& output, AudioDataCallback data, void* data_context, AudioErrorCallback error,
                          void* error_context) {
  SDL_LockAudioDevice(output.device);
  output.data = data;
  output.data_context = data_context;
  output.error = error;
  output.error_context = error_context;
  SDL_UnlockAudioDevice(output.device);
  if (!output.watching) {
    SDL_AddEventWatch(watch, &output);
    output.watching = true;
  }
}

bool play_output(AudioOutput& output) {
  SDL_PauseAudioDevice(output.device, 0);
  return SDL_GetAudioDeviceStatus(output.device) == SDL_AUDIO_PLAYING;
}

bool pause_output(AudioOutput& output) {
  SDL_PauseAudioDevice(output.device, 1);
  return SDL_GetAudioDeviceStatus(output.device) == SDL_AUDIO_PAUSED;
}

}  // namespace platform
