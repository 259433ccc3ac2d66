// Bamboo: a green bamboo grove in mist, its 1456 stalks swaying while leaves drift down between them.
#include "canvas/kivran/catalogue.h"
#include "canvas/kivran/focus.h"
#include "canvas/kivran/recipe.h"

using namespace catalogue;

Vec3 bamboo_focus(const Scene& scene, const SceneView& view) {
  const Vec3 p = path_point_ahead(scene.path, view.eye.z + scene.zOffset, 6.0);
  return {p.x, view.eye.y + 1.0, p.z};
}

Scene bamboo_scene(const SharedPipelines& shared) {
  BackgroundStyle style;
  style.top = {0, 0.00265684, 0.00317357};
  style.bottom = {0, 0.00627072, 0.00375767};
  style.clouds = 0;
  style.glow = {0.0321875, 0.116796, 0.074036};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.5;
  style.glowSize = 0.22;
  const Palette palette = {{{0, 0.0397708, 0.0379112},
                            {0, 0.231401, 0.176103},
                            {0.239268, 0.573316, 0.431005},
                            {0.84915, 0.941937, 0.881717},
                            {0.639842, 0.921659, 1}}};
  Scene scene = Scene::create(shared, "Bamboo",
                            PathSpec{.amplitude = 2.4, .height = 0, .length = 62, .lookHeight = 0.9, .turns = 0.8},
                            {0.407544, 0.807925, 0.549324}, palette, style);
  // The sky layer's uPlanet below repeats this position, {45, 60, -190}, and its uPlanetBrightness
  // matches this 0.25.
  scene.sun = Sun{{45, 60, -190}, 0.25};
  scene.key = 1.9;
  scene.shafts = 1;
  scene.fog = 0.024;
  scene.focus = bamboo_focus;
  // Terrain set: carve 99, dunes 0, hills 0, hill scale 0.1, rocks 0.04, the same carve, hills and
  // hill scale as Cave.
  scene.sceneUniforms = terrain_uniforms(99, 0, 0, 0.1, 0.04);

  const Look skyLook = own_look({{{0.00865951, 0.0322956, 0.0406105},
                                       {0.0772532, 0.192324, 0.230343},
                                       {0.337447, 0.514998, 0.567635},
                                       {0.869482, 0.925561, 0.940493}}},
                                     {0.958074, 0.911984, 0.793939}, 0.15, 1, 0.04, 0.5, 0);
  // Built by hand rather than with catalogue::sky_layer, which fixes uStars at 1.2 and the layer
  // fog at 0.0003; here the stars are 1.6 and the fog 0.0004.
  scene.layers.push_back(
      SceneLayer{"sky", "kivran/sky.wgsl", 32768, std::nullopt, 0.0004, skyLook,
                 sky_uniforms({.light = {-1, 0.3, 0.5, 0.55}, .mountainShare = 0, .planet = {45, 60, -190, 4}, .planetBrightness = 0.25,
                           .ring = {0, 0, 0, 0}, .starShare = 0.55, .stars = 1.6})});
  scene.layers.push_back(SceneLayer{
      "ground", "kivran/terrain.wgsl", 131072, std::nullopt, std::nullopt,
      palette_look(palette, 1, 0.8, 0.0055, 0.5, 0.02),
      gpu::UniformSet{}.scalar("uBrightness", 0.75).vec4("uExtent", 12, 10, 10, 1.7).scalar("uGrass", 0.15)
          .scalar("uGrassHeight", 0.08).scalar("uWaves", 0)});
  // Stalks and leaves run the same shader with the same uStalks of 1456. They differ by uLayer 0
  // and 1 and by look and brightness, and only the leaves carry an emitter.
  scene.layers.push_back(SceneLayer{
      "stalks", "kivran/bamboo.wgsl", 524288, std::nullopt, std::nullopt,
      palette_look(palette, 0.55, 0.65, 0.012, 0.5, 0.02),
      gpu::UniformSet{}.scalar("uBrightness", 2.6).scalar("uLayer", 0).scalar("uStalks", 1456)});
  scene.layers.push_back(SceneLayer{
      "leaves", "kivran/bamboo.wgsl", 524288, Emitter{{0.06, -0.16, 0}, {6, 0.12, 0.45, 0.15}}, std::nullopt,
      palette_look(palette, 0.5, 0.6, 0.011, 0.6, 0.04),
      gpu::UniformSet{}.scalar("uBrightness", 1.6).scalar("uLayer", 1).scalar("uStalks", 1456)});
  // Pushed last with 65536 points, twice the 32768 that Blooms, Borders, Dandelions, Field and
  // Kelp give their flow layer.
  scene.layers.push_back(flow_layer(palette, 65536, 1.1, 0.005, 0.04,
                                    FlowValues{.box = {5, 3, 10, 0},
                                               .fireflies = 1.1,
                                               .fireflyShare = 0.04,
                                               .motes = 0.5,
                                               .rise = -0.03,
                                               .turbulence = 0.2,
                                               .wind = {0.2, 0, -0.1, 0}}));
  return scene;
}
