// The path point a focus function aims at: the journey's path curve at a depth ahead of the camera.
#include "canvas/kivran/focus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Vec3 path_point_ahead(const PathSpec& path, double depth, double ahead) {
  const double z = std::max(depth - ahead, -path.length);
  const double t = std::clamp(-z / path.length, 0.0, 1.0);
  const double a = std::numbers::pi * t;
  const double s = std::sin(a);
  return {path.amplitude * s * s * std::sin(2.0 * a * path.turns), 0.0, z};
}
