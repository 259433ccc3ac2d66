// The canvas's per-frame arithmetic, free of the GPU: internal size, scene residency, portal
// state, the next scene's clip rectangle, the light and shafts of the final grade, the exposure
// key, the boundary term and the capture loop's schedule.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "canvas/camera.h"
#include "canvas/canvas_types.h"

namespace canvas {

// ss(x) of x clamped to [0, 1].
double smooth01(double x);

struct InternalSize {
  uint32_t windowWidth = 1, windowHeight = 1;  // each side at least 1
  uint32_t width = 1, height = 1;              // the scene targets
};
// The internal image never exceeds 3686400 pixels before the adaptive scale.
InternalSize internal_size(uint32_t width, uint32_t height, double adaptive_scale);

struct PortalState {
  double open = 0.0;      // 0 at 26 units before the portal plane, 1 at 8
  double presence = 0.0;  // 0 at 44 units, 1 at 30
};
// rem: distance left to the current scene's portal.
PortalState portal_state(double rem);
// Whether the next scene prepares this frame: past 8 % of the scene or within 44 units of its portal.
bool want_next(double pos, double base, double length);

enum class Residency { Complete, Step, Keep, Release };
// What the canvas does with scene i this frame, with cur the current scene of n.
Residency residency(size_t i, size_t cur, size_t n, bool wantNext);

// The edge factor of a projected point: 1 on screen, 0 at 0.4 outside it.
double edge_factor(double u, double v);

// The next scene's clip rectangle through a portal at `anchor` of half width hw and height h.
std::optional<std::array<double, 4>> portal_clip(const CameraBasis& basis, Vec3 anchor, double halfWidth,
                                                 double height);

struct LightInput {
  std::optional<Vec3> sunPosition;  // in the current scene's coordinates, zOffset removed
  double sunStrength = 0.0;
  bool hasPortal = false;
  double presence = 0.0;
  double open = 0.0;
  double length = 0.0;  // L of the current scene
  double pos = 0.0;
  double base = 0.0;
  double fade = 0.0;
  double shaftStrength = 0.0;  // the setting
  double sceneShafts = 1.0;
};
struct Light {
  std::array<double, 2> position{0.5, 0.5};
  double shafts = 0.0;
};
Light light_and_shafts(const CameraBasis& basis, const LightInput& in);

// The exposure key: the next scene's key takes over in the last 3 units before the portal.
double blended_key(double keyCurrent, double keyNext, double rem);
// 1 at a scene boundary, 0 from 2.5 units inside both ends.
double boundary(double pos, double base, double length);

// The capture loop: frame count for `seconds` at 60 per second (at least 1) and the sweep length.
struct CaptureSchedule {
  uint64_t frames = 1;
  uint64_t tail = 1;
};
CaptureSchedule capture_schedule(double seconds);
// The scripted pointer's position at frame i.
std::array<double, 2> script_position(const PointerScript& script, const CaptureSchedule& schedule, uint64_t i);

}  // namespace canvas
