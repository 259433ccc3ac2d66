// The glyph atlas: both fonts' repertoire rasterised, pre-blurred and packed into one texture.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "gpu/handle.h"
#include "ui/font.h"
#include "ui/repertoire.h"

namespace ui {

// The two fonts of the overlay; the row index is the font number.
struct FontSpec {
  std::string_view path;
  uint32_t levels;  // the first `levels` radii of kBlurRadii
  double size;      // nominal size, logical pixels
  double tracking;  // added to every advance, logical pixels
};
inline constexpr std::array<FontSpec, 2> kFontSpecs{{
    {"fonts/Inter-Regular.ttf", 1, 14.0, -0.2},       // links and the credit line
    {"fonts/Newsreader-Regular.ttf", 4, 12.0, -0.2},  // the poem
}};
inline constexpr std::array<double, 4> kBlurRadii{0.0, 1.0, 2.0, 4.0};  // logical pixels
// The largest scale the atlas is built at: its glyphs, their blurs and the packed texture grow
// with the square of the scale, so larger scales draw the glyphs of this one, magnified.
inline constexpr double kMaxAtlasScale = 4.0;

// One glyph of one font and blur level.
struct GlyphEntry {
  float u_min = 0, v_min = 0, u_max = 0, v_max = 0;  // atlas rectangle, texels / side
  float offset_x = 0, offset_y = 0;  // bitmap top-left from the pen on the baseline, physical px, y down
  float width = 0, height = 0;       // bitmap size, physical px (blur margin included)
  float advance = 0;                 // physical px at the build scale
};

using GlyphLevel = std::array<GlyphEntry, kSlotCount>;

// A glyph bitmap on its way into the atlas (raw or blurred).
struct AtlasBitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  float offset_x = 0;
  float offset_y = 0;
  float advance = 0;
  std::vector<uint8_t> pixels;
};

// The glyph atlas: entries, the packed single-channel image (until it is uploaded), line metrics.
struct GlyphAtlas {
  std::vector<std::vector<GlyphLevel>> glyphs;  // [font][level][slot]
  std::vector<uint8_t> pixels;                  // side × side, one byte per texel
  uint32_t side = 0;
  double scale = 1.0;
  std::array<double, 2> ascent{};   // logical px at the nominal size
  std::array<double, 2> descent{};  // logical px, positive below the baseline
  gpu::Texture texture;             // "overlay-atlas", r8unorm, once uploaded
  gpu::TextureView view;
};

// A raw glyph as an atlas bitmap: offset_x = minimum x, offset_y = -(minimum y + height).
AtlasBitmap raw_bitmap(const RasterGlyph& glyph);
// Separable Gaussian of standard deviation sigma (physical px) with a margin of ceil(3 sigma) on
// every side; sigma <= 0 returns the bitmap unchanged.
AtlasBitmap blur_bitmap(const AtlasBitmap& raw, double sigma);

struct Placement {
  uint32_t x = 0;
  uint32_t y = 0;
};
// Shelf packing from (1, 1) with one empty texel around each box; empty when a box doesn't fit.
std::vector<Placement> pack_shelves(std::span<const std::array<uint32_t, 2>> sizes, uint32_t side);

// Rasterises, blurs and packs both fonts (in kFontSpecs order) at a scale factor, at most
// kMaxAtlasScale (the atlas's `scale` is the one built at).
GlyphAtlas layout_atlas(std::span<const Font> fonts, double scale);

}  // namespace ui
