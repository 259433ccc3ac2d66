// The music: one compressed file decoded in full to interleaved stereo 32-bit floats at its own
// rate, published once into a shared cell that the audio thread reads without blocking.
#pragma once
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct Track {
  std::vector<float> samples;  // left, right, left, right, ...
  size_t frames = 0;           // samples.size() / 2, never 0
  double sample_rate = 0.0;    // never 0
};

// Set once, read without blocking. Shared by reference counting (std::shared_ptr).
struct TrackCell {
  TrackCell() = default;
  TrackCell(const TrackCell&) = delete;
  TrackCell& operator=(const TrackCell&) = delete;
  ~TrackCell();
  // Only the first store succeeds; a later one is refused and its track dropped.
  bool store(Track track);
  // The track once the cell is filled, else null; valid while the cell lives.
  const Track* get() const { return slot_.load(std::memory_order_acquire); }

 private:
  std::atomic<Track*> slot_{nullptr};
};

// The decoded track, or a ready-to-print message naming the path.
std::variant<Track, std::string> load_track(const std::filesystem::path& path);

// The body of the decode thread: load, then publish or report on standard error.
void load_track_thread(std::filesystem::path path, std::shared_ptr<TrackCell> cell);
