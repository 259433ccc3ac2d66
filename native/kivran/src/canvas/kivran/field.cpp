// "Field": rolling hills of glowing bulbs under a huge ringed planet.
// Its layers come with the rest of the catalogue; the record already carries its path, colours and sky.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene field_scene(const SharedPipelines& shared) {
  PathSpec path{4.0, 0.0, 64.0, 0.2, 0.9};
  Rgb tint{0.789285, 0.649235, 1.0};
  Palette palette{{
      {0.0855935, 0.322406, 0.891254},
      {0.0, 0.612854, 0.458668},
      {0.720308, 0.649292, 0.078343},
      {0.901782, 0.148739, 0.523572},
      {0.438399, 0.214736, 0.973936},
  }};
  BackgroundStyle style;
  style.top = {0.0, 0.0000396869, 0.000434433};
  style.bottom = {0.000163963, 0.00029915, 0.0029586};
  style.clouds = 0.0;
  style.glow = {0.00152475, 0.00105179, 0.00697409};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.5;
  style.glowSize = 0.4;
  return Scene::create(shared, "Field", path, tint, palette, style);
}
