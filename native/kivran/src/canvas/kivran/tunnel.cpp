// Tunnel: a vault of green foliage over a narrow grassy path, a warm light at its end.
#include "canvas/kivran/catalogue.h"
#include "canvas/kivran/focus.h"
#include "canvas/kivran/recipe.h"

using namespace catalogue;

// Takes the point that path_point_ahead gives 6.0 ahead of the eye's path coordinate (eye z plus
// the scene's zOffset). It keeps that point's x and z but sets y to 0.6 above the eye, so the
// focus height follows the eye rather than the path.
Vec3 tunnel_focus(const Scene& scene, const SceneView& view) {
  const Vec3 p = path_point_ahead(scene.path, view.eye.z + scene.zOffset, 6.0);
  return {p.x, view.eye.y + 0.6, p.z};
}

Scene tunnel_scene(const SharedPipelines& shared) {
  BackgroundStyle style;
  style.top = {0, 0.00167426, 0};
  style.bottom = {0, 0.00657535, 0};
  style.clouds = 0;
  style.glow = {0.193028, 0.170288, 0.0665053};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.48;
  style.glowSize = 0.18;
  const Palette palette = {{{0, 0.0435214, 0},
                            {0.0483061, 0.23993, 0},
                            {0.330129, 0.581935, 0.117997},
                            {0.878657, 0.945499, 0.776296},
                            {1, 0.859045, 0.457716}}};
  Scene scene = Scene::create(shared, "Tunnel",
                            PathSpec{.amplitude = 1.8, .height = 0, .length = 60, .lookHeight = 0.3, .turns = 0.7},
                            {0.471241, 0.881988, 0.365371}, palette, style);
  // scene.sun is not assigned here, so it keeps whatever value Scene::create gave it.
  scene.key = 2.4;
  scene.shafts = 0.35;
  scene.fog = 0.022;
  // A plain function, stored so the scene can ask for its focus point from its own path and the
  // current view.
  scene.focus = tunnel_focus;
  scene.sceneUniforms = terrain_uniforms(99, 0, 0, 0.1, 0.04);

  // The first uExtent value is 2.4 here, against 20 in Maples and 6 in Spirit.
  scene.layers.push_back(SceneLayer{
      "grass", "kivran/terrain.wgsl", 131072, std::nullopt, std::nullopt,
      palette_look(palette, 1, 0.7, 0.009, 0.5, 0.02),
      gpu::UniformSet{}.scalar("uBrightness", 1.1).vec4("uExtent", 2.4, 8, 3, 1.1).scalar("uGrass", 0.6)
          .scalar("uGrassHeight", 0.22).scalar("uWaves", 0)});
  // 524288 foliage particles, which is 8192 workgroups of 64, driven by kivran/tunnel.wgsl with
  // uLayer 0.
  scene.layers.push_back(SceneLayer{
      "foliage", "kivran/tunnel.wgsl", 524288, Emitter{{0, -0.07, 0}, {6, 0.12, 0.45, 0.12}}, std::nullopt,
      palette_look(palette, 0.45, 0.55, 0.014, 0.5, 0.03),
      gpu::UniformSet{}.scalar("uBrightness", 1.5).scalar("uLayer", 0)});
  // 32768 flow particles. The wind's z of -0.1 is its only non-zero component.
  scene.layers.push_back(flow_layer(palette, 32768, 1.1, 0.006, 0.04,
                                    FlowValues{.box = {2, 2, 9, 0},
                                               .fireflies = 1.2,
                                               .fireflyShare = 0.06,
                                               .motes = 0.5,
                                               .rise = -0.04,
                                               .turbulence = 0.25,
                                               .wind = {0, 0, -0.1, 0}}));
  return scene;
}
