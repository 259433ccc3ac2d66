// The `bench` sub-command: per-scene frame times of the journey with and without the final
// composite, and the table it prints.
#pragma once
#include <array>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CaptureRenderer;
struct Journey;

namespace capture {

// The defaults are the presets of bench_words (capture/options.h).
struct BenchOptions {
  size_t frames = 0;  // frames per timed batch
  size_t runs = 0;    // timed batches per scene; the best one counts
  double ratio = 0;   // pixels per logical unit
  double width = 0;
  double height = 0;
  uint32_t width_px = 0;
  uint32_t height_px = 0;
  // The first fault of the command line, as the one reading finds it (capture/options.h): a
  // count below 1 or beyond 64 bits among them; then a size of no pixel.
  std::optional<std::string> error;
};

BenchOptions parse_bench_options(const std::vector<std::string>& args);

// The best batch times of one scene, in seconds per batch. A time that is NaN never replaces a
// minimum, so a scene that ran no batch keeps +inf.
struct BenchBest {
  double total = std::numeric_limits<double>::infinity();  // full frames, until the GPU is idle
  double scene = std::numeric_limits<double>::infinity();  // without the composite
  double cpu = std::numeric_limits<double>::infinity();    // recording and submitting full frames
};
// best = min(best, value), except that a NaN value leaves best as it was.
void keep_min(double& best, double value);

// "3024×1890 canvas, kivran targets 2429×1518, 60 frames, best of 10" and an empty line.
std::string bench_title(const BenchOptions& options, std::array<uint32_t, 2> internal);
// The column header line.
std::string bench_header();
// One scene's row in milliseconds per frame: total, without the composite, the composite, cpu.
std::string bench_row(std::string_view name, const BenchBest& best, size_t frames);
// A float right-aligned in 8 columns with two decimals; "inf", "-inf" and "NaN" for the others.
std::string ms8(double value);

// The journey distance 40 % into scene i: its next start after the journey's position d, taken
// back into the first loop.
double bench_position(const Journey& journey, size_t i);

// Scene i of the renderer's canvas: `preroll` seconds of frames that bring the journey to the
// scene's measuring point, then `runs` timed batches of `frames` frames with and without the
// composite.
BenchBest bench_scene(CaptureRenderer& renderer, size_t i, size_t frames, size_t runs, double preroll = 1.0);

// The whole table on `out`: the first line, the header and one row per scene in journey order,
// each row written as soon as its scene is measured.
void bench_table(CaptureRenderer& renderer, const BenchOptions& options, std::FILE* out, double preroll = 1.0);


}  // namespace capture
