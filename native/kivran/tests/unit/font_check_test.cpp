// The start-up font check: every character the overlay draws has an outline, and a font file that
// can't be read says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/ordinary_user.h"
#include "support/support.h"
#include "ui/atlas.h"
#include "ui/fonts.h"
#include "ui/repertoire.h"
#include "util/resource.h"
#include "util/utf8.h"

using namespace ui;

namespace {
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t u16_at(const std::vector<uint8_t>& bytes, size_t at) { return uint32_t{bytes.at(at)} << 8 | bytes.at(at + 1); }
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
  return u16_at(bytes, at) << 16 | u16_at(bytes, at + 2);
}
void set_u32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t k = 0; k < 4; k++) bytes.at(at + k) = static_cast<uint8_t>(value >> (24 - 8 * k));
}

// Where the table directory's record of `tag` starts (its offset at + 8, its length at + 12).
size_t record_of(const std::vector<uint8_t>& bytes, const std::string& tag) {
  for (uint32_t i = 0; i < u16_at(bytes, 4); i++) {
    const size_t record = 12 + 16 * size_t{i};
    if (std::string(bytes.begin() + record, bytes.begin() + record + 4) == tag) return record;
  }
  ADD_FAILURE() << "no table '" << tag << "'";
  return 0;
}

// A TrueType file with one glyph emptied: its 'loca' start moved up to the next glyph's, so the
// file still parses and only that glyph has no outline.
std::vector<uint8_t> without_outline(std::vector<uint8_t> bytes, uint32_t glyph) {
  const size_t head = u32_at(bytes, record_of(bytes, "head") + 8), loca = u32_at(bytes, record_of(bytes, "loca") + 8);
  const size_t width = u16_at(bytes, head + 50) == 1 ? 4 : 2;  // indexToLocFormat: long or short offsets
  for (size_t k = 0; k < width; k++) bytes.at(loca + glyph * width + k) = bytes.at(loca + (glyph + 1) * width + k);
  return bytes;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

// A glyph emptied in either font ends the start-up when the overlay draws its character: a poem
// letter, punctuation of the verse, a character of the link texts.
TEST(FontFiles, EveryDrawnCharacterNeedsAnOutline) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this scratch folder
  struct Case {
    uint32_t font;
    char32_t c;
  } cases[] = {{1, U'á'}, {1, U'ç'}, {1, U'ã'}, {1, U'—'}, {1, U'…'}, {1, U'L'}, {0, U'@'}, {0, U','}};
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8::encode(c.c) + " in font " + std::to_string(c.font));
    const std::u32string drawn = drawn_characters(c.font);
    ASSERT_NE(drawn.find(c.c), std::u32string::npos);
    std::vector<uint8_t> bytes = file_bytes(resource(kFontSpecs[c.font].path));
    FontResult parsed = parse_font(bytes);
    ASSERT_TRUE(parsed.font);
    const uint32_t glyph = glyph_index(*parsed.font, c.c);
    ASSERT_NE(glyph, 0u);
    std::vector<uint8_t> emptied = without_outline(bytes, glyph);
    std::filesystem::path path = dir.path / ("emptied-" + std::to_string(c.font) + "-" + std::to_string(c.c) + ".ttf");
    write_file(path, emptied);
    const std::string reason = "'" + utf8::encode(c.c) + "' doesn't rasterise \\(no outline\\)";
    EXPECT_EXIT(load_font(path, drawn), testing::ExitedWithCode(1),
                "^Couldn't read font '" + path.string() + "': " + reason + "\n");
  }
  // Blanks draw nothing by right; the shipped fonts draw everything else.
  for (uint32_t font = 0; font < kFontSpecs.size(); font++) {
    const std::u32string drawn = drawn_characters(font);
    EXPECT_EQ(drawn.find(U' '), std::u32string::npos);
    EXPECT_EQ(drawn.find(char32_t{0xA0}), std::u32string::npos);
    EXPECT_GT(load_font(resource(kFontSpecs[font].path), drawn).units_per_em, 0.0);
  }
}

// A font that is there but can't be read is no missing font: the message gives the reason.
TEST(FontFiles, UnreadableFontSaysWhy) {
  GTEST_FLAG_SET(death_test_style, "fast");
  test::TempDir dir;
  std::filesystem::path locked = dir.path / "Newsreader-Regular.ttf";
  std::filesystem::copy_file(resource(kFontSpecs[1].path), locked);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  EXPECT_EXIT(
      {
        if (!test::become_ordinary_user()) std::_Exit(2);  // root reads anything
        load_font(locked, drawn_characters(1));
      },
      testing::ExitedWithCode(1), "^Couldn't read font '" + locked.string() + "': permission denied\n$");
}

// A file cut short is no font, whether the rasteriser would refuse it or drop the tables it can't
// reach and draw without them (Inter cut to 300000 bytes loses its kerning and its variations);
// nor is one whose table directory points past the file's end. Offsets plus lengths count in
// 64 bits. The whole files, whose last table ends exactly at the end, load.
TEST(FontFiles, EveryTableLiesWithinTheFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using Bytes = std::vector<uint8_t>;
  const std::string past_end = "table '....' runs past the end of the file";
  const std::string directory = "the table directory runs past the end of the file";
  auto keep = [](double share) { return [share](Bytes& b) { b.resize(static_cast<size_t>(b.size() * share)); }; };
  struct Case {
    uint32_t font;
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string reason;  // a regular expression
  } cases[] = {
      {0, "cut to 300000 bytes", [](Bytes& b) { b.resize(300000); }, past_end},
      {0, "its last byte cut", [](Bytes& b) { b.pop_back(); }, past_end},
      {0, "a length that wraps around in 32 bits",
       [](Bytes& b) {
         const size_t gpos = record_of(b, "GPOS");
         set_u32(b, gpos + 12, uint32_t(0x1'0000'0000 - u32_at(b, gpos + 8) + 16));
       },
       "table 'GPOS' runs past the end of the file"},
      {0, "an offset past the end",
       [](Bytes& b) {
         const size_t gdef = record_of(b, "GDEF");
         set_u32(b, gdef + 8, 0xFFFFFFFF), set_u32(b, gdef + 12, 1);
       },
       "table 'GDEF' runs past the end of the file"},
      {0, "cut inside the table directory", [](Bytes& b) { b.resize(12 + 16 * 2); }, directory},
      {0, "cut inside the file header", [](Bytes& b) { b.resize(8); }, directory},
      {0, "a table count the file can't hold", [](Bytes& b) { b[4] = b[5] = 0xFF; }, directory},
      {0, "a fifth kept", keep(0.2), ".+"},
      {0, "a twentieth kept", keep(0.05), ".+"},
      {1, "half kept", keep(0.5), ".+"},
      {1, "a fiftieth kept", keep(0.02), ".+"},
  };
  test::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " of font " + std::to_string(c.font));
    Bytes bytes = file_bytes(resource(kFontSpecs[c.font].path));
    c.damage(bytes);
    const std::filesystem::path path = dir.path / ("damaged-" + std::to_string(n++) + ".ttf");
    write_file(path, bytes);
    EXPECT_EXIT(load_font(path), testing::ExitedWithCode(1),
                "^Couldn't read font '" + path.string() + "': " + c.reason + "\n$");
  }
  for (const FontSpec& row : kFontSpecs) EXPECT_GT(load_font(resource(row.path)).units_per_em, 0.0);
}
