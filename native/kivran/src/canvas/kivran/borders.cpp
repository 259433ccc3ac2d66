// "Borders": garden borders at dusk, hedges with pink and violet blooms.
// Its layers come with the rest of the catalogue; the record already carries its path, colours and sky.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene borders_scene(const SharedPipelines& shared) {
  PathSpec path{2.4, 0.0, 58.0, 0.1, 0.9};
  Rgb tint{0.714921, 0.479737, 1.0};
  Palette palette{{
      {0.118725, 0.0529487, 0.487833},
      {0.387715, 0.0850624, 0.660832},
      {0.900224, 0.106812, 0.501207},
      {1.0, 0.542184, 0.736971},
      {0.981757, 0.861786, 0.488369},
  }};
  BackgroundStyle style;
  style.top = {0.0000194633, 0.0000177726, 0.000111723};
  style.bottom = {0.0, 0.000106282, 0.00000494949};
  style.clouds = 0.0;
  style.glow = {0.000741872, 0.00020002, 0.00204935};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.45;
  style.glowSize = 0.3;
  return Scene::create(shared, "Borders", path, tint, palette, style);
}
