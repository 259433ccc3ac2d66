// "Bamboo": a green bamboo grove in mist.
// Its layers come with the rest of the catalogue; the record already carries its path, colours and sky.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene bamboo_scene(const SharedPipelines& shared) {
  PathSpec path{2.4, 0.0, 62.0, 0.9, 0.8};
  Rgb tint{0.407544, 0.807925, 0.549324};
  Palette palette{{
      {0.0, 0.0397708, 0.0379112},
      {0.0, 0.231401, 0.176103},
      {0.239268, 0.573316, 0.431005},
      {0.84915, 0.941937, 0.881717},
      {0.639842, 0.921659, 1.0},
  }};
  BackgroundStyle style;
  style.top = {0.0, 0.00265684, 0.00317357};
  style.bottom = {0.0, 0.00627072, 0.00375767};
  style.clouds = 0.0;
  style.glow = {0.0321875, 0.116796, 0.074036};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.5;
  style.glowSize = 0.22;
  return Scene::create(shared, "Bamboo", path, tint, palette, style);
}
