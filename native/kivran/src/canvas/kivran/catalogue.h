// The scene catalogue: one constructor per stop of the journey, in journey order, and the small
// builders the constructors share.
#pragma once
#include <array>
#include <optional>

#include "canvas/scene.h"

Scene cave_scene(const SharedPipelines& shared);
Scene blooms_scene(const SharedPipelines& shared);
Scene maples_scene(const SharedPipelines& shared);
Scene bamboo_scene(const SharedPipelines& shared);
Scene spirit_scene(const SharedPipelines& shared);
Scene kelp_scene(const SharedPipelines& shared);
Scene pillars_scene(const SharedPipelines& shared);
Scene field_scene(const SharedPipelines& shared);
Scene tunnel_scene(const SharedPipelines& shared);
Scene borders_scene(const SharedPipelines& shared);
Scene dandelions_scene(const SharedPipelines& shared);

namespace catalogue {

using Palette = std::array<Rgb, 5>;

// A look in the scene's palette: colours 0..3 and accent 4.
Look palette_look(const Palette& palette, double aperture, double intensity, double size, double sparkle,
                  double streak);
// The terrain set uCarve, uDunes, uHills, uHillScale, uRocks, in this order.
gpu::UniformSet terrain_uniforms(double carve, double dunes, double hills, double hillScale, double rocks);

// The flow layer's uniforms: its own values around the five stream values every scene shares.
struct FlowValues {
  std::array<double, 4> box{};
  double fireflies = 1.0;
  double fireflyShare = 0.0;
  double motes = 0.0;
  double rise = 0.0;
  double turbulence = 0.0;
  std::array<double, 4> wind{};
};
gpu::UniformSet flow_uniforms(const FlowValues& values);
// The last layer of a scene: "flow" on "kivran/flow.wgsl", scene fog, no emitter.
SceneLayer flow_layer(const Palette& palette, uint32_t count, double intensity, double size, double streak,
                      const FlowValues& values);

// The night-sky layer: "sky" on "kivran/sky.wgsl", 32768 points, its own fog 0.0003, the
// shared star accent and sprite values, and its uniforms uLight ... uStars.
struct SkyValues {
  std::array<Rgb, 4> colors{};
  std::array<double, 4> light{};
  std::array<double, 4> planet{};
  double planetBrightness = 0.0;
  std::array<double, 4> ring{};
  double starShare = 0.0;
};
SceneLayer sky_layer(const SkyValues& values);

}  // namespace catalogue
