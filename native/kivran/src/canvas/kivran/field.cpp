// Field: rolling hills covered with glowing bulbs in five colours under a huge ringed planet.
#include "canvas/kivran/catalogue.h"
#include "canvas/kivran/recipe.h"

using namespace catalogue;

Scene field_scene(const SharedPipelines& shared) {
  BackgroundStyle style;
  style.top = {0, 0.0000396869, 0.000434433};
  style.bottom = {0.000163963, 0.00029915, 0.0029586};
  style.clouds = 0;
  style.glow = {0.00152475, 0.00105179, 0.00697409};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.5;
  style.glowSize = 0.4;
  const Palette palette = {{{0.0855935, 0.322406, 0.891254},
                            {0, 0.612854, 0.458668},
                            {0.720308, 0.649292, 0.078343},
                            {0.901782, 0.148739, 0.523572},
                            {0.438399, 0.214736, 0.973936}}};
  // Amplitude 4 is the widest sway among these scenes; the length is 64, look height 0.2, turns
  // 0.9. No focus function is set.
  Scene scene = Scene::create(shared, "Field",
                            PathSpec{.amplitude = 4, .height = 0, .length = 64, .lookHeight = 0.2, .turns = 0.9},
                            {0.789285, 0.649235, 1}, palette, style);
  // The sky layer's uPlanet repeats these coordinates, there with a w of 22 and a ring.
  scene.sun = Sun{{-20, 40, -260}, 0.3};
  scene.key = 1.5;
  scene.shafts = 0.2;
  scene.fog = 0.016;
  // Terrain set: carve 1, dunes 0, hills 3.5, hill scale 0.06, rocks 0.02.
  scene.sceneUniforms = terrain_uniforms(1, 0, 3.5, 0.06, 0.02);

  // The arguments after the colours are identical to Borders' sky look and to the values
  // catalogue::sky_layer writes.
  const Look skyLook = own_look({{{0.0186421, 0.0268786, 0.0507216},
                                       {0.12548, 0.166595, 0.276638},
                                       {0.410978, 0.476849, 0.631997},
                                       {0.89247, 0.913939, 0.958872}}},
                                     {0.981258, 0.911111, 0.737}, 0.1, 1, 0.04, 0.5, 0);
  const Look groundLook = own_look({{{0.0217105, 0.0256975, 0.0505102},
                                          {0.140355, 0.16087, 0.275712},
                                          {0.433772, 0.468078, 0.630814},
                                          {0.899625, 0.911187, 0.958565}}},
                                        {0.964063, 0.847506, 0.636225}, 1, 0.6, 0.0055, 0.3, 0.02);
  // Built with sky_uniforms because uStars is 0.8 here, while catalogue::sky_layer fixes it at
  // 1.2.
  scene.layers.push_back(
      SceneLayer{"sky", "kivran/sky.wgsl", 32768, std::nullopt, 0.0003, skyLook,
                 sky_uniforms({.light = {1, 0.3, 0.5, 0.7}, .mountainShare = 0, .planet = {-20, 40, -260, 22}, .planetBrightness = 0.8,
                           .ring = {1.35, 2.4, 0.3, 0.75}, .starShare = 0.25, .stars = 0.8})});
  // The ground uExtent of {40, 10, 40, 1.4} is the widest of these scenes' ground layers. Like
  // Dandelions, it sets uCrest.
  scene.layers.push_back(SceneLayer{
      "ground", "kivran/terrain.wgsl", 65536, std::nullopt, std::nullopt, groundLook,
      gpu::UniformSet{}.scalar("uBrightness", 0.35).scalar("uCrest", 0.5).vec4("uExtent", 40, 10, 40, 1.4)
          .scalar("uGrass", 0.2).scalar("uGrassHeight", 0.1).scalar("uWaves", 0)});
  // This layer has 1048576 points, 2^20, twice the largest count elsewhere in these files. It has
  // its own fog of 0.01, no emitter and no uLayer, and no other layer here uses field.wgsl.
  scene.layers.push_back(SceneLayer{"bulbs", "kivran/field.wgsl", 1048576, std::nullopt, 0.01,
                                    palette_look(palette, 0.45, 0.8, 0.009, 0.5, 0.01),
                                    gpu::UniformSet{}.scalar("uBrightness", 1.4)});
  // These are the same flow values as Dandelions' except fireflies 1 and fireflyShare 0.06.
  scene.layers.push_back(flow_layer(palette, 32768, 1, 0.005, 0.04,
                                    FlowValues{.box = {7, 3, 11, 0},
                                               .fireflies = 1,
                                               .fireflyShare = 0.06,
                                               .motes = 0.3,
                                               .rise = 0.05,
                                               .turbulence = 0.25,
                                               .wind = {0.2, 0, 0, 0}}));
  return scene;
}
