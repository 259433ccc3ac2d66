// TrueType fonts through FreeType: unhinted outlines rendered to 8-bit coverage.
#include "ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>

namespace ui {

struct FontFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<uint8_t> bytes;
  FontFace() = default;
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  ~FontFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// FreeType's own error texts, through its documented error-list macros.
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
static const struct {
  int code;
  const char* text;
} kFreeTypeErrors[] =
#include FT_ERRORS_H

static std::string ft_error_text(FT_Error error) {
  for (const auto& e : kFreeTypeErrors)
    if (e.text && e.code == error) return e.text;
  return "FreeType error " + std::to_string(error);
}

FontResult parse_font(std::vector<uint8_t> bytes) {
  auto holder = std::make_shared<FontFace>();
  holder->bytes = std::move(bytes);
  if (FT_Error e = FT_Init_FreeType(&holder->library)) return {std::nullopt, ft_error_text(e)};
  if (FT_Error e = FT_New_Memory_Face(holder->library, holder->bytes.data(),
                                      static_cast<FT_Long>(holder->bytes.size()), 0, &holder->face))
    return {std::nullopt, ft_error_text(e)};
  FT_Face face = holder->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return {std::nullopt, "not a scalable outline font"};
  Font font;
  font.units_per_em = face->units_per_EM;
  font.has_kerning = FT_HAS_KERNING(face);
  if (face->ascender != 0 || face->descender != 0)
    font.line_metrics = LineMetrics{static_cast<double>(face->ascender), static_cast<double>(face->descender)};
  font.face = std::move(holder);
  return {std::move(font), {}};
}

uint32_t glyph_index(const Font& font, char32_t c) {
  return FT_Get_Char_Index(font.face->face, static_cast<FT_ULong>(c));
}

RasterGlyph rasterize(const Font& font, uint32_t glyph, double pixel_size) {
  FT_Face face = font.face->face;
  RasterGlyph out;
  FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(pixel_size * 64.0));
  if (FT_Set_Char_Size(face, 0, size, 72, 72)) return out;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return out;
  // The advance from the font units, exactly: the scaled fixed-point advance loses a few 1e-5 px.
  FT_Fixed units = 0;
  if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &units) == 0)
    out.advance = static_cast<float>(static_cast<double>(units) * pixel_size / font.units_per_em);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return out;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  out.width = bitmap.width;
  out.height = bitmap.rows;
  out.xmin = face->glyph->bitmap_left;
  out.ymin = face->glyph->bitmap_top - static_cast<int32_t>(bitmap.rows);
  out.bitmap.resize(static_cast<size_t>(out.width) * out.height);
  for (uint32_t row = 0; row < out.height; row++) {
    const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::copy(src, src + out.width, out.bitmap.begin() + static_cast<ptrdiff_t>(row) * out.width);
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (uint32_t x = 0; x < out.width; x++)
        out.bitmap[row * out.width + x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    }
  }
  if (out.width == 0 || out.height == 0) {
    out.width = out.height = 0;
    out.bitmap.clear();
  }
  return out;
}

std::optional<int16_t> kerning_pair(const Font& font, uint32_t left, uint32_t right) {
  if (!font.has_kerning) return std::nullopt;
  FT_Vector v{};
  if (FT_Get_Kerning(font.face->face, left, right, FT_KERNING_UNSCALED, &v)) return std::nullopt;
  if (v.x == 0) return std::nullopt;
  return static_cast<int16_t>(v.x);
}

}  // namespace ui
