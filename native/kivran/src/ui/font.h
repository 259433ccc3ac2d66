// TrueType fonts for the overlay: parsing, character mapping, coverage bitmaps, metrics, kerning.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ui {

// One glyph rasterised to 8-bit coverage (rows top to bottom, `width` bytes per row).
struct RasterGlyph {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t xmin = 0;  // left edge relative to the pen, pixels
  int32_t ymin = 0;  // bottom edge relative to the baseline, pixels, y up
  float advance = 0.0f;  // unhinted advance width, pixels
  std::vector<uint8_t> bitmap;
  std::string error;  // the rasteriser's reason when the glyph could not be loaded or rendered
};

struct LineMetrics {
  double ascent = 0.0;   // font units, positive above the baseline
  double descent = 0.0;  // font units, negative below the baseline
};

struct FontFace;  // the rasteriser's face and its library, owned by `Font`

// A parsed font; movable, not copyable. The file's bytes live as long as the font.
struct Font {
  std::shared_ptr<FontFace> face;
  double units_per_em = 0.0;
  bool has_kerning = false;  // a legacy 'kern' table or a GPOS 'kern' feature
  std::optional<LineMetrics> line_metrics;
};

// Parses a whole font file with the rasteriser's defaults; none with the error text on failure,
// also when its table directory, or a table it lists, runs past the end of the file.
struct FontResult {
  std::optional<Font> font;
  std::string error;
};
FontResult parse_font(std::vector<uint8_t> bytes);

// Glyph index of a character, 0 when the font lacks it.
uint32_t glyph_index(const Font& font, char32_t c);
// Rasterises a glyph at a pixel size (fractional sizes allowed), without hinting.
RasterGlyph rasterize(const Font& font, uint32_t glyph, double pixel_size);
// The kerning of a pair of glyph indices in font units: the pair adjustment of the font's GPOS
// 'kern' feature, or of its legacy 'kern' table when it has no GPOS kerning; none when the font
// has neither or does not kern the pair.
std::optional<int16_t> kerning_pair(const Font& font, uint32_t left, uint32_t right);

}  // namespace ui
