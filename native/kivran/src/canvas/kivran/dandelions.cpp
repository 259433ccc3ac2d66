// "Dandelions": a bright hazy meadow of dandelion clocks.
// Its layers come with the rest of the catalogue; the record already carries its path, colours and sky.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene dandelions_scene(const SharedPipelines& shared) {
  PathSpec path{2.5, 0.0, 62.0, 0.3, 0.6};
  Rgb tint{0.904705, 0.766164, 0.52369};
  Palette palette{{
      {0.0287281, 0.0247181, 0.0381865},
      {0.116446, 0.179074, 0.214478},
      {0.414534, 0.502578, 0.442787},
      {0.924893, 0.911813, 0.885403},
      {0.970912, 0.834176, 0.423995},
  }};
  BackgroundStyle style;
  style.top = {0.13061, 0.117608, 0.161223};
  style.bottom = {0.179661, 0.16526, 0.138019};
  style.clouds = 0.0;
  style.glow = {0.19808, 0.163062, 0.10338};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.58;
  style.glowSize = 0.45;
  return Scene::create(shared, "Dandelions", path, tint, palette, style);
}
