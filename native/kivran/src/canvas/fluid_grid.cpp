// Fluid grid sizing.
#include "canvas/fluid_grid.h"

#include <algorithm>
#include <cmath>

namespace {
uint32_t round_u32(double x) {
  const double r = std::round(x);
  if (!(r > 0.0)) return 0;
  return r >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(r);
}
}  // namespace

std::array<uint32_t, 2> fluid_grid_size(uint32_t w, uint32_t h, uint32_t resolution, uint32_t limit) {
  w = std::max<uint32_t>(w, 1);
  h = std::max<uint32_t>(h, 1);
  const double s = resolution;
  const uint32_t l = std::min(round_u32(s * std::max(w, h) / std::min(w, h)), limit);
  resolution = std::min(resolution, limit);
  if (w > h) return {l, resolution};
  return {resolution, l};
}
