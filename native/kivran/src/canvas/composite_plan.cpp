// Bloom sizing, exposure ping-pong and adaptation, light direction.
#include "canvas/composite_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {
uint32_t halved(uint32_t side, uint32_t level) {
  // The value is side / 2^(level + 1), rounded half away from zero and never below 1. For example,
  // 1080 at level 3 gives 67.5, which rounds to 68.
  const double r = std::round(side / std::ldexp(1.0, static_cast<int>(level) + 1));
  return std::max<uint32_t>(1, static_cast<uint32_t>(std::min(r, 4294967295.0)));
}
}  // namespace

std::vector<std::array<uint32_t, 2>> bloom_level_sizes(uint32_t w, uint32_t h) {
  const uint32_t m = std::max<uint32_t>(1, std::min(w, h));
  // e is floor(log2 m). A short side of 1080 gives e = 10, so n = min(10 - 4, 5) + 1 = 6 levels. A
  // short side under 32 gives one level, and a zero side counts as 1.
  const int e = std::bit_width(m) - 1;
  const int n = std::clamp(e - 4, 0, 5) + 1;
  std::vector<std::array<uint32_t, 2>> sizes;
  for (int i = 0; i < n; ++i) sizes.push_back({halved(w, i), halved(h, i)});
  return sizes;
}

ExposureTurn exposure_turn(uint64_t frame) {
  // Even frames read target 0 and write 1; odd frames do the reverse.
  const uint32_t p = static_cast<uint32_t>(frame % 2);
  return {p, 1 - p};
}

float exposure_adaptation(double dt, bool first, bool capture) {
  if (first || capture) return 1.0f;
  // Time constant of 0.5 s toward the newly metered value.
  return static_cast<float>(1.0 - std::exp(-3.0 * dt / 1.5));
}

std::array<double, 4> light_direction(double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  // z is fixed at 1.2 before normalizing: 0 degrees gives (0.640, 0, 0.768). Positive angles give
  // a negative y.
  const double x = std::cos(a), y = -std::sin(a), z = 1.2;
  const double n = std::sqrt(x * x + y * y + z * z);
  return {x / n, y / n, z / n, 0.0};
}

std::array<double, 4> clip_texture_rect(const std::optional<std::array<double, 4>>& clip) {
  // A NaN in any corner means the whole image, the same as no clip.
  if (!clip || std::ranges::any_of(*clip, [](double c) { return std::isnan(c); })) return {0.0, 0.0, 1.0, 1.0};
  const auto& [x0, y0, x1, y1] = *clip;
  auto at = [](double t) { return std::clamp(t, 0.0, 1.0); };
  // Device y points up, so min v comes from max y. For example, clip (-0.5, -0.5, 0.5, 1) maps to
  // (0.25, 0, 0.75, 0.75).
  return {at((x0 + 1.0) * 0.5), at((1.0 - y1) * 0.5), at((x1 + 1.0) * 0.5), at((1.0 - y0) * 0.5)};
}
