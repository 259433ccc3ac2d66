// The path point the scene focus functions aim at: ahead of the camera, held at the far end.
#include <gtest/gtest.h>

#include "canvas/kivran/focus.h"

namespace {
// Each case below passes one of these specs to path_point_ahead, and every case expects y to be
// exactly 0.
const PathSpec kBamboo{.amplitude = 2.4, .height = 0, .length = 62, .lookHeight = 0.9, .turns = 0.8};
const PathSpec kTunnel{.amplitude = 1.8, .height = 0, .length = 60, .lookHeight = 0.3, .turns = 0.7};
const PathSpec kBorders{.amplitude = 2.4, .height = 0, .length = 58, .lookHeight = 0.1, .turns = 0.9};
}  // namespace

// z is depth minus ahead until that would pass the far end at minus length, and there it holds.
// Bamboo at depth -56 with ahead 6 gives -62, not -62 plus anything. Where z is held, and where
// depth is positive as in the portal cases, x is expected to be exactly 0.
TEST(PathPointAhead, Cases) {
  struct Case {
    const char* what;
    const PathSpec* path;
    double depth, ahead;
    double x, z;
  } cases[] = {
      {"bamboo at its start", &kBamboo, 0, 6, 0.100548, -6},
      {"bamboo ten units in", &kBamboo, -10, 6, 1.21388, -16},
      {"bamboo seen through the portal: near side unbounded, t clamps to 0", &kBamboo, 10, 6, 0, 4},
      {"bamboo six units before the end: held at the far end", &kBamboo, -56, 6, 0, -62},
      {"bamboo past the end", &kBamboo, -80, 6, 0, -62},
      {"tunnel at its start", &kTunnel, 0, 6, 0.0731849, -6},
      {"tunnel halfway", &kTunnel, -30, 6, 0.784351, -36},
      {"tunnel near its end", &kTunnel, -57, 6, 0, -60},
      {"tunnel as the next scene", &kTunnel, 25, 6, 0, 19},
      {"borders at its start", &kBorders, 0, 4, 0.04217, -4},
      {"borders halfway", &kBorders, -25, 4, 0.74164, -29},
      {"borders near its end", &kBorders, -56, 4, 0, -58},
      {"borders as the next scene", &kBorders, 60, 4, 0, 56},
  };
  for (const Case& c : cases) {
    // x only has to match within 5e-6 because the expected values are rounded, while z must match
    // exactly.
    const Vec3 p = path_point_ahead(*c.path, c.depth, c.ahead);
    EXPECT_NEAR(p.x, c.x, 5e-6) << c.what;
    EXPECT_DOUBLE_EQ(p.z, c.z) << c.what;
    EXPECT_EQ(p.y, 0.0) << c.what;
  }
}
