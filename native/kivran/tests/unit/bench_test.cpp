// The bench command line, its printed table and the points of the journey it measures at.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "canvas/canvas_plan.h"
#include "canvas/journey.h"
#include "capture/bench.h"

using namespace capture;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
}

// Counts are whole as written and the first occurrence counts; sizes follow the render command's
// rules. Values that cannot be measured with, no pixel among them, are refused
// (capture_options_test.cpp).
TEST(BenchOptions, CountsAndSizes) {
  struct Case {
    std::vector<std::string> args;
    size_t frames, runs;
    uint32_t width_px, height_px;
  } cases[] = {
      {{"bench"}, 60, 10, 3024, 1890},
      {{"bench", "--ratio", "1"}, 60, 10, 1512, 945},
      {{"bench", "--frames", "2.0", "--runs", "0.1e1"}, 2, 1, 3024, 1890},  // whole as written
      {{"bench", "--frames", "1e19", "--runs", "+1e1"}, 10000000000000000000ull, 10, 3024, 1890},
      {{"bench", "--frames", "5", "--frames", "7"}, 5, 10, 3024, 1890},  // the first counts
      {{"bench", "--width", "1.5", "--height", "10.9", "--ratio", "1"}, 60, 10, 1, 10},
      {{"bench", "--width", "100", "--height", "40", "--ratio", "0.55"}, 60, 10, 55, 22},
      {{"bench", "--width", "1048576", "--ratio", "1024"}, 60, 10, 1073741824u, 967680},  // no saturation
  };
  for (const auto& c : cases) {
    BenchOptions o = parse_bench_options(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(o.error, std::nullopt);
    EXPECT_EQ(o.frames, c.frames);
    EXPECT_EQ(o.runs, c.runs);
    EXPECT_EQ(o.width_px, c.width_px);
    EXPECT_EQ(o.height_px, c.height_px);
  }
}

TEST(BenchTable, TitleAndHeader) {
  BenchOptions o = parse_bench_options({"bench"});
  canvas::InternalSize size = canvas::internal_size(o.width_px, o.height_px, 1.0);
  EXPECT_EQ(bench_title(o, {size.width, size.height}),
            "3024\u00d71890 canvas, kivran targets 2429\u00d71518, 60 frames, best of 10\n\n");
  o = parse_bench_options({"bench", "--ratio", "1", "--width", "480", "--height", "300", "--frames", "10",
                           "--runs", "3"});
  EXPECT_EQ(bench_title(o, {480, 300}), "480\u00d7300 canvas, kivran targets 480\u00d7300, 10 frames, best of 3\n\n");
  EXPECT_EQ(bench_header(), "kivran         total   kivran     post      cpu\n");
}

TEST(BenchTable, Rows) {
  struct Case {
    std::string name;
    BenchBest best;
    size_t frames;
    std::string row;
  } cases[] = {
      // No runs: the minima stay infinite and the composite's share is inf - inf.
      {"Cave", {}, 60, "Cave             inf      inf      NaN      inf\n"},
      {"Dandelions", {}, 1, "Dandelions       inf      inf      NaN      inf\n"},
      // Seconds per batch become milliseconds per frame, two decimals, right-aligned in 8.
      {"Blooms", {0.6, 0.45, 0.012}, 60, "Blooms         10.00     7.50     2.50     0.20\n"},
      {"Kelp", {1.23456, 1.0, 0.0004}, 10, "Kelp          123.46   100.00    23.46     0.04\n"},
      {"Pillars", {123.0, 124.0, 1.0}, 1, "Pillars     123000.00 124000.00 -1000.00  1000.00\n"},
      {"TwelveChars!", {0.001, 0.001, 0.001}, 1, "TwelveChars!     1.00     1.00     0.00     1.00\n"},
      // No frames per batch: every batch took some time for zero frames.
      {"Field", {0.002, 0.001, 0.001}, 0, "Field            inf      inf      inf      inf\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(bench_row(c.name, c.best, c.frames), c.row);
  EXPECT_EQ(ms8(-inf), "    -inf");
  EXPECT_EQ(ms8(0.005), "    0.01");  // 0.005 lies just above the half
  EXPECT_EQ(ms8(-0.001), "   -0.00");
}

TEST(BenchTable, MinimaNeverBecomeNaN) {
  double best = inf;
  keep_min(best, std::nan(""));
  EXPECT_EQ(best, inf);
  keep_min(best, 0.5);
  EXPECT_EQ(best, 0.5);
  keep_min(best, 0.7);
  keep_min(best, std::nan(""));
  EXPECT_EQ(best, 0.5);
  keep_min(best, 0.25);
  EXPECT_EQ(best, 0.25);
}

TEST(BenchPositions, FortyPercentIntoEachSceneInJourneyOrder) {
  std::vector<PathSpec> specs;
  for (double length : {50.0, 56.0, 80.0, 64.0}) specs.push_back(PathSpec{0.0, 0.0, length, 0.0, 0.0});
  Journey j = Journey::create(specs);
  const double T = j.total;  // 250
  // As the command walks the journey: from the canvas's start at 2.0, each scene after the last.
  j.update(2.0, 0.0, 0.0, 0.0, true);
  const double want[] = {20.0, 72.4, 138.0, 211.6};
  for (size_t i = 0; i < specs.size(); i++) {
    const double pos = bench_position(j, i);
    EXPECT_DOUBLE_EQ(pos, want[i]) << i;
    j.update(pos, 0.0, 0.0, 0.0, true);
    EXPECT_EQ(j.segment, i);
  }
  // From anywhere, even loops ahead or behind, the point lies in the first loop.
  struct Case {
    double d;
    size_t i;
    double pos;
  } cases[] = {
      {50.0, 1, 72.4},           // exactly at the scene's start
      {49.99, 1, 72.4},          // just before it
      {60.0, 1, 72.4},           // inside it: its start in the next loop, taken back
      {3 * T + 5.0, 0, 20.0},    // three loops on
      {3 * T + 60.0, 0, 20.0},   //
      {-1.0, 0, 20.0},           // before the start of the journey
      {-T - 100.0, 2, 138.0},    //
      {T - 0.001, 3, 211.6},     // end of the loop
  };
  for (const auto& c : cases) {
    j.update(c.d, 0.0, 0.0, 0.0, true);
    EXPECT_NEAR(bench_position(j, c.i), c.pos, 1e-9) << c.d << " " << c.i;
  }
}
