// "Kelp": under water, kelp rising from a sandy seabed toward a bright surface.
// Its layers come with the rest of the catalogue; the record already carries its path, colours and sky.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene kelp_scene(const SharedPipelines& shared) {
  PathSpec path{2.0, 0.0, 64.0, 1.2, 0.6};
  Rgb tint{0.193606, 0.789448, 0.785015};
  Palette palette{{
      {0.0, 0.042539, 0.0166851},
      {0.0, 0.243962, 0.154405},
      {0.157456, 0.593194, 0.519772},
      {0.807562, 0.949109, 0.945308},
      {1.0, 0.836457, 0.486606},
  }};
  BackgroundStyle style;
  style.top = {0.0, 0.00459643, 0.00493833};
  style.bottom = {0.0, 0.000432865, 0.0017841};
  style.clouds = 0.0;
  style.glow = {0.0, 0.0470652, 0.0478782};
  style.glowPosition[0] = 0.55;
  style.glowPosition[1] = 0.05;
  style.glowSize = 0.5;
  return Scene::create(shared, "Kelp", path, tint, palette, style);
}
