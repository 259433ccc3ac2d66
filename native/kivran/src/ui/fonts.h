// Loading the overlay's two fonts from the resource folder, ending the process when one fails.
#pragma once
#include <filesystem>
#include <vector>

#include "ui/font.h"

namespace ui {

// Reads and parses one font file; fatal "Missing font '{}': run {}" when it can't be read,
// "Couldn't read font '{}': {}" when it doesn't parse or a printable ASCII glyph doesn't rasterise.
Font load_font(const std::filesystem::path& path);
// Both fonts of kFontSpecs, in table order, resolved through the resource lookup.
std::vector<Font> load_fonts();

}  // namespace ui
