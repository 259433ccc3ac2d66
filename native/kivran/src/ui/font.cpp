// TrueType fonts through FreeType (unhinted outlines rendered to 8-bit coverage) and HarfBuzz
// (pair kerning from the GPOS 'kern' feature or the legacy 'kern' table).
#include "ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace ui {

struct FontFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<uint8_t> bytes;
  // HarfBuzz over the same bytes, in font units; `by_glyph` reads code points from kGlyphBase on
  // as glyph indices, so a pair of glyphs can be positioned without going through the cmap.
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;
  hb_font_t* by_glyph = nullptr;
  hb_buffer_t* buffer = nullptr;
  std::unordered_map<uint64_t, int16_t> kerning;  // pairs positioned so far
  FontFace() = default;
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  ~FontFace() {
    hb_buffer_destroy(buffer);
    hb_font_destroy(by_glyph);
    hb_font_destroy(hb_font);
    hb_face_destroy(hb_face);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

// Glyph g travels through the shaper as the private-use code point kGlyphBase + g: no Unicode
// property of those code points changes how a pair is positioned.
constexpr hb_codepoint_t kGlyphBase = 0xF0000;

hb_bool_t glyph_from_codepoint(hb_font_t*, void*, hb_codepoint_t unicode, hb_codepoint_t* glyph, void*) {
  if (unicode < kGlyphBase) return false;
  *glyph = unicode - kGlyphBase;
  return true;
}

hb_font_funcs_t* glyph_funcs() {
  static hb_font_funcs_t* funcs = [] {
    hb_font_funcs_t* f = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(f, glyph_from_codepoint, nullptr, nullptr);
    hb_font_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

// Only kerning: every substitution and the other positioning features stay off, so the two
// glyphs come out as they went in and only their pair adjustment moves them.
const std::vector<hb_feature_t>& kerning_features() {
  static const std::vector<hb_feature_t> features = [] {
    std::vector<hb_feature_t> list;
    for (const char* text : {"kern", "-ccmp", "-locl", "-rlig", "-rclt", "-calt", "-clig", "-liga", "-mark",
                             "-mkmk", "-curs", "-dist", "-abvm", "-blwm"}) {
      hb_feature_t f;
      if (hb_feature_from_string(text, -1, &f)) list.push_back(f);
    }
    return list;
  }();
  return features;
}

bool gpos_has_kern(hb_face_t* face) {
  std::vector<hb_tag_t> tags(64);
  for (unsigned start = 0;; start += static_cast<unsigned>(tags.size())) {
    unsigned count = static_cast<unsigned>(tags.size());
    unsigned total = hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GPOS, start, &count, tags.data());
    if (std::find(tags.begin(), tags.begin() + count, HB_TAG('k', 'e', 'r', 'n')) != tags.begin() + count) return true;
    if (start + count >= total || count == 0) return false;
  }
}

}  // namespace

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

namespace {
// The table directory of a bare sfnt file against the file's size: the directory itself, and
// every table it lists, must lie within the file. FreeType drops a table that runs past the end
// without a word, so a file cut short would load with its kerning or its variations gone. Sizes
// in 64 bits, so an offset plus a length can't wrap around. Other formats are FreeType's to judge.
std::optional<std::string> table_directory_error(std::span<const uint8_t> bytes) {
  const uint64_t size = bytes.size();
  auto u16 = [&](uint64_t at) { return uint32_t{bytes[at]} << 8 | bytes[at + 1]; };
  auto u32 = [&](uint64_t at) { return u16(at) << 16 | u16(at + 2); };
  if (size < 4) return std::nullopt;
  const uint32_t version = u32(0);
  if (version != 0x00010000 && version != HB_TAG('O', 'T', 'T', 'O') && version != HB_TAG('t', 'r', 'u', 'e') &&
      version != HB_TAG('t', 'y', 'p', '1'))
    return std::nullopt;
  const uint64_t directory_end = size < 12 ? 12 : 12 + 16 * uint64_t{u16(4)};
  if (directory_end > size) return "the table directory runs past the end of the file";
  for (uint64_t record = 12; record < directory_end; record += 16) {
    if (uint64_t{u32(record + 8)} + u32(record + 12) <= size) continue;
    std::string tag;
    for (uint8_t c : bytes.subspan(record, 4)) tag += c >= 0x20 && c < 0x7F ? char(c) : '?';
    return "table '" + tag + "' runs past the end of the file";
  }
  return std::nullopt;
}
}  // namespace

FontResult parse_font(std::vector<uint8_t> bytes) {
  if (auto error = table_directory_error(bytes)) return {std::nullopt, *error};
  auto holder = std::make_shared<FontFace>();
  holder->bytes = std::move(bytes);
  if (FT_Error e = FT_Init_FreeType(&holder->library)) return {std::nullopt, ft_error_text(e)};
  if (FT_Error e = FT_New_Memory_Face(holder->library, holder->bytes.data(),
                                      static_cast<FT_Long>(holder->bytes.size()), 0, &holder->face))
    return {std::nullopt, ft_error_text(e)};
  FT_Face face = holder->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return {std::nullopt, "not a scalable outline font"};
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(holder->bytes.data()),
                                   static_cast<unsigned>(holder->bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  holder->hb_face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  holder->hb_font = hb_font_create(holder->hb_face);
  hb_font_set_scale(holder->hb_font, face->units_per_EM, face->units_per_EM);
  holder->by_glyph = hb_font_create_sub_font(holder->hb_font);
  hb_font_set_funcs(holder->by_glyph, glyph_funcs(), nullptr, nullptr);
  holder->buffer = hb_buffer_create();
  Font font;
  font.units_per_em = face->units_per_EM;
  font.has_kerning = FT_HAS_KERNING(face) || gpos_has_kern(holder->hb_face);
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
  if (FT_Error e = FT_Set_Char_Size(face, 0, size, 72, 72)) {
    out.error = ft_error_text(e);
    return out;
  }
  if (FT_Error e = FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
    out.error = ft_error_text(e);
    return out;
  }
  // The advance from the font units, exactly: the scaled fixed-point advance loses a few 1e-5 px.
  FT_Fixed units = 0;
  if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &units) == 0)
    out.advance = static_cast<float>(static_cast<double>(units) * pixel_size / font.units_per_em);
  if (FT_Error e = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
    out.error = ft_error_text(e);
    return out;
  }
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
  FontFace& f = *font.face;
  const uint64_t key = (static_cast<uint64_t>(left) << 32) | right;
  auto known = f.kerning.find(key);
  if (known == f.kerning.end()) {
    int16_t value = 0;
    const uint32_t glyphs = static_cast<uint32_t>(f.face->num_glyphs);
    if (left < glyphs && right < glyphs) {
      hb_buffer_t* buffer = f.buffer;
      hb_buffer_clear_contents(buffer);
      const hb_codepoint_t pair[2] = {kGlyphBase + left, kGlyphBase + right};
      hb_buffer_add_codepoints(buffer, pair, 2, 0, 2);
      hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
      hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
      const auto& features = kerning_features();
      hb_shape(f.by_glyph, buffer, features.data(), static_cast<unsigned>(features.size()));
      unsigned n = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
      if (n == 2 && info[0].codepoint == left && info[1].codepoint == right) {
        // How far the second glyph moves against the first, beyond the first one's own advance.
        long shift = static_cast<long>(pos[0].x_advance) + pos[1].x_offset - pos[0].x_offset -
                     hb_font_get_glyph_h_advance(f.by_glyph, left);
        value = static_cast<int16_t>(std::clamp<long>(shift, std::numeric_limits<int16_t>::min(),
                                                      std::numeric_limits<int16_t>::max()));
      }
    }
    known = f.kerning.emplace(key, value).first;
  }
  if (known->second == 0) return std::nullopt;
  return known->second;
}

}  // namespace ui
