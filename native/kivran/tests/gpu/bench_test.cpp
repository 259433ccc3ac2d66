// The bench measurement of one scene at 64 x 40 with the shortest preroll: it brings the journey to
// the scene's point 40 % in, keeps it there through the timed batches, and gives finite minima
// only when batches ran.
#include <gtest/gtest.h>

#include <cmath>

#include "capture/bench.h"
#include "capture/renderer.h"

TEST(Bench, OneSceneAtItsMeasuringPoint) {
  CaptureRenderer r = CaptureRenderer::create(64, 40, 1.0);
  Canvas& c = r.canvas;
  // Blooms, prepared at start-up: no batch leaves every minimum infinite.
  const double pos = capture::bench_position(c.journey, 1);
  capture::BenchBest none = capture::bench_scene(r, 1, 1, 0, 0.0);
  EXPECT_TRUE(std::isinf(none.total) && std::isinf(none.scene) && std::isinf(none.cpu));
  EXPECT_EQ(c.journey.segment, 1u);
  EXPECT_NEAR(c.journey.position, pos, 1e-9);
  EXPECT_NEAR(c.journey.position - c.journey.segmentBase, 0.4 * c.scenes[1].path.length, 1e-9);

  // Two batches of two frames: the best times are finite, the GPU wait counts in the total but not
  // in the cpu time, and every frame stays at the same point.
  const double clock = c.clock;
  capture::BenchBest best = capture::bench_scene(r, 1, 2, 2, 0.0);
  EXPECT_NEAR(c.clock - clock, (1 + 2 * 2 * 2) / 60.0, 1e-9);  // one preroll frame, then 2 runs x 2 x 2
  EXPECT_NEAR(c.journey.position, pos, 1e-9);
  EXPECT_GT(best.cpu, 0.0);
  EXPECT_GE(best.total, best.cpu);
  EXPECT_GT(best.scene, 0.0);
  EXPECT_TRUE(std::isfinite(best.total) && std::isfinite(best.scene));
  std::string row = capture::bench_row(c.scenes[1].name, best, 2);
  EXPECT_EQ(row.substr(0, 12), "Blooms      ");
  EXPECT_EQ(row.find("inf"), std::string::npos) << row;
}
