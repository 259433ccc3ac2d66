// "Spirit": a teal grotto where spirit lights drift up.
// Its layers come with the rest of the catalogue; the record already carries its path, colours and sky.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene spirit_scene(const SharedPipelines& shared) {
  PathSpec path{1.8, 0.0, 58.0, 1.4, 0.6};
  Rgb tint{0.243488, 0.897321, 0.891759};
  Palette palette{{
      {0.0, 0.0363125, 0.0712895},
      {0.0, 0.224493, 0.327595},
      {0.145894, 0.580248, 0.642986},
      {0.807562, 0.949109, 0.945308},
      {0.737159, 0.971349, 0.982868},
  }};
  BackgroundStyle style;
  style.top = {0.0, 0.0000340739, 0.000140439};
  style.bottom = {0.0, 0.000394464, 0.0019155};
  style.clouds = 0.0;
  style.glow = {0.0, 0.0206349, 0.0212101};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.4;
  style.glowSize = 0.3;
  return Scene::create(shared, "Spirit", path, tint, palette, style);
}
