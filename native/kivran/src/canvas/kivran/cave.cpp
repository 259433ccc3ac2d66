// "Cave": a blue cave at night, with arched particle walls, glowworms under the roof and a
// carved floor.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene cave_scene(const SharedPipelines& shared) {
  // Positional PathSpec: amplitude 2.2, height 0, length 50, look height 0, turns 0.6.
  PathSpec path{2.2, 0.0, 50.0, 0.0, 0.6};
  Rgb tint{0.215088, 0.547331, 1.0};
  Palette palette{{
      {0.00396515, 0.0201331, 0.138939},
      {0.0458171, 0.144327, 0.653547},
      {0.268864, 0.46681, 1.0},
      {0.84251, 0.917045, 1.0},
      {0.586763, 0.937098, 1.0},
  }};
  BackgroundStyle style;
  style.top = {0.00000538143, 0.0000683766, 0.00085495};
  style.bottom = {0.0000509473, 0.000345348, 0.00295974};
  style.clouds = 0.0;
  style.glow = {0.000299541, 0.00189576, 0.0154711};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.5;
  style.glowSize = 0.3;
  Scene scene = Scene::create(shared, "Cave", path, tint, palette, style);

  // No sun, no sky layer and no focus function are set for this scene.
  scene.key = 1.0;
  scene.shafts = 1.0;
  scene.fog = 0.045;
  // Terrain set: carve 99, dunes 0, hills 0, hill scale 0.1, rocks 0.08.
  scene.sceneUniforms = terrain_uniforms(99, 0, 0, 0.1, 0.08);

  SceneLayer floor;
  floor.name = "floor";
  floor.shader = "kivran/terrain.wgsl";
  floor.count = 131072;
  floor.look = palette_look(palette, 1.0, 0.9, 0.0055, 0.6, 0.02);
  floor.uniforms.scalar("uBrightness", 1.1).vec4("uExtent", 6, 8, 2, 1.3);
  floor.uniforms.scalar("uGrass", 0).scalar("uGrassHeight", 0).scalar("uWaves", 0);
  scene.layers.push_back(std::move(floor));

  // Walls and glowworms share cave.wgsl and repeat the same uArch values. They are told apart by
  // uLayer 0 and 1 and by look and brightness.
  SceneLayer walls;
  walls.name = "walls";
  walls.shader = "kivran/cave.wgsl";
  walls.count = 262144;
  walls.look = palette_look(palette, 1.0, 0.8, 0.007, 0.8, 0.02);
  walls.uniforms.vec4("uArch", 3.6, 2.6, 0.9, 0.35).scalar("uBrightness", 1.6).scalar("uLayer", 0);
  scene.layers.push_back(std::move(walls));

  SceneLayer glowworms;
  glowworms.name = "glowworms";
  glowworms.shader = "kivran/cave.wgsl";
  glowworms.count = 131072;
  // The glowworms use their own cyan colours and accent instead of the palette, so the look is
  // filled field by field rather than through palette_look.
  glowworms.look.colors = {{
      {0.0, 0.0410474, 0.0564619},
      {0.0, 0.236556, 0.30203},
      {0.120368, 0.587307, 0.665103},
      {0.798201, 0.949572, 0.967685},
  }};
  glowworms.look.accent = {0.547166, 1.0, 0.993437};
  glowworms.look.aperture = 0.8;
  glowworms.look.intensity = 0.9;
  glowworms.look.size = 0.004;
  glowworms.look.sparkle = 1.2;
  glowworms.look.streak = 0.01;
  glowworms.uniforms.vec4("uArch", 3.6, 2.6, 0.9, 0.35).scalar("uBrightness", 1.4).scalar("uLayer", 1);
  scene.layers.push_back(std::move(glowworms));

  // Pushed last with 65536 points and streak 0.05, where the other scenes in these files use 0.04.
  scene.layers.push_back(flow_layer(palette, 65536, 1.2, 0.005, 0.05,
                                    {.box = {5, 2.5, 9, 0},
                                     .fireflies = 1,
                                     .fireflyShare = 0.03,
                                     .motes = 0.5,
                                     .rise = -0.02,
                                     .turbulence = 0.15,
                                     .wind = {0, 0, -0.1, 0}}));
  return scene;
}
