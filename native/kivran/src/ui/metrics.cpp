// Advances, kerning pairs and text widths from the glyph atlas and the fonts' kerning tables.
#include "ui/metrics.h"

namespace ui {

// The level-0 advance is in physical pixels at the atlas scale. Dividing by scale makes it
// logical, and then the font's tracking is added.
double advance_of(const GlyphAtlas& atlas, uint32_t font, char32_t c) {
  const GlyphEntry& e = atlas.glyphs[font][0][slot_of(c)];
  return static_cast<double>(e.advance) / atlas.scale + kFontSpecs[font].tracking;
}

// Font units are scaled to pixels at the atlas scale. For example, -50 units with 1000 units per
// em, size 16 and scale 2 give -1.6 px. There is no kerning before the first character.
float kerning_of(std::span<const Font> fonts, const GlyphAtlas& atlas, uint32_t font,
                 std::optional<char32_t> previous, char32_t c) {
  if (!previous) return 0.0f;
  const Font& f = fonts[font];
  auto value = kerning_pair(f, glyph_index(f, *previous), glyph_index(f, c));
  if (!value) return 0.0f;
  float px = static_cast<float>(kFontSpecs[font].size * atlas.scale);
  return static_cast<float>(*value) * px / static_cast<float>(f.units_per_em);
}

double measure_text(std::span<const Font> fonts, const GlyphAtlas& atlas, uint32_t font, std::string_view text) {
  double width = 0.0;
  std::optional<char32_t> previous;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = next_utf8(text.data(), text.size(), i);
    char32_t k = kerning_char(c);
    // Kerning is converted to logical pixels, and the substitute character becomes `previous`,
    // exactly as Overlay::text does.
    width += advance_of(atlas, font, c) + static_cast<double>(kerning_of(fonts, atlas, font, previous, k)) / atlas.scale;
    previous = k;
  }
  return width;
}

}  // namespace ui
