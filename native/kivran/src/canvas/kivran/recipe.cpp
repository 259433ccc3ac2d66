// Builders for the later stops of the catalogue.
#include "canvas/kivran/recipe.h"

namespace catalogue {

// Packs the four colours and the accent into one five-entry palette with the accent last, then
// delegates to palette_look. Both builders therefore yield looks of the same form.
Look own_look(const std::array<Rgb, 4>& colors, Rgb accent, double aperture, double intensity, double size,
              double sparkle, double streak) {
  return palette_look({colors[0], colors[1], colors[2], colors[3], accent}, aperture, intensity, size, sparkle, streak);
}

// Writes each field under its uniform name; the vec4 fields are passed element by element.
gpu::UniformSet sky_uniforms(const SkyUniforms& v) {
  gpu::UniformSet set;
  set.vec4("uLight", v.light[0], v.light[1], v.light[2], v.light[3]);
  set.scalar("uMountainShare", v.mountainShare);
  set.vec4("uPlanet", v.planet[0], v.planet[1], v.planet[2], v.planet[3]);
  set.scalar("uPlanetBrightness", v.planetBrightness);
  set.vec4("uRing", v.ring[0], v.ring[1], v.ring[2], v.ring[3]);
  set.scalar("uStarShare", v.starShare).scalar("uStars", v.stars);
  return set;
}

}  // namespace catalogue
