// The canvas's per-frame arithmetic.
#include "canvas/canvas_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace canvas {

// Clamps to [0, 1], then applies 3x² − 2x³, which is flat at both ends; 0.25 maps to 0.15625 and
// 0.5 stays 0.5.
double smooth01(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3.0 - 2.0 * x);
}

namespace {
// Rounds to the nearest integer and saturates: zero, negatives and NaN give 0, and anything from
// 2^32 − 1 up gives 4294967295.
uint32_t round_u32(double v) {
  if (!(v > 0.0)) return 0;
  double r = std::round(v);
  if (r >= 4294967295.0) return 4294967295u;
  return uint32_t(r);
}
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
// Distance to the nearer end of the current scene.
double end_distance(double pos, double base, double length) {
  return std::min(std::abs(pos - base), std::abs(base + length - pos));
}
}  // namespace

// One scale for both sides keeps the aspect while capping the area. For example, 3840 x 2160 gives
// sqrt(3686400 / 8294400) ≈ 0.667, so 2560 x 1440 at an adaptive scale of 1.
InternalSize internal_size(uint32_t width, uint32_t height, double adaptive_scale) {
  InternalSize s;
  s.windowWidth = std::max(1u, width);
  s.windowHeight = std::max(1u, height);
  double w = s.windowWidth, h = s.windowHeight;
  double scale = std::min(1.0, std::sqrt(3686400.0 / (w * h))) * adaptive_scale;
  s.width = std::max(1u, round_u32(scale * w));
  s.height = std::max(1u, round_u32(scale * h));
  return s;
}

PortalState portal_state(double rem) {
  PortalState p;
  // Zero at rem 26 and one at rem 8; smoothing twice steepens the middle. At rem 17 the input is
  // 0.5, which stays 0.5.
  p.open = smooth01(smooth01((rem - 26.0) / -18.0));
  p.presence = smooth01((rem - 44.0) / -14.0);
  return p;
}

bool want_next(double pos, double base, double length) {
  // For example, with base 0 and length 200, pos 20 gives p = 0.1, so the next scene prepares.
  double p = clamp01((pos - base) / length);
  double rem = base + length - pos;
  return p > 0.08 || rem < 44.0;
}

Residency residency(size_t i, size_t cur, size_t n, bool wantNext) {
  // Neighbours wrap around: with n = 11 and cur = 0, the next scene is 1 and the previous one is
  // 10.
  size_t next = (cur + 1) % n, previous = (cur + n - 1) % n;
  if (i == cur) return Residency::Complete;
  if (i == next) return wantNext ? Residency::Step : Residency::Keep;
  if (i == previous) return Residency::Keep;
  return Residency::Release;
}

double edge_factor(double u, double v) {
  // Uses the larger of the horizontal and vertical distances from the centre. For example, u = 1.2
  // and v = 0.5 give 0.7, so 1 − 0.2 / 0.4 = 0.5.
  return 1.0 - clamp01((std::max(std::abs(u - 0.5), std::abs(v - 0.5)) - 0.5) / 0.4);
}

std::optional<std::array<double, 4>> portal_clip(const CameraBasis& basis, Vec3 anchor, double hw, double h) {
  // The opening's four corners, at floor height 0 and at height h, in the anchor's z plane.
  const Vec3 corners[4] = {
      {anchor.x - hw, 0.0, anchor.z},
      {anchor.x + hw, 0.0, anchor.z},
      {anchor.x - hw, h, anchor.z},
      {anchor.x + hw, h, anchor.z},
  };
  const double inf = std::numeric_limits<double>::infinity();
  std::array<double, 4> box{inf, inf, -inf, -inf};
  for (const Vec3& c : corners) {
    auto p = basis.project(c);
    // If any corner fails to project, no clip is returned, so all of the next scene may show.
    if (!p) return std::nullopt;
    // Converts u and v to normalised device coordinates, with y pointing up.
    double x = 2.0 * p->u - 1.0, y = 1.0 - 2.0 * p->v;
    // NaN coordinates drop out of the minimum and maximum.
    if (!std::isnan(x)) box[0] = std::min(box[0], x), box[2] = std::max(box[2], x);
    if (!std::isnan(y)) box[1] = std::min(box[1], y), box[3] = std::max(box[3], y);
  }
  // Widens the box by 0.04 on every side.
  return std::array<double, 4>{box[0] - 0.04, box[1] - 0.04, box[2] + 0.04, box[3] + 0.04};
}

Light light_and_shafts(const CameraBasis& basis, const LightInput& in) {
  std::array<double, 2> sunUV{0.0, 0.0}, portalUV{0.0, 0.0};
  double sunLight = 0.0, portalLight = 0.0;
  if (in.sunPosition) {
    if (auto s = basis.project(*in.sunPosition)) {
      sunUV = {s->u, s->v};
      sunLight = edge_factor(s->u, s->v) * in.sunStrength;
    }
  }
  // The portal's presence counts only when there is a portal.
  double p = in.hasPortal ? in.presence : 0.0;
  if (in.hasPortal) {
    if (auto q = basis.project({0.0, 1.7, -in.length})) {
      portalUV = {q->u, q->v};
      // The portal glow grows with presence squared and dims to 40 % as the portal opens fully.
      portalLight = p * p * (1.0 - 0.6 * in.open) * edge_factor(q->u, q->v);
    }
  }
  // The sun gives way as the portal appears.
  double lit = (1.0 - p) * sunLight + portalLight;
  Light out;
  // Below this threshold the light stays at the screen centre with no shafts.
  if (!(lit > 0.0001)) return out;
  // t is the portal's share of the light, so the light position slides from the sun towards the
  // portal.
  double t = portalLight / lit;
  out.position = {sunUV[0] + t * (portalUV[0] - sunUV[0]), sunUV[1] + t * (portalUV[1] - sunUV[1])};
  double edge = smooth01(end_distance(in.pos, in.base, in.length) / 2.5);
  out.shafts = lit * edge * in.fade * in.shaftStrength * in.sceneShafts;
  return out;
}

double blended_key(double keyCurrent, double keyNext, double rem) {
  // The weight is 0 at rem 3 and 1 at rem 0.08; at rem 1.54 it is 0.5.
  return keyCurrent + (keyNext - keyCurrent) * smooth01((rem - 3.0) / -2.92);
}

double boundary(double pos, double base, double length) {
  return 1.0 - smooth01(end_distance(pos, base, length) / 2.5);
}

CaptureSchedule capture_schedule(double seconds) {
  double q = seconds / (1.0 / 60.0);
  // NaN or negative durations give 0 frames, raised to 1 below.
  double frames = std::isnan(q) || q < 0.0 ? 0.0 : std::round(q);
  CaptureSchedule s;
  // Saturates near the uint64 limit. For example, 2.5 s gives 150 frames with a 60-frame tail.
  s.frames = frames >= 1.8e19 ? UINT64_MAX : std::max<uint64_t>(1, uint64_t(frames));
  s.tail = std::min<uint64_t>(60, s.frames);
  return s;
}

std::array<double, 2> script_position(const PointerScript& script, const CaptureSchedule& schedule, uint64_t i) {
  uint64_t start = schedule.frames - schedule.tail;
  // The pointer holds at `from` until the tail starts, then moves linearly. With 150 frames, frame
  // 120 gives k = 0.5. The last frame reaches (tail − 1) / tail of the way.
  double k = i > start ? double(i - start) / double(schedule.tail) : 0.0;
  return {script.from[0] + (script.to[0] - script.from[0]) * k, script.from[1] + (script.to[1] - script.from[1]) * k};
}

}  // namespace canvas
