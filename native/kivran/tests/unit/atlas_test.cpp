// Glyph repertoire, blur, shelf packing, atlas layout and text metrics of the overlay fonts.
#include <gtest/gtest.h>

#include <hb.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "ui/atlas.h"
#include "ui/fonts.h"
#include "ui/metrics.h"
#include "ui/repertoire.h"
#include "support/support.h"
#include "tiny_font.h"
#include "util/resource.h"

using namespace ui;

namespace {
// The fonts are loaded once per test process and shared by every test.
const std::vector<Font>& fonts() {
  static std::vector<Font> loaded = load_fonts();
  return loaded;
}
// Atlases are built lazily and cached by the asked scale; std::map never moves its nodes, so
// references handed out earlier stay valid after later insertions.
const GlyphAtlas& atlas_at(double scale) {
  static std::map<double, GlyphAtlas> built;
  auto it = built.find(scale);
  if (it == built.end()) it = built.emplace(scale, layout_atlas(fonts(), scale)).first;
  return it->second;
}
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

// Printable ASCII maps to 0..94 (U+007E gives 0x7E - 0x20 = 94), U+00A0..U+00FF to 95..190, five
// quotation and dash marks to 191..196, and everything else, including controls, U+0100 and
// U+2018, to the '?' slot 31.
TEST(Repertoire, Slots) {
  struct Case {
    char32_t c;
    uint32_t slot;
  } cases[] = {
      {U' ', 0},       {U'?', 31},      {U'~', 94},      {0x00A0, 95},    {0x00FF, 190},   {0x201C, 191},
      {0x201D, 192},   {0x2019, 193},   {0x2026, 194},   {0x2014, 195},   {0x2013, 196},   {0x7F, 31},
      {0x9F, 31},      {0x1F, 31},      {0x0100, 31},    {0x2018, 31},    {0x1F600, 31},   {0, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(slot_of(c.c), c.slot) << std::hex << static_cast<uint32_t>(c.c);
  // Every slot round-trips through its character.
  for (uint32_t slot = 0; slot < kSlotCount; slot++) EXPECT_EQ(slot_of(slot_char(slot)), slot);
}

TEST(Repertoire, Utf8Decoding) {
  // The final lone lead byte must decode to U+FFFD; the loop relies on next_utf8 always advancing
  // i.
  std::string text = "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80\xC3";  // a é — 😀 and a cut-off lead byte
  std::vector<char32_t> got;
  size_t i = 0;
  while (i < text.size()) got.push_back(next_utf8(text.data(), text.size(), i));
  EXPECT_EQ(got, (std::vector<char32_t>{U'a', 0xE9, 0x2014, 0x1F600, 0xFFFD}));
}

TEST(Blur, SeparableGaussianWithMargin) {
  AtlasBitmap dot;
  dot.width = dot.height = 1;
  dot.offset_x = 2;
  dot.offset_y = -9;
  dot.advance = 5.5f;
  dot.pixels = {255};
  AtlasBitmap same = blur_bitmap(dot, 0.0);
  EXPECT_EQ(same.pixels, dot.pixels);
  EXPECT_EQ(same.offset_x, 2);

  // With radius 1 the margin is ceil(3 * 1) = 3, so a 1 x 1 dot grows to 1 + 2 * 3 = 7 and its
  // offsets move by -3: 2 gives -1 and -9 gives -12; the advance is unchanged.
  AtlasBitmap blurred = blur_bitmap(dot, 1.0);  // margin ceil(3) = 3
  ASSERT_EQ(blurred.width, 7u);
  ASSERT_EQ(blurred.height, 7u);
  EXPECT_EQ(blurred.offset_x, -1);
  EXPECT_EQ(blurred.offset_y, -12);
  EXPECT_EQ(blurred.advance, 5.5f);
  // g sums the seven kernel taps, so each pass is normalised; each texel should be 255 times the
  // product of two normalised taps, rounded.
  double g = 0;
  for (int k = -3; k <= 3; k++) g += std::exp(-k * k / 2.0);
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 7; x++) {
      double want = 255.0 * std::exp(-(x - 3) * (x - 3) / 2.0) * std::exp(-(y - 3) * (y - 3) / 2.0) / (g * g);
      EXPECT_EQ(blurred.pixels[y * 7 + x], static_cast<uint8_t>(std::round(want))) << x << "," << y;
    }
  // An empty glyph still grows by the margin.
  AtlasBitmap empty;
  // Margin ceil(2.5 * 3) = 8, so a 0 x 0 glyph becomes 2 * 8 = 16 on a side.
  AtlasBitmap grown = blur_bitmap(empty, 2.5);  // margin ceil(7.5) = 8
  EXPECT_EQ(grown.width, 16u);
  EXPECT_EQ(grown.height, 16u);
}

TEST(ShelfPacker, RowsAndOverflow) {
  // Boxes start one texel in and keep a one-texel gap. Box 0 sits at x 1, so the pen moves to 1 +
  // 3 + 1 = 5; box 1 moves it to 9; box 2 would end at 13 > 10, so it opens a row at 1 + 4 + 1 =
  // 6, the tallest box plus the gap.
  std::vector<std::array<uint32_t, 2>> sizes = {{3, 2}, {3, 4}, {3, 1}, {0, 0}, {2, 2}};
  auto places = pack_shelves(sizes, 10);
  ASSERT_EQ(places.size(), sizes.size());
  EXPECT_EQ(places[0].x, 1u);
  EXPECT_EQ(places[0].y, 1u);
  EXPECT_EQ(places[1].x, 5u);  // one empty texel after the first box
  EXPECT_EQ(places[1].y, 1u);
  EXPECT_EQ(places[2].x, 1u);  // 9 + 3 + 1 > 10: a new row below the tallest box
  EXPECT_EQ(places[2].y, 6u);
  EXPECT_EQ(places[3].x, 5u);  // a zero-size box still moves the pen by one texel
  EXPECT_EQ(places[4].x, 6u);
  EXPECT_EQ(places[4].y, 6u);
  // Three rows of height 8 cannot fit in 10, and a width of 9 needs 1 + 9 + 1 = 11, so both give
  // an empty result; a width of 8 needs exactly 10 and fits.
  EXPECT_TRUE(pack_shelves(std::vector<std::array<uint32_t, 2>>{{3, 8}, {3, 8}, {3, 8}}, 10).empty());
  EXPECT_EQ(pack_shelves(std::vector<std::array<uint32_t, 2>>{{8, 8}}, 10).size(), 1u);
  EXPECT_TRUE(pack_shelves(std::vector<std::array<uint32_t, 2>>{{9, 1}}, 10).empty());
}

// glyphs is indexed by font and then by blur level: font 0 has one level and font 1 has four.
TEST(Atlas, SideByScale) {
  EXPECT_EQ(atlas_at(1.0).side, 1024u);
  EXPECT_EQ(atlas_at(1.5).side, 1024u);
  EXPECT_EQ(atlas_at(2.0).side, 2048u);
  for (double scale : {1.0, 1.5, 2.0}) {
    const GlyphAtlas& a = atlas_at(scale);
    EXPECT_EQ(a.scale, scale);
    ASSERT_EQ(a.glyphs.size(), 2u);
    EXPECT_EQ(a.glyphs[0].size(), 1u);
    EXPECT_EQ(a.glyphs[1].size(), 4u);
    EXPECT_EQ(a.pixels.size(), static_cast<size_t>(a.side) * a.side);
    // Line metrics stay at the nominal size whatever the scale.
    EXPECT_EQ(a.ascent, atlas_at(1.0).ascent);
    EXPECT_EQ(a.descent, atlas_at(1.0).descent);
  }
  const GlyphAtlas& a = atlas_at(1.0);
  EXPECT_GT(a.ascent[0], 10.0);
  EXPECT_LT(a.ascent[0], 16.0);
  EXPECT_GT(a.descent[0], 2.0);
  EXPECT_GT(a.ascent[1], 8.0);
  EXPECT_GT(a.descent[1], 1.0);
}

// The sharp level must match a direct rasterisation; offset_y is the negated top edge, -(ymin +
// height).
TEST(Atlas, LevelsAgainstRawGlyphs) {
  const GlyphAtlas& a = atlas_at(1.0);
  for (uint32_t font = 0; font < 2; font++) {
    for (char32_t c : {U'A', U'g', U'\u00E7', U'\u2014'}) {
      RasterGlyph raw = rasterize(fonts()[font], glyph_index(fonts()[font], c), kFontSpecs[font].size);
      const GlyphEntry& e = a.glyphs[font][0][slot_of(c)];
      EXPECT_EQ(e.width, raw.width);
      EXPECT_EQ(e.height, raw.height);
      EXPECT_EQ(e.offset_x, raw.xmin);
      EXPECT_EQ(e.offset_y, -(raw.ymin + static_cast<int32_t>(raw.height)));
      EXPECT_EQ(e.advance, raw.advance);
      // The bitmap sits at its rectangle in the image.
      uint32_t x0 = static_cast<uint32_t>(std::lround(e.u_min * a.side));
      uint32_t y0 = static_cast<uint32_t>(std::lround(e.v_min * a.side));
      EXPECT_EQ(static_cast<uint32_t>(std::lround(e.u_max * a.side)), x0 + raw.width);
      for (uint32_t y = 0; y < raw.height; y++)
        for (uint32_t x = 0; x < raw.width; x++)
          ASSERT_EQ(a.pixels[(y0 + y) * a.side + x0 + x], raw.bitmap[y * raw.width + x]);
    }
  }
  // Level 3 of the poem font: radius 4, padded by ceil(3 * 4) = 12 on each side.
  const GlyphEntry& sharp = a.glyphs[1][0][slot_of(U'M')];
  const GlyphEntry& soft = a.glyphs[1][3][slot_of(U'M')];
  EXPECT_EQ(soft.width, sharp.width + 24);
  EXPECT_EQ(soft.height, sharp.height + 24);
  EXPECT_EQ(soft.offset_x, sharp.offset_x - 12);
  EXPECT_EQ(soft.offset_y, sharp.offset_y - 12);
  EXPECT_EQ(soft.advance, sharp.advance);
  // At scale 2 the same level is padded by ceil(3 * 8) = 24.
  const GlyphAtlas& b = atlas_at(2.0);
  EXPECT_EQ(b.glyphs[1][3][slot_of(U'M')].width, b.glyphs[1][0][slot_of(U'M')].width + 48);
  // A space is empty at the sharp level.
  EXPECT_EQ(a.glyphs[0][0][0].width, 0);
  EXPECT_GT(a.glyphs[0][0][0].advance, 0);
}

// Each non-empty rectangle must stay at least one texel from the image edge and from every other
// rectangle, so sampling never bleeds between glyphs; the pairwise check grows with the square of
// the glyph count.
TEST(Atlas, EveryGlyphKeepsAnEmptyBorder) {
  for (double scale : {1.0, 2.0}) {
    const GlyphAtlas& a = atlas_at(scale);
    struct Box {
      long x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (const auto& font : a.glyphs)
      for (const auto& level : font)
        for (const GlyphEntry& e : level) {
          if (e.width == 0 || e.height == 0) continue;
          Box b{std::lround(e.u_min * a.side), std::lround(e.v_min * a.side), std::lround(e.u_max * a.side),
                std::lround(e.v_max * a.side)};
          ASSERT_GE(b.x0, 1);
          ASSERT_GE(b.y0, 1);
          ASSERT_LE(b.x1, static_cast<long>(a.side) - 1);
          ASSERT_LE(b.y1, static_cast<long>(a.side) - 1);
          boxes.push_back(b);
        }
    for (size_t i = 0; i < boxes.size(); i++)
      for (size_t j = i + 1; j < boxes.size(); j++) {
        const Box& p = boxes[i];
        const Box& q = boxes[j];
        // Two boxes are apart when a gap of at least one texel separates them along x or along y.
        bool apart = p.x1 + 1 <= q.x0 || q.x1 + 1 <= p.x0 || p.y1 + 1 <= q.y0 || q.y1 + 1 <= p.y0;
        ASSERT_TRUE(apart) << "boxes " << i << " and " << j << " at scale " << scale;
      }
  }
}

TEST(Metrics, AdvanceKerningAndMeasure) {
  const GlyphAtlas& a = atlas_at(1.0);
  const GlyphAtlas& b = atlas_at(2.0);
  for (uint32_t font = 0; font < 2; font++) {
    // The expected logical advance is the atlas advance divided by its scale (1.0 here), less 0.2;
    // a scale-2 atlas gives nearly the same value.
    double adv = a.glyphs[font][0][slot_of(U'A')].advance / 1.0 - 0.2;
    EXPECT_DOUBLE_EQ(advance_of(a, font, U'A'), adv);
    EXPECT_NEAR(advance_of(b, font, U'A'), adv, 1e-3);                  // logical, whatever the scale
    EXPECT_EQ(advance_of(a, font, 0x2603), advance_of(a, font, U'?'));  // outside the repertoire
    EXPECT_EQ(measure_text(fonts(), a, font, ""), 0.0);
    struct One {
      const char* text;
      char32_t c;
    } ones[] = {{"A", U'A'}, {"g", U'g'}, {"\xC3\xA3", 0xE3}, {"?", U'?'}, {"\xE2\x98\x83", 0x2603}};
    for (const One& one : ones) EXPECT_DOUBLE_EQ(measure_text(fonts(), a, font, one.text), advance_of(a, font, one.c));
    EXPECT_EQ(kerning_of(fonts(), a, font, std::nullopt, U'V'), 0.0f);

    float av = kerning_of(fonts(), a, font, U'A', U'V');
    // A two-letter width is both advances plus the kerning divided by the atlas scale.
    double want = advance_of(a, font, U'A') + advance_of(a, font, U'V') + av / 1.0;
    EXPECT_DOUBLE_EQ(measure_text(fonts(), a, font, "AV"), want);
    if (fonts()[font].has_kerning) {
      auto pair = kerning_pair(fonts()[font], glyph_index(fonts()[font], U'A'), glyph_index(fonts()[font], U'V'));
      if (pair) {
        EXPECT_LT(av, 0.0f);
        // Kerning is the pair value in font units times the pixel size over units_per_em; in a
        // scale-2 atlas it is twice as large, in physical pixels.
        EXPECT_FLOAT_EQ(av, *pair * static_cast<float>(kFontSpecs[font].size) / fonts()[font].units_per_em);
        EXPECT_FLOAT_EQ(kerning_of(fonts(), b, font, U'A', U'V'), 2.0f * av);  // physical pixels
      }
    } else {
      EXPECT_EQ(av, 0.0f);
    }
    // Characters without a slot kern as "?".
    EXPECT_DOUBLE_EQ(measure_text(fonts(), a, font, "A\xE2\x98\x83"), measure_text(fonts(), a, font, "A?"));
  }
}

// EXPECT_EXIT runs each load in a child process and matches stderr as a regular expression; a
// folder path gives the missing-font message.
TEST(FontFiles, MissingAndUnreadableFontsEndTheProcess) {
  EXPECT_EXIT(load_font("/nonexistent/Inter-Regular.ttf"), testing::ExitedWithCode(1),
              "Missing font '/nonexistent/Inter-Regular.ttf': run /.*scripts/fetch-fonts\n");
  test::TempDir dir;
  std::filesystem::path junk = dir.path / "junk.ttf";
  std::ofstream(junk) << "not a font at all";
  EXPECT_EXIT(load_font(junk), testing::ExitedWithCode(1), "Couldn't read font '" + junk.string() + "': .+\n");
  EXPECT_EXIT(load_font(dir.path), testing::ExitedWithCode(1), "Missing font");  // a folder is no file
}

namespace {
// What HarfBuzz's ordinary shaping of a two-letter text (cmap, default features) does to the
// first letter's advance, in font units, with the glyphs it chose.
struct ShapedPair {
  uint32_t first = 0, second = 0;
  int kerning = 0;
};
// With the scale set to units_per_em, positions come out in font units; kerning is the shaped
// advance of the first glyph minus its plain advance. When shaping does not produce exactly two
// glyphs, every field stays 0.
ShapedPair shape_pair(const std::vector<uint8_t>& bytes, const char* text) {
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  const int upem = static_cast<int>(hb_face_get_upem(face));
  hb_font_set_scale(font, upem, upem);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text, -1, 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
  ShapedPair out;
  if (n == 2)
    out = {info[0].codepoint, info[1].codepoint,
           pos[0].x_advance - static_cast<int>(hb_font_get_glyph_h_advance(font, info[0].codepoint))};
  // Objects are destroyed in reverse order of creation, and the read-only blob is released while
  // `bytes` is still alive.
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}
}  // namespace

// Both shipped fonts keep their kerning as GPOS pair adjustments (no legacy table): the pairs
// kern by what ordinary shaping of the same letters gives, and an unlisted pair stays at 0.
TEST(Metrics, ShippedFontsKernTheirGposPairs) {
  struct Case {
    const char* text;
    bool kerned;
  } cases[] = {{"AV", true}, {"To", true}, {"Wa", true}, {"LT", true}, {"HH", false}, {"nn", false}};
  const GlyphAtlas& a = atlas_at(1.0);
  const GlyphAtlas& b = atlas_at(2.0);
  for (uint32_t font = 0; font < 2; font++) {
    const Font& f = fonts()[font];
    EXPECT_TRUE(f.has_kerning) << font;
    std::vector<uint8_t> bytes = file_bytes(resource(kFontSpecs[font].path));
    ASSERT_FALSE(bytes.empty());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " in font " + std::to_string(font));
      // Every case text is two ASCII letters, so each byte is one character.
      char32_t left = static_cast<unsigned char>(c.text[0]), right = static_cast<unsigned char>(c.text[1]);
      ShapedPair shaped = shape_pair(bytes, c.text);
      // Glyph choices are compared first, so the kerning comparison below is between the same two
      // glyphs.
      ASSERT_EQ(shaped.first, glyph_index(f, left));
      ASSERT_EQ(shaped.second, glyph_index(f, right));
      auto pair = kerning_pair(f, shaped.first, shaped.second);
      if (c.kerned) {
        EXPECT_LT(shaped.kerning, 0);
        ASSERT_TRUE(pair);
        EXPECT_EQ(*pair, shaped.kerning);
      } else {
        EXPECT_EQ(shaped.kerning, 0);
        EXPECT_EQ(pair, std::nullopt);
      }
      float px = static_cast<float>(kFontSpecs[font].size);
      EXPECT_FLOAT_EQ(kerning_of(fonts(), a, font, left, right), shaped.kerning * px / f.units_per_em);
      EXPECT_FLOAT_EQ(kerning_of(fonts(), b, font, left, right), shaped.kerning * 2.0f * px / f.units_per_em);
    }
    // The measured width of a kerned pair is shorter than its two advances by that kerning.
    EXPECT_LT(measure_text(fonts(), a, font, "AV"), advance_of(a, font, U'A') + advance_of(a, font, U'V'));
  }
}

TEST(Metrics, KerningTablePairs) {
  // Both test fonts have upem 1000, ascent 800 and descent 200; with a second argument of false
  // the font is built without a kerning table.
  FontResult parsed = parse_font(test::tiny_font(-80));
  ASSERT_TRUE(parsed.font) << parsed.error;
  FontResult plain = parse_font(test::tiny_font(-80, false));
  ASSERT_TRUE(plain.font) << plain.error;
  const Font& kerned = *parsed.font;
  EXPECT_TRUE(kerned.has_kerning);
  EXPECT_FALSE(plain.font->has_kerning);
  uint32_t a = glyph_index(kerned, U'A'), v = glyph_index(kerned, U'V');
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(glyph_index(kerned, U'B'), 0u);
  EXPECT_EQ(kerning_pair(kerned, a, v), std::optional<int16_t>(-80));
  EXPECT_EQ(kerning_pair(kerned, v, a), std::nullopt);

  std::vector<Font> fonts{kerned, kerned};
  GlyphAtlas atlas = layout_atlas(fonts, 1.0);
  // Font 0 is 14 px and font 1 is 12 px: -80 * 14 / 1000 = -1.12 and -80 * 12 / 1000 = -0.96.
  EXPECT_FLOAT_EQ(kerning_of(fonts, atlas, 0, U'A', U'V'), -80.0f * 14 / 1000);
  EXPECT_FLOAT_EQ(kerning_of(fonts, atlas, 1, U'A', U'V'), -80.0f * 12 / 1000);
  EXPECT_EQ(kerning_of(fonts, atlas, 0, U'V', U'A'), 0.0f);
  // 500 units at 14 px gives 7, less 0.2 is 6.8; "AV" is 2 * 6.8 - 1.12 = 12.48, while "VA" has no
  // pair and stays 13.6.
  EXPECT_DOUBLE_EQ(advance_of(atlas, 0, U'A'), 500.0 * 14 / 1000 - 0.2);
  EXPECT_NEAR(measure_text(fonts, atlas, 0, "AV"), 2 * (7.0 - 0.2) - 1.12, 1e-6);
  EXPECT_NEAR(measure_text(fonts, atlas, 0, "VA"), 2 * (7.0 - 0.2), 1e-6);
  EXPECT_EQ(atlas.ascent[0], 800.0f * (14.0f / 1000.0f));
  EXPECT_EQ(atlas.descent[0], 200.0f * (14.0f / 1000.0f));
  // In physical pixels at the build scale, so a scale-2 atlas measures the same logical width.
  GlyphAtlas doubled = layout_atlas(fonts, 2.0);
  // At scale 2 the kerning is -2.24 physical pixels; measure_text divides by the scale, so the
  // logical width matches scale 1.
  EXPECT_FLOAT_EQ(kerning_of(fonts, doubled, 0, U'A', U'V'), -80.0f * 28 / 1000);
  EXPECT_NEAR(measure_text(fonts, doubled, 0, "AV"), measure_text(fonts, atlas, 0, "AV"), 1e-4);
  // Without a table there is no pair.
  std::vector<Font> unkerned{*plain.font, *plain.font};
  EXPECT_EQ(kerning_of(unkerned, atlas, 0, U'A', U'V'), 0.0f);
}

// Glyphs, blurs and the packed side grow with the square of the scale: beyond the largest scale
// the atlas is built at that one (its text drawn magnified), so no scale asks for a huge image.
TEST(GlyphAtlas, BuiltAtMostAtTheLargestScale) {
  // An asked scale above kMaxAtlasScale is built at kMaxAtlasScale, which keeps the side within
  // 8192.
  struct Case {
    double asked, built;
  } cases[] = {{2.0, 2.0}, {kMaxAtlasScale, kMaxAtlasScale}, {kMaxAtlasScale + 0.5, kMaxAtlasScale}};
  for (const Case& c : cases) {
    const GlyphAtlas& a = atlas_at(c.asked);
    EXPECT_EQ(a.scale, c.built) << c.asked;
    EXPECT_LE(a.side, 8192u) << c.asked;  // the side every WebGPU device holds
  }
}
