// The first three scenes' layer shaders compile and declare the uniforms their catalogue pushes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/resources.h"
#include "gpu/shader.h"
#include "gpu_support.h"

namespace {
// One shader to check: its path and the uniform members only it declares, checked together with
// the shared `frame` names below.
struct ShaderCase {
  const char* path;
  std::vector<std::string> members;
};
}  // namespace

TEST(LayerShaders, CompileWithTheirUniforms) {
  test::context();
  // Every shader must declare these uniform members as well as its own, so a missing one is
  // reported per shader rather than once.
  const std::vector<std::string> frame = {"uBass", "uCamera", "uDelta", "uEnvelope", "uLength", "uMid", "uOnset",
                                          "uPathAmplitude", "uPathTurns", "uTime", "uBurst", "uKick", "uKickCount",
                                          "uTreble", "uDrift", "uEmission", "uFrame", "uWake", "uViewProjection"};
  const ShaderCase cases[] = {
      {"kivran/terrain.wgsl", {"uBrightness", "uExtent", "uGrass", "uGrassHeight", "uWaves", "uCarve", "uRocks"}},
      {"kivran/cave.wgsl", {"uArch", "uBrightness", "uLayer"}},
      {"kivran/sky.wgsl", {"uLight", "uMountainShare", "uPlanet", "uPlanetBrightness", "uRing", "uStarShare", "uStars"}},
      {"kivran/blooms.wgsl", {"uBrightness", "uLayer"}},
      {"kivran/maples.wgsl", {"uBrightness"}},
      {"kivran/flow.wgsl",
       {"uBox", "uFireflies", "uFireflyShare", "uMotes", "uRise", "uStream", "uStreamHeight", "uStreamShare",
        "uStreamSpeed", "uStreamWidth", "uTurbulence", "uWind"}},
  };
  for (const auto& c : cases) {
    gpu::Shader shader = gpu::load_and_compile(c.path);
    // The streamed path and name show which shader lacks which member, since the loop keeps going
    // after a failure.
    for (const auto& name : c.members) EXPECT_NE(shader->member(name), nullptr) << c.path << " " << name;
    for (const auto& name : frame) EXPECT_NE(shader->member(name), nullptr) << c.path << " " << name;
    // Each layer shader must also expose a `particles` resource and a `simulate` compute entry
    // that a pipeline can be built from.
    EXPECT_NE(shader->resource("particles"), nullptr);
    gpu::ComputePipeline pipeline = gpu::create_compute_pipeline(*shader, "simulate", c.path);
    EXPECT_NE(pipeline.get(), nullptr) << c.path;
  }
}
