// Pillars: tall sandstone pillars, green on their tops, rising from a slow sea of clouds toward a low sun.
#include "canvas/kivran/catalogue.h"
#include "canvas/kivran/recipe.h"

using namespace catalogue;

Scene pillars_scene(const SharedPipelines& shared) {
  BackgroundStyle style;
  style.top = {0.000370664, 0.00411551, 0.00652945};
  style.bottom = {0.0120791, 0.00718611, 0.00265151};
  style.clouds = 0;
  style.glow = {0.0216394, 0.0120959, 0.00477271};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.62;
  style.glowSize = 0.5;
  const Palette palette = {{{0.0411861, 0.0238972, 0.0103135},
                            {0.222293, 0.156934, 0.0807144},
                            {0.538414, 0.469566, 0.335758},
                            {0.925885, 0.913965, 0.867694},
                            {0.163986, 0.444747, 0.122701}}};
  // PathSpec fields are named in declaration order. The third argument is the scene tint.
  Scene scene = Scene::create(shared, "Pillars",
                            PathSpec{.amplitude = 3.5, .height = 0, .length = 70, .lookHeight = 0.4, .turns = 1.1},
                            {0.467257, 0.793494, 0.996429}, palette, style);
  // The sun position reappears as the sky layer's planet x, y and z, so keep the two in step.
  scene.sun = Sun{{0, 7, -200}, 0.5};
  scene.key = 1.6;
  scene.shafts = 0.3;
  scene.fog = 0.012;

  // Sky and clouds use own_look so they can take four colours and an accent outside the scene
  // palette; the pillars layer uses the palette itself.
  const Look skyLook = own_look({{{0.0136146, 0.0302276, 0.041263},
                                       {0.101412, 0.182305, 0.233387},
                                       {0.374823, 0.499657, 0.572006},
                                       {0.88132, 0.920748, 0.941783}}},
                                     {0.981258, 0.911111, 0.737}, 0.1, 1, 0.04, 0.5, 0);
  const Look cloudLook = own_look({{{0.0201441, 0.0287154, 0.0337871},
                                         {0.133282, 0.174718, 0.198606},
                                         {0.4242, 0.487404, 0.52228},
                                         {0.896972, 0.916725, 0.927179}}},
                                       {0.900936, 0.8567, 0.743552}, 0.9, 0.55, 0.018, 0.2, 0.01);
  // Positional aggregate. std::nullopt leaves the emitter slot empty; the other scenes pass an
  // Emitter in this same slot.
  scene.layers.push_back(
      SceneLayer{"sky", "kivran/sky.wgsl", 32768, std::nullopt, 0.0003, skyLook,
                 sky_uniforms({.light = {0.9, 0.3, 0.3, 0.8}, .mountainShare = 0, .planet = {0, 7, -200, 6}, .planetBrightness = 0.5,
                           .ring = {0, 0, 0, 0}, .starShare = 0.4, .stars = 1.8})});
  // Clouds and pillars share kivran/pillars.wgsl. simulate_pipeline compiles it once and hands the
  // cached program to the second layer, so among these arguments only uLayer (1 here, 0 below),
  // the look and the fog tell the two layers apart.
  scene.layers.push_back(SceneLayer{"clouds", "kivran/pillars.wgsl", 1048576, std::nullopt, 0.006, cloudLook,
                                    gpu::UniformSet{}.scalar("uBrightness", 1.1).scalar("uLayer", 1)});
  // 1048576 particles is 16384 workgroups of 64, the largest layer count in these scenes.
  scene.layers.push_back(SceneLayer{"pillars", "kivran/pillars.wgsl", 1048576, std::nullopt, 0.009,
                                    palette_look(palette, 0.25, 0.75, 0.026, 0.4, 0.01),
                                    gpu::UniformSet{}.scalar("uBrightness", 1.8).scalar("uLayer", 0)});
  // 32768 flow particles, half the count used in Maples and Spirit.
  scene.layers.push_back(flow_layer(palette, 32768, 1, 0.005, 0.04,
                                    FlowValues{.box = {8, 3, 12, 0},
                                               .fireflies = 1.1,
                                               .fireflyShare = 0.06,
                                               .motes = 0.45,
                                               .rise = 0.05,
                                               .turbulence = 0.3,
                                               .wind = {0.6, 0.05, 0, 0}}));
  return scene;
}
