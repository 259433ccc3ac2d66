// A straight-alpha colour of the overlay.
#pragma once

namespace ui {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

}  // namespace ui
