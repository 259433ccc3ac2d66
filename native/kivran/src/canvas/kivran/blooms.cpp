// "Blooms": a night garden of magenta and orange blossoms over still water, mirrored in it, with
// a ringed planet low in a starry sky.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene blooms_scene(const SharedPipelines& shared) {
  // Positional, in PathSpec's field order: amplitude 1.5, height 0, length 56, look height 0.6,
  // turns 0.6.
  PathSpec path{1.5, 0.0, 56.0, 0.6, 0.6};
  Rgb tint{1.0, 0.474786, 0.819643};
  // Through palette_look, entries 0..3 become a look's four colours and entry 4 its accent.
  Palette palette{{
      {0.205884, 0.0519526, 0.577533},
      {0.630927, 0.052003, 0.486322},
      {0.99553, 0.234879, 0.372284},
      {0.888256, 0.808828, 0.544943},
      {1.0, 0.327248, 0.0794875},
  }};
  BackgroundStyle style;
  style.top = {0.0000373992, 0.000012931, 0.0000962869};
  style.bottom = {0.000196445, 0.0000081076, 0.000101468};
  style.clouds = 0.0;
  style.glow = {0.00322134, 0.0000639376, 0.00162764};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.45;
  style.glowSize = 0.35;
  // No focus function is set here, unlike Bamboo and Borders.
  Scene scene = Scene::create(shared, "Blooms", path, tint, palette, style);

  // The sky layer's uPlanet below uses the same xyz, {30, 48, -240}, there with a w of 10 and a
  // ring.
  scene.sun = Sun{{30.0, 48.0, -240.0}, 0.3};
  scene.key = 1.6;
  scene.shafts = 1.0;
  scene.fog = 0.035;
  // No terrain: the scene uniform set stays empty.

  scene.layers.push_back(sky_layer({.colors = {{
                                         {0.036529, 0.0213264, 0.0406711},
                                         {0.211839, 0.139412, 0.230801},
                                         {0.542413, 0.434571, 0.568731},
                                         {0.933456, 0.900504, 0.940946},
                                     }},
                                     .light = {-1, 0.4, 0.5, 0.75},
                                     .planet = {30, 48, -240, 10},
                                     .planetBrightness = 0.7,
                                     .ring = {1.4, 2.3, 0.4, 0.6},
                                     .starShare = 0.4}));

  // Blooms and reflections share blooms.wgsl and differ by uLayer 0 and 1. Only blooms has an
  // emitter, and its count of 524288 is twice the reflections' 262144.
  SceneLayer blooms;
  blooms.name = "blooms";
  blooms.shader = "kivran/blooms.wgsl";
  blooms.count = 524288;
  blooms.emitter = Emitter{{0.0, -0.09, 0.0}, {9.0, 0.12, 0.6, 0.06}};
  blooms.look = palette_look(palette, 0.45, 0.6, 0.011, 0.6, 0.02);
  blooms.uniforms.scalar("uBrightness", 1.3).scalar("uLayer", 0);
  scene.layers.push_back(std::move(blooms));

  SceneLayer reflections;
  reflections.name = "reflections";
  reflections.shader = "kivran/blooms.wgsl";
  reflections.count = 262144;
  // The same look as the blooms layer except for sparkle, which is 0.8 instead of 0.6.
  reflections.look = palette_look(palette, 0.45, 0.6, 0.011, 0.8, 0.02);
  reflections.uniforms.scalar("uBrightness", 1.3).scalar("uLayer", 1);
  scene.layers.push_back(std::move(reflections));

  // Wind is zero on all four components, unlike every other scene's flow layer in these files.
  scene.layers.push_back(flow_layer(palette, 32768, 1.0, 0.005, 0.04,
                                    {.box = {5, 2.5, 9, 0},
                                     .fireflies = 1,
                                     .fireflyShare = 0.04,
                                     .motes = 0.4,
                                     .rise = -0.05,
                                     .turbulence = 0.2,
                                     .wind = {0, 0, 0, 0}}));
  return scene;
}
