// "Tunnel": a tunnel of green foliage with a warm light at its end.
// Its layers come with the rest of the catalogue; the record already carries its path, colours and sky.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene tunnel_scene(const SharedPipelines& shared) {
  PathSpec path{1.8, 0.0, 60.0, 0.3, 0.7};
  Rgb tint{0.471241, 0.881988, 0.365371};
  Palette palette{{
      {0.0, 0.0435214, 0.0},
      {0.0483061, 0.23993, 0.0},
      {0.330129, 0.581935, 0.117997},
      {0.878657, 0.945499, 0.776296},
      {1.0, 0.859045, 0.457716},
  }};
  BackgroundStyle style;
  style.top = {0.0, 0.00167426, 0.0};
  style.bottom = {0.0, 0.00657535, 0.0};
  style.clouds = 0.0;
  style.glow = {0.193028, 0.170288, 0.0665053};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.48;
  style.glowSize = 0.18;
  return Scene::create(shared, "Tunnel", path, tint, palette, style);
}
