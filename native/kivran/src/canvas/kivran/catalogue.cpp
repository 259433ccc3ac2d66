// Builders shared by the scene constructors.
#include "canvas/kivran/catalogue.h"

namespace catalogue {

// Splits the five palette entries: 0..3 fill the four look colours in order and 4 becomes the
// accent. The five numbers go straight into the look unchanged.
Look palette_look(const Palette& palette, double aperture, double intensity, double size, double sparkle,
                  double streak) {
  Look look;
  look.colors = {palette[0], palette[1], palette[2], palette[3]};
  look.accent = palette[4];
  look.aperture = aperture;
  look.intensity = intensity;
  look.size = size;
  look.sparkle = sparkle;
  look.streak = streak;
  return look;
}

// Builds a new set on each call from the five values, in the order the set is filled.
gpu::UniformSet terrain_uniforms(double carve, double dunes, double hills, double hillScale, double rocks) {
  gpu::UniformSet set;
  set.scalar("uCarve", carve).scalar("uDunes", dunes).scalar("uHills", hills);
  set.scalar("uHillScale", hillScale).scalar("uRocks", rocks);
  return set;
}

// Only box, fireflies, fireflyShare, motes, rise, turbulence and wind come from the caller. The
// five uStream values are constants, so editing them changes the flow layer of every scene built
// with flow_layer.
gpu::UniformSet flow_uniforms(const FlowValues& v) {
  gpu::UniformSet set;
  set.vec4("uBox", v.box[0], v.box[1], v.box[2], v.box[3]);
  set.scalar("uFireflies", v.fireflies).scalar("uFireflyShare", v.fireflyShare);
  set.scalar("uMotes", v.motes).scalar("uRise", v.rise);
  set.scalar("uStream", 0.8).scalar("uStreamHeight", 0.03).scalar("uStreamShare", 0.22);
  set.scalar("uStreamSpeed", 1.1).scalar("uStreamWidth", 0.06);
  set.scalar("uTurbulence", v.turbulence);
  set.vec4("uWind", v.wind[0], v.wind[1], v.wind[2], v.wind[3]);
  return set;
}

// Aperture is fixed at 1.2 and sparkle at 1.0. Emitter and fog are left at SceneLayer's defaults.
SceneLayer flow_layer(const Palette& palette, uint32_t count, double intensity, double size, double streak,
                      const FlowValues& values) {
  SceneLayer layer;
  layer.name = "flow";
  layer.shader = "kivran/flow.wgsl";
  layer.count = count;
  layer.look = palette_look(palette, 1.2, intensity, size, 1.0, streak);
  layer.uniforms = flow_uniforms(values);
  return layer;
}

// Count, fog, accent, sprite values, uMountainShare 0 and uStars 1.2 are fixed here, so a scene
// needing other values, such as Bamboo's 1.6 stars, builds its sky layer directly.
SceneLayer sky_layer(const SkyValues& v) {
  SceneLayer sky;
  sky.name = "sky";
  sky.shader = "kivran/sky.wgsl";
  sky.count = 32768;
  sky.fog = 0.0003;
  sky.look.colors = v.colors;
  sky.look.accent = {0.981258, 0.911111, 0.737};
  sky.look.aperture = 0.1;
  sky.look.intensity = 1.0;
  sky.look.size = 0.04;
  sky.look.sparkle = 0.5;
  sky.look.streak = 0.0;
  sky.uniforms.vec4("uLight", v.light[0], v.light[1], v.light[2], v.light[3]).scalar("uMountainShare", 0);
  sky.uniforms.vec4("uPlanet", v.planet[0], v.planet[1], v.planet[2], v.planet[3]);
  sky.uniforms.scalar("uPlanetBrightness", v.planetBrightness);
  sky.uniforms.vec4("uRing", v.ring[0], v.ring[1], v.ring[2], v.ring[3]).scalar("uStarShare", v.starShare);
  sky.uniforms.scalar("uStars", 1.2);
  return sky;
}

}  // namespace catalogue
