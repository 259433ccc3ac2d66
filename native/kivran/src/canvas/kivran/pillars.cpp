// "Pillars": stone pillars rising from a sea of clouds toward a low sun.
// Its layers come with the rest of the catalogue; the record already carries its path, colours and sky.
#include "canvas/kivran/catalogue.h"

using namespace catalogue;

Scene pillars_scene(const SharedPipelines& shared) {
  PathSpec path{3.5, 0.0, 70.0, 0.4, 1.1};
  Rgb tint{0.467257, 0.793494, 0.996429};
  Palette palette{{
      {0.0411861, 0.0238972, 0.0103135},
      {0.222293, 0.156934, 0.0807144},
      {0.538414, 0.469566, 0.335758},
      {0.925885, 0.913965, 0.867694},
      {0.163986, 0.444747, 0.122701},
  }};
  BackgroundStyle style;
  style.top = {0.000370664, 0.00411551, 0.00652945};
  style.bottom = {0.0120791, 0.00718611, 0.00265151};
  style.clouds = 0.0;
  style.glow = {0.0216394, 0.0120959, 0.00477271};
  style.glowPosition[0] = 0.5;
  style.glowPosition[1] = 0.62;
  style.glowSize = 0.5;
  return Scene::create(shared, "Pillars", path, tint, palette, style);
}
