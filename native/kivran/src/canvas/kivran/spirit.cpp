// Spirit: a teal grotto where slow spirit lights drift upward among rising fireflies.
#include "canvas/kivran/catalogue.h"
#include "canvas/kivran/recipe.h"

using namespace catalogue;

Scene spirit_scene(const SharedPipelines& shared) {
  BackgroundStyle style;
  style.top = {0, 0.0000340739, 0.000140439};
  style.bottom = {0, 0.000394464, 0.0019155};
  style.clouds = 0;
  style.glow = {0, 0.0206349, 0.0212101};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.4;
  style.glowSize = 0.3;
  // Five rows. The fifth fills the slot where own_look places its accent when it calls
  // palette_look.
  const Palette palette = {{{0, 0.0363125, 0.0712895},
                            {0, 0.224493, 0.327595},
                            {0.145894, 0.580248, 0.642986},
                            {0.807562, 0.949109, 0.945308},
                            {0.737159, 0.971349, 0.982868}}};
  // lookHeight 1.4 is the highest among these scenes' paths. The third argument is the scene tint.
  Scene scene = Scene::create(shared, "Spirit",
                            PathSpec{.amplitude = 1.8, .height = 0, .length = 58, .lookHeight = 1.4, .turns = 0.6},
                            {0.243488, 0.897321, 0.891759}, palette, style);
  // Same position as the sky layer's planet x, y and z, so keep them in step.
  scene.sun = Sun{{18, 42, -200}, 0.4};
  scene.key = 1.3;
  scene.shafts = 1;
  scene.fog = 0.026;
  // Same terrain_uniforms arguments as Maples and Tunnel except the last one (0.08 here, 0.04
  // there).
  scene.sceneUniforms = terrain_uniforms(99, 0, 0, 0.1, 0.08);

  // Own colours and an accent for the sky. The accent and the trailing look values match the
  // Pillars sky.
  const Look skyLook = own_look({{{0.00865951, 0.0322956, 0.0406105},
                                       {0.0772532, 0.192324, 0.230343},
                                       {0.337447, 0.514998, 0.567635},
                                       {0.869482, 0.925561, 0.940493}}},
                                     {0.981258, 0.911111, 0.737}, 0.1, 1, 0.04, 0.5, 0);
  scene.layers.push_back(
      SceneLayer{"sky", "kivran/sky.wgsl", 32768, std::nullopt, 0.0003, skyLook,
                 sky_uniforms({.light = {-1, 0.3, 0.4, 0.5}, .mountainShare = 0, .planet = {18, 42, -200, 4.5}, .planetBrightness = 0.5,
                           .ring = {0, 0, 0, 0}, .starShare = 0.4, .stars = 1})});
  // Both optional slots are std::nullopt, so this layer has no emitter and no value in the slot
  // after it.
  scene.layers.push_back(SceneLayer{
      "floor", "kivran/terrain.wgsl", 131072, std::nullopt, std::nullopt,
      palette_look(palette, 1, 0.7, 0.0055, 0.5, 0.02),
      gpu::UniformSet{}.scalar("uBrightness", 0.5).vec4("uExtent", 6, 8, 4, 1.4).scalar("uGrass", 0.35)
          .scalar("uGrassHeight", 0.1).scalar("uWaves", 0)});
  // The only layer here with an emitter. It is driven by kivran/spirit.wgsl with uLayer 1.
  scene.layers.push_back(SceneLayer{
      "grotto", "kivran/spirit.wgsl", 262144, Emitter{{0, -0.05, 0}, {8, 0.12, 0.6, 0.06}}, std::nullopt,
      palette_look(palette, 0.45, 0.7, 0.012, 0.4, 0.02),
      gpu::UniformSet{}.scalar("uBrightness", 2.4).scalar("uLayer", 1)});
  // The wind is all zero here. fireflies 1.8 and fireflyShare 0.12 are the highest among these
  // scenes' flow layers.
  scene.layers.push_back(flow_layer(palette, 65536, 1.1, 0.007, 0.03,
                                    FlowValues{.box = {5, 3, 10, 0},
                                               .fireflies = 1.8,
                                               .fireflyShare = 0.12,
                                               .motes = 0.5,
                                               .rise = 0.04,
                                               .turbulence = 0.3,
                                               .wind = {0, 0, 0, 0}}));
  return scene;
}
