// Kelp: under water, kelp rising from a sandy seabed toward a bright rippling surface, with bubbles.
#include "canvas/kivran/catalogue.h"
#include "canvas/kivran/recipe.h"

using namespace catalogue;

Scene kelp_scene(const SharedPipelines& shared) {
  BackgroundStyle style;
  style.top = {0, 0.00459643, 0.00493833};
  style.bottom = {0, 0.000432865, 0.0017841};
  style.clouds = 0;
  style.glow = {0, 0.0470652, 0.0478782};
  style.glowPosition[0] = 0.55;
  // The glow's vertical position is 0.05, far from the 0.45 to 0.58 that the other scenes here
  // use.
  style.glowPosition[1] = 0.05;
  style.glowSize = 0.5;
  const Palette palette = {{{0, 0.042539, 0.0166851},
                            {0, 0.243962, 0.154405},
                            {0.157456, 0.593194, 0.519772},
                            {0.807562, 0.949109, 0.945308},
                            {1, 0.836457, 0.486606}}};
  // Amplitude 2, length 64, turns 0.6, and a look height of 1.2, the highest among these scenes.
  Scene scene = Scene::create(shared, "Kelp",
                            PathSpec{.amplitude = 2, .height = 0, .length = 64, .lookHeight = 1.2, .turns = 0.6},
                            {0.193606, 0.789448, 0.785015}, palette, style);
  // A strength of 0.8 is the highest sun value in these files. The "sun" layer's uPlanet repeats
  // these coordinates.
  scene.sun = Sun{{8, 70, -150}, 0.8};
  scene.key = 1.4;
  scene.shafts = 0.7;
  scene.fog = 0.032;
  // Terrain set: carve 1.5, dunes 0.25, hills 0.8, hill scale 0.08, rocks 0.05. This is the only
  // non-zero dunes value among these scenes.
  scene.sceneUniforms = terrain_uniforms(1.5, 0.25, 0.8, 0.08, 0.05);

  // Warm colours and accent of its own for the layer drawn with sky.wgsl, with sparkle 0.3.
  const Look sunLook = own_look({{{0.0431845, 0.0243497, 0.00175218},
                                       {0.242366, 0.155317, 0.037824},
                                       {0.584744, 0.462252, 0.26126},
                                       {0.945421, 0.910215, 0.840695}}},
                                     {1, 0.898993, 0.628126}, 0.1, 1, 0.04, 0.3, 0);
  const Look seabedLook = own_look({{{0.0397932, 0.0244835, 0.00995782},
                                          {0.226965, 0.155002, 0.0816135},
                                          {0.563822, 0.459221, 0.339106},
                                          {0.939657, 0.908478, 0.868485}}},
                                        {1, 0.840479, 0.534977}, 1, 0.7, 0.006, 0.5, 0.02);
  // A sky.wgsl layer named "sun" with no stars (starShare 0, uStars 0), light {0, 1, 0, 0} and its
  // own fog of 0.002. catalogue::sky_layer, with its fixed uStars 1.2 and fog 0.0003, could not
  // build it.
  scene.layers.push_back(
      SceneLayer{"sun", "kivran/sky.wgsl", 32768, std::nullopt, 0.002, sunLook,
                 sky_uniforms({.light = {0, 1, 0, 0}, .mountainShare = 0, .planet = {8, 70, -150, 4}, .planetBrightness = 0.35,
                           .ring = {0, 0, 0, 0}, .starShare = 0, .stars = 0})});
  // The seabed sets uCrest 0.6 and uses the seabed look with its own colours rather than the
  // palette.
  scene.layers.push_back(SceneLayer{
      "seabed", "kivran/terrain.wgsl", 131072, std::nullopt, std::nullopt, seabedLook,
      gpu::UniformSet{}.scalar("uBrightness", 0.45).scalar("uCrest", 0.6).vec4("uExtent", 24, 10, 12, 1.5)
          .scalar("uGrass", 0.12).scalar("uGrassHeight", 0.1).scalar("uWaves", 0)});
  // Kelp, bubbles and surface share kelp.wgsl as uLayer 0, 1 and 2. Only the surface has its own
  // fog, 0.02, and none of them has an emitter.
  scene.layers.push_back(SceneLayer{"kelp", "kivran/kelp.wgsl", 524288, std::nullopt, std::nullopt,
                                    palette_look(palette, 0.45, 0.75, 0.009, 0.4, 0.03),
                                    gpu::UniformSet{}.scalar("uBrightness", 1.6).scalar("uLayer", 0)});
  scene.layers.push_back(SceneLayer{"bubbles", "kivran/kelp.wgsl", 32768, std::nullopt, std::nullopt,
                                    palette_look(palette, 0.5, 0.9, 0.008, 0.8, 0.02),
                                    gpu::UniformSet{}.scalar("uBrightness", 1.2).scalar("uLayer", 1)});
  scene.layers.push_back(SceneLayer{"surface", "kivran/kelp.wgsl", 262144, std::nullopt, 0.02,
                                    palette_look(palette, 0.35, 0.7, 0.02, 0.5, 0.01),
                                    gpu::UniformSet{}.scalar("uBrightness", 1.2).scalar("uLayer", 2)});
  // The size is 0.006, where the other flow layers here use 0.005. This scene also has the
  // strongest motes (0.7) and the most negative rise (-0.06) of these scenes.
  scene.layers.push_back(flow_layer(palette, 32768, 1, 0.006, 0.04,
                                    FlowValues{.box = {7, 4, 11, 0},
                                               .fireflies = 1.1,
                                               .fireflyShare = 0.06,
                                               .motes = 0.7,
                                               .rise = -0.06,
                                               .turbulence = 0.3,
                                               .wind = {0.15, 0, 0, 0}}));
  return scene;
}
