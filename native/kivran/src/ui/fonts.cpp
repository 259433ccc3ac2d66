// Font files of the overlay: resource lookup, reading and the start-up failure messages.
#include "ui/fonts.h"

#include <cerrno>
#include <cstdio>
#include <set>

#include "platform/platform.h"
#include "ui/atlas.h"
#include "ui/links.h"
#include "ui/poem.h"
#include "ui/repertoire.h"
#include "util/fatal.h"
#include "util/os_error.h"
#include "util/resource.h"
#include "util/utf8.h"

namespace ui {

std::u32string drawn_characters(uint32_t font) {
  std::set<char32_t> drawn;
  for (char32_t c = U'!'; c <= U'~'; c++) drawn.insert(c);
  auto add = [&](std::string_view text) {
    for (size_t i = 0; i < text.size();) {
      char32_t c = slot_char(slot_of(next_utf8(text.data(), text.size(), i)));
      if (!is_blank(c)) drawn.insert(c);
    }
  };
  if (font == 0) {
    add(kMailText);
    add(kCreditText);
  } else {
    for (std::string_view line : kPoemLines) add(line);
  }
  return std::u32string(drawn.begin(), drawn.end());
}

Font load_font(const std::filesystem::path& path, std::u32string_view drawn) {
  std::vector<uint8_t> bytes;
  bool ok = false;
  int unreadable = 0;  // errno of a file that is there but can't be read
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    if (std::FILE* file = platform::open_file(path, "rb")) {
      uint8_t block[65536];
      size_t n = 0;
      while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
      ok = !std::ferror(file);
      if (!ok) unreadable = errno;
      std::fclose(file);
    } else if (errno != ENOENT && errno != ENOTDIR) {
      unreadable = errno;
    }
  }
  if (unreadable != 0) fatal("Couldn't read font '" + path.string() + "': " + os_error_text(unreadable));
  if (!ok)
    fatal("Missing font '" + path.string() + "'" + fetch_fonts_hint());
  FontResult result = parse_font(std::move(bytes));
  if (!result.font) fatal("Couldn't read font '" + path.string() + "': " + result.error);
  // A file cut short or with emptied glyphs still opens, but draws nothing for some characters:
  // every character the overlay draws in this font must have an outline.
  for (char32_t c : drawn) {
    RasterGlyph glyph = rasterize(*result.font, glyph_index(*result.font, c), 16.0);
    if (glyph.width == 0 || glyph.height == 0)
      fatal("Couldn't read font '" + path.string() + "': '" + utf8::encode(c) + "' doesn't rasterise" +
            (glyph.error.empty() ? std::string(" (no outline)") : ": " + glyph.error));
  }
  return std::move(*result.font);
}

std::vector<Font> load_fonts() {
  std::vector<Font> fonts;
  for (uint32_t f = 0; f < kFontSpecs.size(); f++)
    fonts.push_back(load_font(resource(kFontSpecs[f].path), drawn_characters(f)));
  return fonts;
}

}  // namespace ui
