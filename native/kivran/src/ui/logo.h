// The logo's mipmaps: each level halves the previous one with alpha-weighted colours.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "util/png.h"

namespace ui {

// Level 0 is the image itself; floor(log2(max(width, height))) + 1 levels down to 1 x 1.
// Transparent texels carry no weight, so they never darken the edges of what they surround.
std::vector<RgbaImage> logo_mip_chain(const RgbaImage& image);

// The levels of the overlay's logo texture: the image's mip chain, or one transparent black 1 x 1
// level when there is no image, it is empty or a side exceeds `max_side` (the GPU's 2-D limit).
std::vector<RgbaImage> logo_levels(const std::optional<RgbaImage>& image, uint32_t max_side);

}  // namespace ui
