// The journey along the looped scene paths and the swaying camera that follows it.
#include "canvas/journey.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "settings.h"

namespace {
double smoothstep01(double x) {
  const double c = std::clamp(x, 0.0, 1.0);
  return c * c * (3.0 - 2.0 * c);
}
}  // namespace

Journey Journey::create(std::vector<PathSpec> s) {
  Journey j;
  j.specs = std::move(s);
  j.starts.reserve(j.specs.size());
  double sum = 0.0;
  for (const PathSpec& p : j.specs) {
    // starts holds each path's distance from the loop start: lengths 100, 60 and 80 give 0, 100
    // and 160, with a total of 240.
    j.starts.push_back(sum);
    sum += p.length;
  }
  j.total = sum;
  // Snapping at 0 fills segment, eye and look before first use.
  j.update(0.0, 0.0, 0.0, 0.0, true);
  return j;
}

Segment Journey::segment_at(double x) const {
  // The lookup runs 0.08 ahead of x. With the lengths above, x = 99.95 already maps to path 1
  // (start 100), and x = 250 maps to path 0 of the second loop (start 240).
  const double h = x + 0.08;
  const double loopBase = std::floor(h / total) * total;
  const double r = h - loopBase;
  size_t index = 0;
  // Scans from the last start downward for the first start not after r.
  for (size_t i = starts.size(); i-- > 0;) {
    if (starts[i] <= r) {
      index = i;
      break;
    }
  }
  return {index, loopBase + (starts.empty() ? 0.0 : starts[index])};
}

Vec3 Journey::sample(double x) const {
  const Segment seg = segment_at(x);
  const PathSpec& s = specs[seg.index];
  // u is clamped, so an x up to 0.08 short of seg.start gives u = 0.
  const double u = std::clamp((x - seg.start) / s.length, 0.0, 1.0);
  const double a = std::numbers::pi * u;
  const double sa = std::sin(a);
  // sin² of pi·u is 0 at both ends, so the lateral offset is 0 where paths meet. z counts down
  // from segmentBase, the current segment's start, even for a point in the next segment.
  return {s.amplitude * sa * sa * std::sin(2.0 * a * s.turns), settings::current().camera_height + s.height,
          -(x - segmentBase)};
}

void Journey::update(double target, double dt, double pointerX, double pointerY, bool snap) {
  const Settings cfg = settings::current();
  if (snap) {
    position = target;
  } else {
    // Exponential follow toward target at follow_rate per second.
    position += (target - position) * (1.0 - std::exp(-cfg.follow_rate * dt));
  }
  const Segment seg = segment_at(position);
  segment = seg.index;
  segmentBase = seg.start;
  eye = sample(position);
  const Vec3 ahead = sample(position + cfg.look_ahead);
  // lookHeight comes from the segment holding the look-ahead point, which may be the next segment.
  const size_t k = segment_at(position + cfg.look_ahead).index;
  const double steer = cfg.look_ahead * cfg.pointer_look;
  lookRaw = {ahead.x - eye.x + steer * pointerX, ahead.y + specs[k].lookHeight - eye.y + 0.6 * steer * pointerY,
             ahead.z - eye.z};
  if (snap) {
    look = lookRaw;
  } else {
    const double f = 1.0 - std::exp(-cfg.look_rate * dt);
    look = look + (lookRaw - look) * f;
  }
}

PortalApproach Journey::portal_approach(const std::vector<std::string_view>& names) const {
  const double rem = segmentBase + specs[segment].length - position;
  // Fades in near the segment's end: rem 16 or more gives 0, rem 8.75 gives 0.5, and rem 1.5 or
  // less gives 1. names is indexed by segment, so it needs an entry for every path.
  const double a = smoothstep01((rem - 16.0) / -14.5);
  return {names[segment], a, 0.85 * a};
}

void update_camera(Camera& camera, CameraBasis& basis, const Journey& journey, double motion, double t) {
  // The sway amplitude is proportional to motion. The look target gets half the sway, so the view
  // direction shifts slightly.
  const double A = 0.045 * motion;
  const Vec3 sway{A * std::sin(0.31 * t) + 0.3 * A * std::sin(0.83 * t), 0.6 * A * std::sin(0.47 * t + 1.3), 0.0};
  camera.look_at(journey.eye + sway, journey.eye + journey.look + 0.5 * sway);

  basis.aspect = camera.aspect;
  const double fl = length(journey.look);
  // A zero look keeps the previous forward; likewise, a vertical forward keeps the previous right.
  if (fl > 0.0) basis.forward = journey.look * (1.0 / fl);
  basis.eye = journey.eye;
  // Horizontal perpendicular of forward: forward (0, 0, -1) gives right (1, 0, 0).
  const Vec3 r{-basis.forward.z, 0.0, basis.forward.x};
  const double rl = length(r);
  if (rl > 0.0) basis.right = r * (1.0 / rl);
  // field_of_view is in degrees, and pi/360 turns half of it into radians: 60 gives tan 30° ≈
  // 0.577.
  basis.tanHalfFov = std::tan(settings::current().field_of_view * std::numbers::pi / 360.0);
  // right × forward: with right (1, 0, 0) and forward (0, 0, -1), up is (0, 1, 0).
  basis.up = cross(basis.right, basis.forward);
}
