// The `bench` sub-command: options, the printed table and the positions it measures at.
#include "capture/bench.h"

#include <cmath>
#include <cstdio>

#include "canvas/journey.h"
#include "capture/options.h"

namespace capture {

BenchOptions parse_bench_options(const std::vector<std::string>& args) {
  BenchOptions o;
  o.frames = to_size(number_option(args, "--frames", 60.0));
  o.runs = to_size(number_option(args, "--runs", 10.0));
  o.ratio = number_option(args, "--ratio", 2.0);
  o.width = number_option(args, "--width", 1512.0);
  o.height = number_option(args, "--height", 945.0);
  o.width_px = to_u32(o.width * o.ratio);
  o.height_px = to_u32(o.height * o.ratio);
  return o;
}

void keep_min(double& best, double value) { best = std::fmin(best, value); }

std::string bench_title(const BenchOptions& o, std::array<uint32_t, 2> internal) {
  return std::to_string(o.width_px) + "\u00d7" + std::to_string(o.height_px) + " canvas, kivran targets " +
         std::to_string(internal[0]) + "\u00d7" + std::to_string(internal[1]) + ", " + std::to_string(o.frames) +
         " frames, best of " + std::to_string(o.runs) + "\n\n";
}

namespace {

// Pads `text` with spaces to `width` characters (UTF-8 code points), on the right or the left.
std::string pad(std::string_view text, size_t width, bool left_align) {
  size_t chars = 0;
  for (char c : text)
    if ((uint8_t(c) & 0xC0) != 0x80) chars++;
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
  const double k = 1000.0 / double(frames);
  return pad(name, 11, true) + " " + ms8(best.total * k) + " " + ms8(best.scene * k) + " " +
         ms8((best.total - best.scene) * k) + " " + ms8(best.cpu * k) + "\n";
}

double bench_position(const Journey& journey, size_t i) {
  const double d = journey.position, T = journey.total;
  double s = std::floor(d / T) * T + journey.starts[i];
  if (s <= d) s += T;
  double r = std::fmod(s, T);
  if (r < 0.0) r += T;
  return r + 0.4 * journey.specs[i].length;
}

}  // namespace capture
