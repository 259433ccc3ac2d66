// Loading the overlay's two fonts from the resource folder, ending the process when one fails.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ui/font.h"

namespace ui {

// The characters font `font` (a kFontSpecs row) must draw something for: printable ASCII but the
// space ("?" stands in for every character outside the repertoire) and every non-blank character
// of the texts drawn in it (the poem, the link texts), once each, in code point order.
std::u32string drawn_characters(uint32_t font);

// Reads and parses one font file; fatal "Missing font '{}'" and the fetch-fonts hint when there is
// no such file, "Couldn't read font '{}': {}" when it can't be read (the system's reason),
// doesn't parse or one of `drawn` (by default the link font's characters) doesn't rasterise.
Font load_font(const std::filesystem::path& path, std::u32string_view drawn = drawn_characters(0));
// Both fonts of kFontSpecs, in table order, resolved through the resource lookup.
std::vector<Font> load_fonts();

}  // namespace ui
