// "Maples": an autumn wood at sunset, red and orange maple leaves falling onto leaf litter.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene maples_scene(const SharedPipelines& shared) {
  // Positional fields in declaration order, the order the designated initializers in the other
  // scenes follow: amplitude 1.8, height 0, length 60, lookHeight 0.6, turns 0.7.
  PathSpec path{1.8, 0.0, 60.0, 0.6, 0.7};
  Rgb tint{1.0, 0.450072, 0.274522};
  // Five rows. The fifth sits in the slot that own_look fills with its accent before it calls
  // palette_look, so palette_look for the maples layer receives that row in the same place.
  Palette palette{{
      {0.308532, 0.0, 0.0179702},
      {0.70212, 0.0320694, 0.0},
      {0.911685, 0.22225, 0.0},
      {0.989982, 0.579962, 0.0704743},
      {0.0784513, 0.328424, 0.0474922},
  }};
  BackgroundStyle style;
  style.top = {0.0, 0.000258564, 0.00192016};
  style.bottom = {0.00573295, 0.000467894, 0.0};
  style.clouds = 0.0;
  style.glow = {0.0137199, 0.00379012, 0.0};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.5;
  style.glowSize = 0.35;
  Scene scene = Scene::create(shared, "Maples", path, tint, palette, style);

  // The sun position is repeated as the sky layer's planet x, y and z below, so keep the two in
  // step.
  scene.sun = Sun{{-30.0, 46.0, -230.0}, 0.4};
  scene.key = 1.8;
  scene.shafts = 0.25;
  scene.fog = 0.018;
  scene.sceneUniforms = terrain_uniforms(99, 0, 0, 0.1, 0.04);

  scene.layers.push_back(sky_layer({.colors = {{
                                         {0.029354, 0.0238839, 0.042283},
                                         {0.177466, 0.151725, 0.238197},
                                         {0.490762, 0.453221, 0.57905},
                                         {0.917539, 0.906294, 0.943901},
                                     }},
                                     .light = {1, 0.3, 0.4, 0.5},
                                     .planet = {-30, 46, -230, 5},
                                     .planetBrightness = 0.45,
                                     .ring = {0, 0, 0, 0},
                                     .starShare = 0.5}));

  SceneLayer litter;
  litter.name = "litter";
  litter.shader = "kivran/terrain.wgsl";
  // 131072 is 2048 whole workgroups of 64, so particle_count leaves it unchanged.
  litter.count = 131072;
  litter.look.colors = {{
      {0.0800678, 0.00980297, 0.0061313},
      {0.414797, 0.0864659, 0.060958},
      {0.833527, 0.360704, 0.301861},
      {1.0, 0.879411, 0.855063},
  }};
  // The fourth palette row, not the fifth, serves as the litter's accent.
  litter.look.accent = palette[3];
  litter.look.aperture = 1.0;
  litter.look.intensity = 0.7;
  litter.look.size = 0.006;
  litter.look.sparkle = 0.4;
  litter.look.streak = 0.02;
  // The calls chain because each scalar or vec4 returns the set it was called on.
  litter.uniforms.scalar("uBrightness", 0.5).vec4("uExtent", 20, 10, 10, 1.5);
  litter.uniforms.scalar("uGrass", 0.1).scalar("uGrassHeight", 0.05).scalar("uWaves", 0);
  // The layer is moved into the scene, so litter must not be read after this.
  scene.layers.push_back(std::move(litter));

  SceneLayer maples;
  maples.name = "maples";
  maples.shader = "kivran/maples.wgsl";
  // 524288 particles, which is 8192 workgroups of 64 per dispatch.
  maples.count = 524288;
  maples.emitter = Emitter{{0.12, -0.28, -0.05}, {7.0, 0.12, 0.45, 0.2}};
  maples.fog = 0.012;
  maples.look = palette_look(palette, 0.4, 0.6, 0.016, 0.5, 0.03);
  maples.uniforms.scalar("uBrightness", 1.5);
  scene.layers.push_back(std::move(maples));

  // 65536 particles. The FlowValues fields are given in declaration order, as designated
  // initializers require.
  scene.layers.push_back(flow_layer(palette, 65536, 1.1, 0.007, 0.04,
                                    {.box = {8, 4, 12, 0},
                                     .fireflies = 1,
                                     .fireflyShare = 0.04,
                                     .motes = 0.7,
                                     .rise = -0.25,
                                     .turbulence = 0.35,
                                     .wind = {0.3, 0, -0.1, 0}}));
  return scene;
}
