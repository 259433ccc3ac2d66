// Builders for the later stops of the catalogue: looks with their own colours, the sky layer's
// uniforms and their layers.
#pragma once
#include "canvas/kivran/catalogue.h"

namespace catalogue {

// A look with four colours and an accent of its own.
Look own_look(const std::array<Rgb, 4>& colors, Rgb accent, double aperture, double intensity, double size,
              double sparkle, double streak);

// The sky layer's values, pushed as uLight, uMountainShare, uPlanet, uPlanetBrightness, uRing, uStarShare,
// uStars.
struct SkyUniforms {
  std::array<double, 4> light{};
  double mountainShare = 0.0;
  std::array<double, 4> planet{};  // x, y, z: the sun position
  double planetBrightness = 0.0;
  std::array<double, 4> ring{};
  double starShare = 0.0;
  double stars = 0.0;
};
gpu::UniformSet sky_uniforms(const SkyUniforms& values);

}  // namespace catalogue
