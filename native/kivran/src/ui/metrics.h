// Text metrics of the overlay's fonts: advances, kerning and string widths in logical pixels.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ui/atlas.h"
#include "ui/font.h"

namespace ui {

// Logical advance of a character (level 0 of its slot ÷ scale, plus the font's tracking).
double advance_of(const GlyphAtlas& atlas, uint32_t font, char32_t c);
// Kerning of `c` after `previous` in physical pixels at the atlas scale; 0 without a pair.
float kerning_of(std::span<const Font> fonts, const GlyphAtlas& atlas, uint32_t font,
                 std::optional<char32_t> previous, char32_t c);
// The character whose kerning counts for `c`: itself when it has a slot, else "?".
inline char32_t kerning_char(char32_t c) { return has_own_slot(c) ? c : U'?'; }
// Width of a UTF-8 text in logical pixels, advancing exactly as the text drawing does.
double measure_text(std::span<const Font> fonts, const GlyphAtlas& atlas, uint32_t font, std::string_view text);

}  // namespace ui
