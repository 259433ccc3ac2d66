// Font files of the overlay: resource lookup, reading and the start-up failure messages.
#include "ui/fonts.h"

#include <fstream>
#include <iterator>

#include "ui/atlas.h"
#include "util/fatal.h"
#include "util/resource.h"

namespace ui {

Font load_font(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  bool ok = false;
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    std::ifstream file(path, std::ios::binary);
    if (file) {
      bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      ok = !file.bad();
    }
  }
  if (!ok)
    fatal("Missing font '" + path.string() + "'" + fetch_fonts_hint());
  FontResult result = parse_font(std::move(bytes));
  if (!result.font) fatal("Couldn't read font '" + path.string() + "': " + result.error);
  // A file cut short still opens, but its glyphs come out empty: every printable ASCII character
  // but the space must draw something.
  for (char32_t c = U'!'; c <= U'~'; c++) {
    RasterGlyph glyph = rasterize(*result.font, glyph_index(*result.font, c), 16.0);
    if (glyph.width == 0 || glyph.height == 0)
      fatal("Couldn't read font '" + path.string() + "': '" + static_cast<char>(c) + "' doesn't rasterise" +
            (glyph.error.empty() ? std::string(" (no outline)") : ": " + glyph.error));
  }
  return std::move(*result.font);
}

std::vector<Font> load_fonts() {
  std::vector<Font> fonts;
  for (const FontSpec& spec : kFontSpecs) fonts.push_back(load_font(resource(spec.path)));
  return fonts;
}

}  // namespace ui
