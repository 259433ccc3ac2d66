// The canvas on the GPU at 160 x 90: start-up residency, scene residency and portal targets along
// the journey, the scene-change count, and a still of each of the first three scenes that is
// neither black nor flat.
#include <gtest/gtest.h>

#include <cmath>

#include "capture/renderer.h"

namespace {
struct Stats {
  double mean = 0.0;
  double deviation = 0.0;
};
Stats luminance(const std::vector<uint8_t>& rgba) {
  double sum = 0.0, sum2 = 0.0;
  size_t n = rgba.size() / 4;
  for (size_t i = 0; i < n; i++) {
    double y = 0.2126 * rgba[i * 4] + 0.7152 * rgba[i * 4 + 1] + 0.0722 * rgba[i * 4 + 2];
    sum += y;
    sum2 += y * y;
  }
  double mean = sum / double(n);
  return {mean, std::sqrt(std::max(0.0, sum2 / double(n) - mean * mean))};
}
bool has_target(const Scene& s) { return s.target.has_value(); }
}  // namespace

TEST(Canvas, JourneyThroughTheFirstThreeScenes) {
  CaptureRenderer r = CaptureRenderer::create(160, 90, 1.0);
  Canvas& c = r.canvas;
  ASSERT_EQ(c.scenes.size(), 11u);
  // Start-up: scenes 0 and 1 prepared; only scene 0 keeps its target.
  EXPECT_TRUE(c.scenes[0].ready);
  EXPECT_TRUE(c.scenes[1].ready);
  EXPECT_TRUE(has_target(c.scenes[0]));
  EXPECT_FALSE(has_target(c.scenes[1]));
  EXPECT_EQ(c.internalSize, (std::array<uint32_t, 2>{160, 90}));
  EXPECT_EQ(c.sceneChanges, 0u);

  const double total = c.journey.total;
  struct Stop {
    double fraction;
    size_t segment;
  } stops[] = {{(33.0 - 2.0) / total, 0}, {(80.0 - 2.0) / total, 1}, {(140.0 - 2.0) / total, 2}};
  uint64_t changes = 0;
  for (const auto& stop : stops) {
    c.render_frames(stop.fraction, 0.0, PointerScript{}, r.target.view.get());
    ASSERT_EQ(c.journey.segment, stop.segment);
    if (stop.segment > 0) changes++;
    EXPECT_EQ(c.sceneChanges, changes);
    auto pixels = r.read_rgba();
    ASSERT_TRUE(pixels);
    Stats s = luminance(*pixels);
    EXPECT_GT(s.mean, 3.0) << c.scenes[stop.segment].name << " is black";
    EXPECT_GT(s.deviation, 3.0) << c.scenes[stop.segment].name << " is flat";

    const size_t cur = stop.segment, next = cur + 1;
    EXPECT_TRUE(c.scenes[cur].ready);
    EXPECT_TRUE(has_target(c.scenes[cur]));
    for (size_t j = 0; j < c.scenes.size(); j++) {
      if (j != cur && j != next) {
        EXPECT_FALSE(has_target(c.scenes[j])) << j;
      }
      if (j != cur && j != next && j != (cur + 10) % 11) {
        EXPECT_FALSE(c.scenes[j].ready) << j;
      }
    }
  }
  // In Cave, 17 units before its portal: the portal is present and Blooms shows through it.
  c.render_frames((50.0 - 17.0 - 2.0) / total, 0.0, PointerScript{}, r.target.view.get());
  EXPECT_EQ(c.journey.segment, 0u);
  EXPECT_EQ(c.sceneChanges, changes + 1);  // backward from Maples to Cave
  EXPECT_TRUE(c.scenes[1].ready);
  EXPECT_TRUE(has_target(c.scenes[1]));
  ASSERT_TRUE(c.scenes[0].portal);
  EXPECT_NEAR(c.scenes[0].portal->open, 0.5, 1e-9);
  EXPECT_NEAR(c.scenes[0].portal->presence, 1.0, 1e-9);
  EXPECT_FALSE(c.scenes[2].ready);  // released: neither current, next nor previous

  // At rest the silent analysis holds its idle values.
  EXPECT_NEAR(c.analysis.envelope, 0.06075, 0.02);
  EXPECT_EQ(c.kick.count, 0u);
}
