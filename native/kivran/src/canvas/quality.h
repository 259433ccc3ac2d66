// The adaptive render scale: watches the frame time and moves the fraction of the window's
// resolution at which scenes are drawn, by probes that stay or are undone after two seconds.
#pragma once
#include <cstdint>

#include "settings.h"

enum class QualityMode : uint8_t { Steady, ProbeDown, ProbeUp };

struct AdaptiveQuality {
  double frameTime = 0.0;  // smoothed frame time; 0 until the first usable sample
  double scale = 1.0;      // a multiple of 0.01 between min_render_scale and 1
  double fastTime = 0.0;
  double upWait = 3.0;
  double cooldown = 1.5;
  double slowTime = 0.0;
  double downLock = 0.0;
  double probeScale = 1.0;
  double probeFrameTime = 0.0;
  double probeTime = 0.0;
  QualityMode mode = QualityMode::Steady;

  // Takes the last frame's time in seconds; true when `scale` changed (the canvas must resize).
  bool update(double dt);
  bool update(double dt, const Settings& settings);
  // Restores the start-up timers and ends any probe; keeps frameTime, scale, downLock and the
  // probe's values.
  void reset();

  bool operator==(const AdaptiveQuality&) const = default;

 private:
  bool apply(double x);
};
