// The kick follower.
#include "canvas/canvas_types.h"

#include <cmath>

void KickTracker::follow(double dt, uint32_t kick_count) {
  // Decays before registering, so a kick this frame lands exactly at 1.0.
  value *= std::exp2(dt / -0.12);
  if (kick_count != lastSeen) {
    lastSeen = kick_count;
    count += 1;
    value = 1.0;
  }
}
