// Adaptive render scale: smoothing, cooldown, the slow and fast timers and the probe cycle.
#include "canvas/quality.h"

#include <algorithm>
#include <cmath>

// Rounds the requested scale to two decimals, so 0.7349 becomes 0.73. An unchanged result reports
// no resize. A change restarts both timers and leaves at least 0.25 s of cooldown, so the frames
// right after a resize are not measured.
bool AdaptiveQuality::apply(double x) {
  const double r = std::round(x * 100.0) / 100.0;
  if (r == scale) return false;
  scale = r;
  fastTime = 0.0;
  slowTime = 0.0;
  cooldown = std::max(cooldown, 0.25);
  return true;
}

bool AdaptiveQuality::update(double dt) { return update(dt, settings::current()); }

bool AdaptiveQuality::update(double dt, const Settings& s) {
  // With adaptive scaling off, any probe ends and the scale is held at 1. Only the first call
  // after switching it off reports a resize.
  if (!s.adaptive_scale) {
    mode = QualityMode::Steady;
    if (scale == 1.0) return false;
    scale = 1.0;
    fastTime = 0.0;
    slowTime = 0.0;
    cooldown = std::max(cooldown, 0.25);
    return true;
  }
  // A stall (or a clock that did not advance) resets the timers but is not a slow frame.
  // Written so that a NaN interval counts as unusable too.
  if (!(dt > 0.0 && dt <= 0.1)) {
    fastTime = 0.0;
    slowTime = 0.0;
    return false;
  }
  // The first usable sample seeds the smoothing, since there is no earlier value to blend from.
  if (frameTime == 0.0) {
    frameTime = dt;
  } else {
    // Exponential smoothing with a 0.4 s time constant. At dt = 1/60 the step is 1 - exp(-0.0417),
    // about 4 % of the gap.
    frameTime += (dt - frameTime) * (1.0 - std::exp(-dt / 0.4));
  }
  const double ft = frameTime;
  // While downLock is above zero, no new down probe starts.
  downLock = std::max(downLock - dt, 0.0);
  cooldown -= dt;
  // During cooldown the frame time is still smoothed, but the slow and fast timers neither grow
  // nor reset.
  if (cooldown > 0.0) return false;

  const double budget = 1.0 / s.target_fps;
  // A frame between 95 % and 100 % of the budget resets both timers. Each timer therefore measures
  // an unbroken run of slow frames or of fast frames.
  slowTime = ft > budget ? slowTime + dt : 0.0;
  fastTime = ft < 0.95 * budget ? fastTime + dt : 0.0;

  if (mode == QualityMode::Steady) {
    if (downLock == 0.0 && slowTime > 1.0 && scale > s.min_render_scale) {
      // Estimates the scale that fits the budget and rounds it down to a tenth. For example, at 60
      // fps (budget 0.01667), ft = 0.025 and scale 1, the estimate is floor(8.165) × 0.1 = 0.8.
      double x = std::floor(scale * std::sqrt(budget / ft) / 0.1) * 0.1;
      // Steps down by at least 0.1 even when the estimate is barely below the current scale, and
      // never below min_render_scale.
      x = std::fmin(x, scale - 0.1);
      x = std::fmax(x, s.min_render_scale);
      // Keeps the scale and frame time from before the probe, so the probe can be undone and
      // judged.
      probeScale = scale;
      probeFrameTime = ft;
      probeTime = 0.0;
      mode = QualityMode::ProbeDown;
      return apply(x);
    }
    // An up probe needs a fast run longer than upWait. upWait starts at 3 s and doubles, up to 60
    // s, each time an up probe fails.
    if (fastTime > upWait && scale < 1.0) {
      const double x = std::min(scale + 0.1, 1.0);
      probeScale = scale;
      probeFrameTime = ft;
      probeTime = 0.0;
      mode = QualityMode::ProbeUp;
      return apply(x);
    }
    // Raising min_render_scale above the current scale makes the scale jump to the new minimum at
    // once, without a probe.
    if (s.min_render_scale > scale) return apply(s.min_render_scale);
    return false;
  }

  probeTime += dt;
  // An up probe is undone early once frames have been slow for more than 0.5 s, and the next up
  // probe then waits longer.
  if (mode == QualityMode::ProbeUp && slowTime > 0.5) {
    upWait = std::min(2.0 * upWait, 60.0);
    mode = QualityMode::Steady;
    return apply(probeScale);
  }
  if (probeTime < 2.0) return false;
  const bool down = mode == QualityMode::ProbeDown;
  mode = QualityMode::Steady;
  // An up probe that lasted its two seconds keeps its scale.
  if (!down) return false;
  // A down probe must cut the smoothed frame time by more than 2 %. Otherwise the old scale
  // returns and down probes are blocked for 30 s.
  if (ft > 0.98 * probeFrameTime) {
    downLock = 30.0;
    return apply(probeScale);
  }
  return false;
}

void AdaptiveQuality::reset() {
  fastTime = 0.0;
  upWait = 3.0;
  // The same 1.5 s cooldown as at start-up, so the first frames after a reset are not measured.
  cooldown = 1.5;
  slowTime = 0.0;
  mode = QualityMode::Steady;
}
