// Box-filtered logo mipmaps with colours weighted by alpha and edges repeated.
#include "ui/logo.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Each output texel covers a 2 x 2 block. Odd sides repeat the last row or column. Colour is sum(c
// * a) / sum(a), or 0 for a fully transparent block, and alpha is the mean. One opaque white texel
// among three clear ones gives colour 255 and alpha 64.
static RgbaImage half_level(const RgbaImage& src) {
  RgbaImage out;
  out.width = std::max(1u, src.width / 2);
  out.height = std::max(1u, src.height / 2);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  auto texel = [&](uint32_t x, uint32_t y) { return &src.pixels[(static_cast<size_t>(y) * src.width + x) * 4]; };
  auto to_byte = [](double v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); };
  for (uint32_t y = 0; y < out.height; y++) {
    uint32_t y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
    for (uint32_t x = 0; x < out.width; x++) {
      uint32_t x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
      const uint8_t* q[4] = {texel(x0, y0), texel(x1, y0), texel(x0, y1), texel(x1, y1)};
      double alpha = 0.0;
      for (const uint8_t* t : q) alpha += t[3];
      uint8_t* dst = &out.pixels[(static_cast<size_t>(y) * out.width + x) * 4];
      for (int c = 0; c < 3; c++) {
        double sum = 0.0;
        for (const uint8_t* t : q) sum += static_cast<double>(t[c]) * t[3];
        dst[c] = alpha > 0.0 ? to_byte(sum / alpha) : 0;
      }
      dst[3] = to_byte(alpha * 0.25);
    }
  }
  return out;
}

std::vector<RgbaImage> logo_mip_chain(const RgbaImage& image) {
  std::vector<RgbaImage> levels;
  if (image.width == 0 || image.height == 0) return levels;
  // A 300 x 120 image gives floor(log2 300) + 1 = 9 levels: widths 300, 150, 75, 37, 18, 9, 4, 2,
  // 1, with heights held at 1 once they reach it.
  uint32_t count = static_cast<uint32_t>(std::floor(std::log2(std::max(image.width, image.height)))) + 1;
  levels.push_back(image);
  for (uint32_t i = 1; i < count; i++) levels.push_back(half_level(levels.back()));
  return levels;
}

std::vector<RgbaImage> logo_levels(const std::optional<RgbaImage>& image, uint32_t max_side) {
  if (image && image->width > 0 && image->height > 0 && image->width <= max_side && image->height <= max_side)
    return logo_mip_chain(*image);
  // The single transparent texel still gives the logo texture and its view something to bind.
  return {RgbaImage{1, 1, {0, 0, 0, 0}}};
}

}  // namespace ui
