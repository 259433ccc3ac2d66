// A small still in the middle of each of the eleven scenes, with every layer prepared and its
// portal built: none may come out black, flat or blown out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/analysis.h"
#include "canvas/journey.h"
#include "canvas/kivran/catalogue.h"
#include "canvas/scene.h"
#include "canvas/wake.h"
#include "gpu/resources.h"
#include "gpu_support.h"

namespace {

// 160 by 90 keeps a 16:9 frame small enough to read back quickly; set_aspect below gets 160/90 ≈
// 1.78 from it.
constexpr uint32_t kW = 160, kH = 90;

using Constructor = Scene (*)(const SharedPipelines&);
// Scene i's portal is prepared with scene (i + 1) % 11's tint and palette, so the last entry looks
// through to the first; the instantiation's Range must match this array's size.
const Constructor kScenes[] = {cave_scene,  blooms_scene,   maples_scene, bamboo_scene,  spirit_scene,   kelp_scene,
                               pillars_scene, field_scene, tunnel_scene, borders_scene, dandelions_scene};

struct Stats {
  double mean = 0.0, spread = 0.0, blown = 0.0;  // luma mean and deviation (0..255), share above 250
};

// Reads RGBA8 pixels, four bytes each, ignoring alpha. Spread comes from E[l²] − mean² rather than
// a second pass; an empty vector gives n = 0 and NaN results, which fail every comparison below.
Stats measure(const std::vector<uint8_t>& px) {
  Stats s;
  double sum = 0.0, sum2 = 0.0, blown = 0.0;
  const size_t n = px.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    // The Rec. 709 weights sum to 1, so white (255, 255, 255) gives luma 255 and counts as blown,
    // since only luma above 250 does.
    const double l = 0.2126 * px[4 * i] + 0.7152 * px[4 * i + 1] + 0.0722 * px[4 * i + 2];
    sum += l;
    sum2 += l * l;
    blown += l > 250.0 ? 1.0 : 0.0;
  }
  s.mean = sum / double(n);
  // Rounding can leave the variance a hair below zero for a uniform image; the clamp keeps sqrt
  // from returning NaN.
  s.spread = std::sqrt(std::max(0.0, sum2 / double(n) - s.mean * s.mean));
  s.blown = blown / double(n);
  return s;
}

class SceneStill : public testing::TestWithParam<size_t> {};

}  // namespace

TEST_P(SceneStill, NeitherBlackFlatNorBlownOut) {
  test::context();
  const SharedPipelines shared = SharedPipelines::create();
  // The neighbouring scene is built only for its tint and palette, which the portal of this scene
  // is prepared with.
  Scene scene = kScenes[GetParam()](shared);
  const Scene next = kScenes[(GetParam() + 1) % std::size(kScenes)](shared);

  // Nothing is written to these textures here; they exist so the prepare context has fluid and
  // spectrum views to bind.
  gpu::Texture fluid = gpu::create_texture("fluid-flow", 32, 18, WGPUTextureFormat_RGBA16Float,
                                           WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  gpu::Texture spectrum = gpu::create_texture("audio-spectrum", 256, 1, WGPUTextureFormat_R8Unorm,
                                              WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  gpu::TextureView fluidView = gpu::create_view(fluid.get()), spectrumView = gpu::create_view(spectrum.get());
  PrepareContext context;
  context.fluidView = fluidView.get();
  context.spectrumView = spectrumView.get();
  context.shared = &shared;
  context.nextTint = next.tint;
  context.nextPalette = next.palette;
  // Counts the final call that returns true too: one step per layer and one more that builds the
  // portal, so three layers give four.
  size_t steps = 1;
  while (!scene.load_step(context)) ++steps;
  EXPECT_EQ(steps, scene.layers.size() + 1);

  // The camera halfway along the scene, looking down its path.
  Journey journey = Journey::create({scene.path});
  journey.update(0.5 * scene.path.length, 0.0, 0.0, 0.0, true);
  Camera camera = Camera::create();
  camera.set_aspect(double(kW) / kH);
  CameraBasis basis = CameraBasis::create();
  update_camera(camera, basis, journey, 1.0, 0.0);
  PointerWake wake;
  gpu::UniformSet extra;
  // The fluid texel size 1/32 by 1/18 matches the 32×18 fluid texture above.
  camera_uniforms(extra, wake, camera, basis, FluidView{1.0 / 32, 1.0 / 18, 1e9}, 0.0);

  Analysis analysis = Analysis::create(48000, 4096);
  KickTracker kick;
  SceneView view;
  view.eye = journey.eye;
  // The target must exist before update and render; without one, render does nothing, not even the
  // simulation.
  scene.ensure_target(kW, kH);
  scene.update(SceneFrame{&analysis, &kick, 1.0 / 30, 1.0}, view, extra, shared);
  scene.render_once(camera, shared);

  // Exposure scales with the scene's own key, so scenes of different brightness are judged by one
  // set of thresholds.
  const Stats s = measure(test::read_tonemapped(scene.target->view.get(), kW, kH, 0.05 * scene.key));
  // Printed on every run, passing or not, so the margins of all eleven scenes can be compared.
  std::printf("%s: mean %.1f spread %.1f blown %.3f\n", std::string(scene.name).c_str(), s.mean, s.spread, s.blown);
  EXPECT_GT(s.mean, 4.0) << scene.name << " is black";
  EXPECT_GT(s.spread, 4.0) << scene.name << " is flat";
  EXPECT_LT(s.blown, 0.25) << scene.name << " is blown out";
}

// The range is half-open: indices 0 to 10, one instance per entry of kScenes.
INSTANTIATE_TEST_SUITE_P(EveryScene, SceneStill, testing::Range<size_t>(0, 11));
