// Dandelions: a bright hazy meadow of dandelion clocks whose seeds drift away on the wind.
#include "canvas/kivran/catalogue.h"
#include "canvas/kivran/recipe.h"

using namespace catalogue;

Scene dandelions_scene(const SharedPipelines& shared) {
  BackgroundStyle style;
  style.top = {0.13061, 0.117608, 0.161223};
  style.bottom = {0.179661, 0.16526, 0.138019};
  style.clouds = 0;
  style.glow = {0.19808, 0.163062, 0.10338};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.58;
  style.glowSize = 0.45;
  const Palette palette = {{{0.0287281, 0.0247181, 0.0381865},
                            {0.116446, 0.179074, 0.214478},
                            {0.414534, 0.502578, 0.442787},
                            {0.924893, 0.911813, 0.885403},
                            {0.970912, 0.834176, 0.423995}}};
  // Named-field PathSpec: amplitude 2.5, length 62, look height 0.3, turns 0.6. No focus function
  // is set.
  Scene scene = Scene::create(shared, "Dandelions",
                            PathSpec{.amplitude = 2.5, .height = 0, .length = 62, .lookHeight = 0.3, .turns = 0.6},
                            {0.904705, 0.766164, 0.52369}, palette, style);
  // The sky layer's uPlanet repeats these coordinates, there with a w of 4.
  scene.sun = Sun{{-30, 55, -190}, 0.15};
  // The key is 10, where the other scenes in these files use values between 1.0 and 1.9.
  scene.key = 10;
  scene.shafts = 0.25;
  scene.fog = 0.014;
  // Terrain set: carve 1, dunes 0, hills 4.5, hill scale 0.05, rocks 0.01. This is the largest
  // hills value among these scenes.
  scene.sceneUniforms = terrain_uniforms(1, 0, 4.5, 0.05, 0.01);

  // The accent, aperture, intensity, size and streak match catalogue::sky_layer's look, but
  // sparkle is 0.6 instead of 0.5.
  const Look skyLook = own_look({{{0.029354, 0.0238839, 0.042283},
                                       {0.177466, 0.151725, 0.238197},
                                       {0.490762, 0.453221, 0.57905},
                                       {0.917539, 0.906294, 0.943901}}},
                                     {0.981258, 0.911111, 0.737}, 0.1, 1, 0.04, 0.6, 0);
  const Look groundLook = own_look({{{0.0300057, 0.0230116, 0.0465704},
                                          {0.180472, 0.147719, 0.257872},
                                          {0.494996, 0.447621, 0.606511},
                                          {0.918764, 0.904686, 0.951773}}},
                                        {0.964063, 0.847506, 0.636225}, 1, 0.6, 0.0055, 0.3, 0.02);
  // Built by hand, since catalogue::sky_layer fixes uStars at 1.2 and this sky uses 2.
  scene.layers.push_back(
      SceneLayer{"sky", "kivran/sky.wgsl", 32768, std::nullopt, 0.0003, skyLook,
                 sky_uniforms({.light = {1, 0.3, -0.2, 0.85}, .mountainShare = 0, .planet = {-30, 55, -190, 4}, .planetBrightness = 0.4,
                           .ring = {0, 0, 0, 0}, .starShare = 0.7, .stars = 2})});
  // The ground adds uCrest 0.5, which Bamboo's and Borders' ground layers do not set, and spans a
  // far wider uExtent of {36, 10, 30}.
  scene.layers.push_back(SceneLayer{
      "ground", "kivran/terrain.wgsl", 65536, std::nullopt, std::nullopt, groundLook,
      gpu::UniformSet{}.scalar("uBrightness", 0.4).scalar("uCrest", 0.5).vec4("uExtent", 36, 10, 30, 1.4)
          .scalar("uGrass", 0.45).scalar("uGrassHeight", 0.14).scalar("uWaves", 0)});
  // The dandelion heads carry their own layer fog of 0.01 and no emitter. The seeds below share
  // the shader as uLayer 1 and are the only layer here with an emitter.
  scene.layers.push_back(SceneLayer{"dandelions", "kivran/dandelions.wgsl", 524288, std::nullopt, 0.01,
                                    palette_look(palette, 0.45, 0.9, 0.007, 0.5, 0.01),
                                    gpu::UniformSet{}.scalar("uBrightness", 0.9).scalar("uLayer", 0)});
  scene.layers.push_back(SceneLayer{
      "seeds", "kivran/dandelions.wgsl", 32768, Emitter{{0.18, 0.14, 0}, {10, 0.2, 0.5, 0.15}}, std::nullopt,
      palette_look(palette, 1, 1, 0.007, 0.8, 0.02),
      gpu::UniformSet{}.scalar("uBrightness", 1).scalar("uLayer", 1)});
  // These are the same flow values as Field's except fireflies 1.1 and fireflyShare 0.08. The box
  // {7, 3, 11} is larger than Bamboo's {5, 3, 10}.
  scene.layers.push_back(flow_layer(palette, 32768, 1, 0.005, 0.04,
                                    FlowValues{.box = {7, 3, 11, 0},
                                               .fireflies = 1.1,
                                               .fireflyShare = 0.08,
                                               .motes = 0.3,
                                               .rise = 0.05,
                                               .turbulence = 0.25,
                                               .wind = {0.2, 0, 0, 0}}));
  return scene;
}
