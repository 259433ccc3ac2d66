// Track decoding with the MPEG audio decoder library, fed from the file in 64 KiB blocks.
#include "audio/track.h"

#include <mpg123.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/platform.h"
#include "util/os_error.h"

TrackCell::~TrackCell() { delete slot_.load(std::memory_order_acquire); }

bool TrackCell::store(Track track) {
  Track* fresh = new Track(std::move(track));
  Track* expected = nullptr;
  if (slot_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
  delete fresh;
  return false;
}

namespace {
// The largest decoded sample taken as music: 6 dB past full scale.
constexpr float kDecodedPeakLimit = 2.0f;

struct Decoder {
  mpg123_handle* handle = nullptr;
  ~Decoder() {
    if (handle) mpg123_delete(handle);
  }
};

struct File {
  std::FILE* file = nullptr;
  ~File() {
    if (file) std::fclose(file);
  }
};

// False for a RIFF/WAVE file (its first bytes in `data`) whose format chunk names anything but
// MPEG audio: the decoder skips RIFF headers by itself and would read PCM samples as MPEG frames.
bool mpeg_or_not_riff(const unsigned char* data, size_t size) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return true;
  auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = (v << 8) | data[at + size_t(i)];
    return v;
  };
  for (size_t at = 12; at + 8 <= size;) {
    const uint64_t length = le(at + 4, 4);
    if (std::memcmp(data + at, "fmt ", 4) == 0) {
      if (length < 2 || at + 10 > size) return false;
      const uint32_t tag = le(at + 8, 2);
      return tag == 0x0050 || tag == 0x0055;  // MPEG layer 1/2, MPEG layer 3
    }
    if (length > size) break;
    at += 8 + size_t(length) + size_t(length & 1);
  }
  return true;  // no format chunk in the first block: left to the decoder and the checks below
}

// Folds one decoded buffer into the stereo output: mono is doubled, channels past two dropped.
void append_frames(std::vector<float>& out, const float* data, size_t frames, int channels) {
  for (size_t f = 0; f < frames; f++) {
    const float* frame = data + f * size_t(channels);
    if (channels == 1) {
      out.push_back(frame[0]);
      out.push_back(frame[0]);
    } else {
      out.push_back(frame[0]);
      out.push_back(frame[1]);
    }
  }
}
}  // namespace

std::variant<Track, std::string> load_track(const std::filesystem::path& path) {
  std::string shown = path.string();
  std::string cant_open = "Couldn't open '" + shown + "'.";
  std::string cant_decode = "Couldn't decode '" + shown + "'.";
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return cant_open;

  File in;
  in.file = platform::open_file(path, "rb");
  if (!in.file) {
    const int error = errno;
    return "Couldn't open '" + shown + "': " + os_error_text(error) + ".";
  }
  constexpr size_t BLOCK = 65536;
  std::setvbuf(in.file, nullptr, _IONBF, 0);  // the decoder's feed is the buffer

  static std::once_flag init_once;
  std::call_once(init_once, [] { mpg123_init(); });
  Decoder decoder;
  int error = MPG123_OK;
  decoder.handle = mpg123_new(nullptr, &error);
  if (!decoder.handle) return cant_decode;
  mpg123_handle* mh = decoder.handle;
  // Quiet, no gapless trimming: the track is used exactly as decoded.
  if (mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK) return cant_decode;
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (size_t i = 0; i < rate_count; i++) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open_feed(mh) != MPG123_OK) return cant_decode;

  long rate = 0;
  int channels = 0, encoding = 0;
  std::vector<float> out;
  std::vector<unsigned char> block(BLOCK);
  bool decoding = true;
  bool first_block = true;
  while (decoding) {
    size_t n = std::fread(block.data(), 1, BLOCK, in.file);
    if (n == 0) break;  // the end of the file, or a read error: keep what was decoded
    if (first_block && !mpeg_or_not_riff(block.data(), n)) return cant_decode;
    first_block = false;
    if (mpg123_feed(mh, block.data(), n) != MPG123_OK) break;
    for (;;) {
      off_t frame_number = 0;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      int ret = mpg123_decode_frame(mh, &frame_number, &audio, &bytes);
      if (ret == MPG123_NEW_FORMAT) {
        long new_rate = 0;
        int new_channels = 0, new_encoding = 0;
        if (mpg123_getformat(mh, &new_rate, &new_channels, &new_encoding) != MPG123_OK) {
          decoding = false;
          break;
        }
        // One rate for the whole track: a format change part-way would play partly at the wrong
        // speed (and is what junk read as frames looks like).
        if (!out.empty() && (new_rate != rate || new_channels != channels || new_encoding != encoding))
          return cant_decode;
        rate = new_rate;
        channels = new_channels;
        encoding = new_encoding;
        continue;
      }
      if (ret == MPG123_NEED_MORE) break;
      if (ret != MPG123_OK) {  // the end of the stream, or an error the decoder can't skip
        decoding = false;
        break;
      }
      if (bytes == 0 || audio == nullptr) continue;
      if (channels <= 0 || encoding != MPG123_ENC_FLOAT_32) continue;
      const float* decoded = reinterpret_cast<const float*>(audio);
      size_t frames = bytes / (sizeof(float) * size_t(channels));
      // A loud master decodes a little past full scale (a full-scale square wave peaks near 1.25);
      // samples far past it (or NaN) are other data read as frames: refused, not mixed.
      for (size_t i = 0; i < frames * size_t(channels); i++)
        if (!(std::fabs(decoded[i]) <= kDecodedPeakLimit)) return cant_decode;
      append_frames(out, decoded, frames, channels);
    }
  }
  size_t frames = out.size() / 2;
  if (frames == 0 || rate <= 0) return cant_decode;
  Track track;
  track.samples = std::move(out);
  track.frames = frames;
  track.sample_rate = double(rate);
  return track;
}

void load_track_thread(std::filesystem::path path, std::shared_ptr<TrackCell> cell) {
  auto result = load_track(path);
  if (auto* track = std::get_if<Track>(&result)) {
    cell->store(std::move(*track));
  } else {
    std::string line = std::get<std::string>(result) + " The journey plays without its song.\n";
    std::fputs(line.c_str(), stderr);
  }
}
