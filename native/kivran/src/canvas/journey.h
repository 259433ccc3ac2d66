// The journey: one distance turned into an eye and a look vector on the endless loop of scene
// paths, and the per-frame camera update that follows it.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "canvas/camera.h"

// A scene's stretch of the journey path.
struct PathSpec {
  double amplitude = 0.0;   // sideways sway; sent as uPathAmplitude
  double height = 0.0;      // added to the camera height
  double length = 0.0;      // length along -z; sent as uLength
  double lookHeight = 0.0;  // added to the height of the look-ahead point
  double turns = 0.0;       // sway frequency along the scene; sent as uPathTurns
};

struct Segment {
  size_t index = 0;
  double start = 0.0;  // journey distance at which that scene starts, counted across loops
};

struct PortalApproach {
  std::string_view name;
  double approach = 0.0;
  double approach85 = 0.0;  // 0.85 x approach
};

struct Journey {
  std::vector<PathSpec> specs;
  std::vector<double> starts;
  double total = 0.0;
  double position = 0.0;
  size_t segment = 0;
  double segmentBase = 0.0;
  Vec3 look{0.0, 0.0, -1.0};
  Vec3 lookRaw{0.0, 0.0, -1.0};
  Vec3 eye{};

  // Already updated once at distance 0 with snapping.
  static Journey create(std::vector<PathSpec> specs);
  // pointer: normalised device coordinates, already scaled by the motion factor.
  void update(double target, double dt, double pointerX, double pointerY, bool snap);
  Vec3 sample(double x) const;
  Segment segment_at(double x) const;
  PortalApproach portal_approach(const std::vector<std::string_view>& names) const;
};

// The canvas's camera step: sways the camera around the journey's eye and rebuilds the basis,
// which ignores the sway. motion is the canvas's motion factor, clock its clock in seconds.
void update_camera(Camera& camera, CameraBasis& basis, const Journey& journey, double motion, double clock);
