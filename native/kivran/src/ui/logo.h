// The logo's mipmaps: each level halves the previous one with alpha-weighted colours.
#pragma once
#include <vector>

#include "util/png.h"

namespace ui {

// Level 0 is the image itself; floor(log2(max(width, height))) + 1 levels down to 1 x 1.
// Transparent texels carry no weight, so they never darken the edges of what they surround.
std::vector<RgbaImage> logo_mip_chain(const RgbaImage& image);

}  // namespace ui
