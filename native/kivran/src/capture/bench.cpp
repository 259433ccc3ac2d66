// The `bench` sub-command: options, the printed table and the positions it measures at.
#include "capture/bench.h"

#include <cmath>
#include <cstdio>

#include "canvas/journey.h"
#include "capture/capture.h"
#include "capture/options.h"
#include "capture/renderer.h"
#include "gpu/gpu.h"
#include "util/clock.h"
#include "util/fatal.h"
#include "util/utf8.h"

namespace capture {

BenchOptions parse_bench_options(const std::vector<std::string>& args) {
  BenchOptions o;
  const ReadArguments read = read_arguments(args, 1, bench_words());
  o.frames = to_size(read["--frames"].number);
  o.runs = to_size(read["--runs"].number);
  o.ratio = read["--ratio"].number;
  o.width = read["--width"].number;
  o.height = read["--height"].number;
  PixelSize size = pixel_size(read);
  o.width_px = size.width;
  o.height_px = size.height;
  // An error from reading the arguments takes precedence over a fault in the pixel size.
  o.error = read.error ? read.error : size.fault;
  return o;
}

// std::fmin returns the other operand when one is NaN, so a NaN time never becomes the best.
void keep_min(double& best, double value) { best = std::fmin(best, value); }

std::string bench_title(const BenchOptions& o, std::array<uint32_t, 2> internal) {
  return std::to_string(o.width_px) + "\u00d7" + std::to_string(o.height_px) + " canvas, kivran targets " +
         std::to_string(internal[0]) + "\u00d7" + std::to_string(internal[1]) + ", " + std::to_string(o.frames) +
         " frames, best of " + std::to_string(o.runs) + "\n\n";
}

namespace {

// Pads `text` with spaces to `width` characters (UTF-8 code points), on the right or the left.
std::string pad(std::string_view text, size_t width, bool left_align) {
  // Counts code points, so "×" pads as one character. Text wider than `width` gets no padding and
  // is not cut.
  const size_t chars = utf8::count(text);
  std::string fill(chars < width ? width - chars : 0, ' ');
  return left_align ? std::string(text) + fill : fill + std::string(text);
}

}  // namespace

std::string ms8(double value) {
  if (std::isnan(value)) return pad("NaN", 8, false);
  if (std::isinf(value)) return pad(value > 0 ? "inf" : "-inf", 8, false);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return pad(buf, 8, false);
}

std::string bench_header() {
  return pad("kivran", 11, true) + " " + pad("total", 8, false) + " " + pad("kivran", 8, false) + " " +
         pad("post", 8, false) + " " + pad("cpu", 8, false) + "\n";
}

std::string bench_row(std::string_view name, const BenchBest& best, size_t frames) {
  // Turns seconds per batch into milliseconds per frame. For example, 0.5 s over 60 frames gives
  // 8.33.
  const double k = 1000.0 / double(frames);
  // The post column is the difference between the total and the scene-only time.
  return pad(name, 11, true) + " " + ms8(best.total * k) + " " + ms8(best.scene * k) + " " +
         ms8((best.total - best.scene) * k) + " " + ms8(best.cpu * k) + "\n";
}

double bench_position(const Journey& journey, size_t i) {
  const double d = journey.position, T = journey.total;
  // For example, with d = 25, T = 20 and start 3: s = 20 + 3 = 23, which is not past 25, so s
  // becomes 43. fmod gives 3, and 40 % of the scene's length is added.
  double s = std::floor(d / T) * T + journey.starts[i];
  if (s <= d) s += T;
  double r = std::fmod(s, T);
  if (r < 0.0) r += T;
  return r + 0.4 * journey.specs[i].length;
}

BenchBest bench_scene(CaptureRenderer& renderer, size_t i, size_t frames, size_t runs, double preroll) {
  Canvas& canvas = renderer.canvas;
  WGPUTextureView view = renderer.target.view.get();
  const double pos = bench_position(canvas.journey, i);
  // The preroll starts 2 distance units before the measuring point, passed as a fraction of the
  // journey's total.
  canvas.render_frames((pos - 2.0) / canvas.journey.total, preroll, PointerScript{}, view);
  constexpr double dt = 1.0 / 60.0;
  BenchBest best;
  for (size_t run = 0; run < runs; run++) {
    // cpu stops at t1, before waiting for the GPU. total runs until the GPU is idle.
    const double t0 = seconds();
    for (size_t f = 0; f < frames; f++) canvas.render(dt, pos, view, true);
    const double t1 = seconds();
    gpu::wait_idle();
    const double t2 = seconds();
    keep_min(best.total, t2 - t0);
    keep_min(best.cpu, t1 - t0);
    const double t3 = seconds();
    // A null view gives the batch without the composite. It is also timed until the GPU is idle.
    for (size_t f = 0; f < frames; f++) canvas.render(dt, pos, nullptr, true);
    gpu::wait_idle();
    const double t5 = seconds();
    keep_min(best.scene, t5 - t3);
  }
  return best;
}

void bench_table(CaptureRenderer& renderer, const BenchOptions& o, std::FILE* out, double preroll) {
  std::fputs(bench_title(o, renderer.canvas.internalSize).c_str(), out);
  std::fputs(bench_header().c_str(), out);
  // Flushes so the title and header show before the first scene's long measurement.
  std::fflush(out);
  for (size_t i = 0; i < renderer.canvas.scenes.size(); i++) {
    const BenchBest best = bench_scene(renderer, i, o.frames, o.runs, preroll);
    std::fputs(bench_row(renderer.canvas.scenes[i].name, best, o.frames).c_str(), out);
    std::fflush(out);
  }
}

}  // namespace capture

int run_bench(const std::vector<std::string>& args) {
  const capture::BenchOptions o = capture::parse_bench_options(args);
  if (o.error) fatal(*o.error);
  auto made = CaptureRenderer::make({.width = o.width_px, .height = o.height_px, .ratio = o.ratio, .read_back = false});
  if (auto* problem = std::get_if<SizeProblem>(&made)) fatal("Can't measure at " + describe(*problem));
  CaptureRenderer& renderer = std::get<CaptureRenderer>(made);
  capture::bench_table(renderer, o, stdout);
  check_standard_output();
  return 0;
}
