// Borders: garden borders at dusk, hedges along both sides of the path with pink and violet blooms whose
// petals rise.
#include "canvas/kivran/catalogue.h"
#include "canvas/kivran/focus.h"
#include "canvas/kivran/recipe.h"

using namespace catalogue;

Vec3 borders_focus(const Scene& scene, const SceneView& view) {
  const Vec3 p = path_point_ahead(scene.path, view.eye.z + scene.zOffset, 4.0);
  return {p.x + 1.5, 1.0, p.z};
}

Scene borders_scene(const SharedPipelines& shared) {
  BackgroundStyle style;
  style.top = {0.0000194633, 0.0000177726, 0.000111723};
  style.bottom = {0, 0.000106282, 0.00000494949};
  style.clouds = 0;
  style.glow = {0.000741872, 0.00020002, 0.00204935};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.45;
  style.glowSize = 0.3;
  const Palette palette = {{{0.118725, 0.0529487, 0.487833},
                            {0.387715, 0.0850624, 0.660832},
                            {0.900224, 0.106812, 0.501207},
                            {1, 0.542184, 0.736971},
                            {0.981757, 0.861786, 0.488369}}};
  Scene scene = Scene::create(shared, "Borders",
                            PathSpec{.amplitude = 2.4, .height = 0, .length = 58, .lookHeight = 0.1, .turns = 0.9},
                            {0.714921, 0.479737, 1}, palette, style);
  // This position is repeated as the sky layer's uPlanet xyz below, there with a w of 5.
  scene.sun = Sun{{-25, 40, -210}, 0.35};
  scene.key = 1.5;
  scene.fog = 0.035;
  scene.focus = borders_focus;
  // Terrain set: carve 0.8, dunes 0, hills 0.4, hill scale 0.2, rocks 0.02.
  scene.sceneUniforms = terrain_uniforms(0.8, 0, 0.4, 0.2, 0.02);

  // The accent, aperture, intensity, size, sparkle and streak here equal the values
  // catalogue::sky_layer writes into its own look.
  const Look skyLook = own_look({{{0.0233199, 0.0251231, 0.0500978},
                                       {0.148152, 0.158072, 0.273859},
                                       {0.445707, 0.463759, 0.628327},
                                       {0.903366, 0.909824, 0.957882}}},
                                     {0.981258, 0.911111, 0.737}, 0.1, 1, 0.04, 0.5, 0);
  // Ground and foliage keep their own four green colours but take the palette's entry 4 as accent,
  // whereas palette_look would also use the palette's entries 0..3.
  const Look groundLook = own_look({{{0.00833177, 0.0363243, 0.0132041},
                                          {0.0759061, 0.211632, 0.0985949},
                                          {0.335973, 0.54406, 0.368367},
                                          {0.869185, 0.934541, 0.87865}}},
                                        palette[4], 1, 0.7, 0.0055, 0.3, 0.02);
  const Look foliageLook = own_look({{{0, 0.0416985, 0.00600767},
                                           {0.0223275, 0.238191, 0.061689},
                                           {0.251776, 0.586084, 0.306515},
                                           {0.842128, 0.948137, 0.857618}}},
                                         palette[4], 0.6, 0.7, 0.012, 0.4, 0.02);
  // Its count, fog 0.0003, uMountainShare 0 and uStars 1.2 are the values catalogue::sky_layer
  // would also set.
  scene.layers.push_back(
      SceneLayer{"sky", "kivran/sky.wgsl", 32768, std::nullopt, 0.0003, skyLook,
                 sky_uniforms({.light = {1, 0.3, 0.4, 0.55}, .mountainShare = 0, .planet = {-25, 40, -210, 5}, .planetBrightness = 0.45,
                           .ring = {0, 0, 0, 0}, .starShare = 0.5, .stars = 1.2})});
  scene.layers.push_back(SceneLayer{
      "ground", "kivran/terrain.wgsl", 65536, std::nullopt, std::nullopt, groundLook,
      gpu::UniformSet{}.scalar("uBrightness", 0.45).vec4("uExtent", 8, 8, 6, 1.4).scalar("uGrass", 0.3)
          .scalar("uGrassHeight", 0.08).scalar("uWaves", 0)});
  // Foliage and blooms share borders.wgsl: foliage is uLayer 1 and blooms uLayer 0, and only
  // blooms has an emitter.
  scene.layers.push_back(SceneLayer{"foliage", "kivran/borders.wgsl", 262144, std::nullopt, std::nullopt,
                                    foliageLook, gpu::UniformSet{}.scalar("uBrightness", 2).scalar("uLayer", 1)});
  scene.layers.push_back(SceneLayer{
      "blooms", "kivran/borders.wgsl", 262144, Emitter{{0, 0.07, 0}, {6, 0.1, 0.7, 0.12}}, std::nullopt,
      palette_look(palette, 0.5, 0.75, 0.01, 0.7, 0.02),
      gpu::UniformSet{}.scalar("uBrightness", 1.4).scalar("uLayer", 0)});
  // Rise is positive here (0.04), whereas Bamboo, Blooms, Cave and Kelp use negative values.
  scene.layers.push_back(flow_layer(palette, 32768, 1, 0.005, 0.04,
                                    FlowValues{.box = {4, 2, 9, 0},
                                               .fireflies = 1.4,
                                               .fireflyShare = 0.08,
                                               .motes = 0.4,
                                               .rise = 0.04,
                                               .turbulence = 0.25,
                                               .wind = {0.1, 0, 0, 0}}));
  return scene;
}
