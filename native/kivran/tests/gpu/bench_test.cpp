// The bench measurement of one scene at 64 x 40 with the shortest preroll: it brings the journey to
// the scene's point 40 % in, keeps it there through the timed batches, and gives finite minima
// only when batches ran.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

TEST(Bench, TheTablePrintsEveryScene) {
  // The whole table at 64 x 40, one frame per batch, one batch, the shortest preroll: the first
  // line, the header and eleven rows in journey order with finite figures.
  CaptureRenderer r = CaptureRenderer::create(64, 40, 1.0);
  capture::BenchOptions o = capture::parse_bench_options({"bench", "--frames", "1", "--runs", "1", "--ratio", "1",
                                                          "--width", "64", "--height", "40"});
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  capture::bench_table(r, o, out, 0.0);
  std::rewind(out);
  std::vector<std::string> lines;
  char buf[512];
  while (std::fgets(buf, sizeof buf, out)) lines.emplace_back(buf);
  std::fclose(out);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "64\u00d740 canvas, kivran targets 64\u00d740, 1 frames, best of 1\n");
  EXPECT_EQ(lines[1], "\n");
  EXPECT_EQ(lines[2], capture::bench_header());
  const char* names[] = {"Cave", "Blooms", "Maples", "Bamboo", "Spirit", "Kelp",
                         "Pillars", "Field", "Tunnel", "Borders", "Dandelions"};
  for (size_t i = 0; i < 11; i++) {
    const std::string& row = lines[3 + i];
    EXPECT_EQ(row.substr(0, 12), (std::string(names[i]) + std::string(11 - std::strlen(names[i]), ' ') + " ")) << row;
    EXPECT_EQ(row.size(), 12u + 4 * 9) << row;
    EXPECT_EQ(row.find("inf"), std::string::npos) << row;
    EXPECT_EQ(row.find("NaN"), std::string::npos) << row;
  }
}

