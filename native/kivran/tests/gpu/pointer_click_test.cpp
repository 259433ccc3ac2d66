// A click of the capture's pointer script sends its shell through the particles of every layer
// and of the portal swarm: afterwards no particle holds a position or velocity that is not
// finite (the cave's glowworms included), at 32 x 18 with a short run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture/renderer.h"
#include "gpu_support.h"

namespace {

constexpr size_t kParticleFloats = 20;  // 80 bytes

// The particle records of a system, copied back from the GPU.
std::vector<float> read_particles(const Particles& p) {
  const std::vector<uint8_t> bytes = test::read_buffer(p.buffer.get(), uint64_t(p.n) * kParticleFloats * sizeof(float));
  EXPECT_FALSE(bytes.empty()) << p.label;
  std::vector<float> out(bytes.size() / sizeof(float));
  if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// How many particles have a position or velocity component that is not finite.
size_t non_finite(const std::vector<float>& records) {
  size_t bad = 0;
  for (size_t i = 0; i + kParticleFloats <= records.size(); i += kParticleFloats) {
    const float* r = &records[i];
    const bool finite = std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[4]) &&
                        std::isfinite(r[5]) && std::isfinite(r[6]);
    bad += finite ? 0 : 1;
  }
  return bad;
}

}  // namespace

TEST(PointerClick, LeavesEveryParticleFinite) {
  CaptureRenderer r = CaptureRenderer::create(32, 18, 1.0);
  Canvas& c = r.canvas;
  // The stills' script: a sweep from the lower left toward the right, clicked where it starts.
  PointerScript script;
  script.from = {-0.6, -0.15};
  script.to = {0.35, -0.05};
  script.mode = PointerMode::SweepClick;
  // Each row: a scene and how far before its portal the camera stands (near enough for the
  // portal swarm to be present and in the shell's way). The Cave holds the glowworms, whose
  // threads must be finite with or without a click; later scenes cost a start-up each.
  struct Stop {
    size_t scene;
    double before_portal;
  } stops[] = {{0, 9.0}};
  for (const Stop& stop : stops) {
    const double at = c.journey.starts[stop.scene] + c.journey.specs[stop.scene].length - stop.before_portal;
    // A quarter second: the click on the first frame, then fifteen frames of its shell.
    c.render_frames((at - 2.0) / c.journey.total, 0.25, script, r.target.view.get());
    ASSERT_EQ(c.journey.segment, stop.scene);
    Scene& scene = c.scenes[stop.scene];
    ASSERT_TRUE(scene.ready);
    for (const PreparedLayer& layer : scene.prepared)
      EXPECT_EQ(non_finite(read_particles(layer.particles)), 0u) << layer.particles.label;
    ASSERT_TRUE(scene.portal) << scene.name;
    EXPECT_EQ(non_finite(read_particles(scene.portal->particles)), 0u) << scene.portal->particles.label;
  }
}
