// The start-up font check: every character the overlay draws has an outline, and a font file that
// can't be read says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/ordinary_user.h"
#include "support/support.h"
#include "ui/atlas.h"
#include "ui/fonts.h"
#include "ui/repertoire.h"
#include "util/resource.h"

using namespace ui;

namespace {
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A TrueType file with one glyph emptied: its 'loca' start moved up to the next glyph's, so the
// file still parses and only that glyph has no outline.
std::vector<uint8_t> without_outline(std::vector<uint8_t> bytes, uint32_t glyph) {
  auto u16 = [&](size_t at) { return uint32_t{bytes.at(at)} << 8 | bytes.at(at + 1); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  size_t head = 0, loca = 0;
  for (uint32_t i = 0; i < u16(4); i++) {
    const size_t record = 12 + 16 * size_t{i};
    const std::string tag(bytes.begin() + record, bytes.begin() + record + 4);
    if (tag == "head") head = u32(record + 8);
    if (tag == "loca") loca = u32(record + 8);
  }
  EXPECT_TRUE(head != 0 && loca != 0);
  const size_t width = u16(head + 50) == 1 ? 4 : 2;  // indexToLocFormat: long or short offsets
  for (size_t k = 0; k < width; k++) bytes.at(loca + glyph * width + k) = bytes.at(loca + (glyph + 1) * width + k);
  return bytes;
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
    SCOPED_TRACE(utf8_of(c.c) + " in font " + std::to_string(c.font));
    const std::u32string drawn = drawn_characters(c.font);
    ASSERT_NE(drawn.find(c.c), std::u32string::npos);
    std::vector<uint8_t> bytes = file_bytes(resource(kFontSpecs[c.font].path));
    FontResult parsed = parse_font(bytes);
    ASSERT_TRUE(parsed.font);
    const uint32_t glyph = glyph_index(*parsed.font, c.c);
    ASSERT_NE(glyph, 0u);
    std::vector<uint8_t> emptied = without_outline(bytes, glyph);
    std::filesystem::path path = dir.path / ("emptied-" + std::to_string(c.font) + "-" + std::to_string(c.c) + ".ttf");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(emptied.data()), static_cast<std::streamsize>(emptied.size()));
    const std::string reason = "'" + utf8_of(c.c) + "' doesn't rasterise \\(no outline\\)";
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
