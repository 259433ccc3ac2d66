// Timing curves, the reveal-phase generator and the poem table.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/poem.h"
#include "ui/repertoire.h"
#include "ui/tween.h"

using namespace ui;

// With duration left unset, the value holds `from` until start + delay = 1.5 and is `to` from that
// instant on, including exactly at 1.5.
TEST(Tween, ZeroDurationIsAStep) {
  Tween t;
  t.from = 2;
  t.to = 5;
  t.start = 1;
  t.delay = 0.5;
  EXPECT_EQ(t.value_at(1.4999), 2);
  EXPECT_EQ(t.value_at(1.5), 5);
  EXPECT_EQ(t.value_at(100), 5);
}

TEST(Tween, CurvesAndEnds) {
  Tween t;
  t.duration = 2;
  t.from = 0;
  t.to = 1;
  t.start = 10;
  t.delay = 1;
  EXPECT_NEAR(t.value_at(12), 0.8024, 1e-4);  // ease at its midpoint
  // Before start + delay = 11 the value is exactly `from`, even inside the delay window at 10.5;
  // at 13 = 11 + duration it is exactly `to`.
  EXPECT_EQ(t.value_at(11), 0.0);
  EXPECT_EQ(t.value_at(10.5), 0.0);
  EXPECT_EQ(t.value_at(13), 1.0);
  // Changing the curve keeps the timing; the ends still land exactly even when `to` is below
  // `from`.
  t.set_curve(kLetterIn);
  t.from = 3;
  t.to = -1;
  EXPECT_EQ(t.value_at(11), 3.0);
  EXPECT_EQ(t.value_at(13), -1.0);
  // Monotonic curves stay between the ends and rise with time.
  for (const Curve& c : {kEase, kLetterIn, kUnderline, kBar}) {
    // Starting at -1 lets the first sample pass the rise check; the small tolerances absorb
    // rounding.
    double last = -1;
    for (int i = 0; i <= 100; i++) {
      double y = curve_at(c, i / 100.0);
      EXPECT_GE(y, last - 1e-12);
      EXPECT_GE(y, -1e-9);
      EXPECT_LE(y, 1 + 1e-9);
      last = y;
    }
  }
  EXPECT_NEAR(curve_at(kBar, 0.5), 0.5, 1e-9);  // the symmetric curve crosses its centre
}

TEST(Mulberry32, SeedThirteen) {
  Mulberry32 r{13};
  EXPECT_DOUBLE_EQ(r.next(), 0.5663226493634284);
  EXPECT_DOUBLE_EQ(r.next(), 0.36011716164648533);
  EXPECT_DOUBLE_EQ(r.next(), 0.0705908453091979);
}

TEST(Poem, TableRules) {
  for (std::string_view line : kPoemLines) {
    ASSERT_FALSE(line.empty());
    EXPECT_NE(line.front(), ' ') << line;
    EXPECT_NE(line.back(), ' ') << line;
    EXPECT_EQ(line.find("  "), std::string_view::npos) << line;
    // next_utf8 advances i past one encoded character, so count holds characters, not bytes, when
    // the loop ends.
    size_t i = 0, count = 0;
    while (i < line.size()) {
      char32_t c = next_utf8(line.data(), line.size(), i);
      EXPECT_TRUE(has_own_slot(c)) << line;
      count++;
    }
    EXPECT_LE(count, 43u) << line;
  }
}

TEST(Poem, LettersPhasesAndGlow) {
  std::vector<Stanza> poem = poem_lines();
  ASSERT_EQ(poem.size(), 11u);
  size_t letters = 0, glowing = 0;
  for (const Stanza& stanza : poem)
    for (const Line& line : stanza) {
      ASSERT_FALSE(line.empty());
      // A line's first word never glows, matching the index-0 case in GlowingRule.
      EXPECT_FALSE(line[0].glowing);
      for (const Word& w : line) {
        glowing += w.glowing;
        for (const Letter& l : w.letters) {
          letters++;
          EXPECT_GE(l.phase, 0.0);
          EXPECT_LE(l.phase, 1.0);
          // Phases are rounded to thousandths, so phase × 1000 must be a whole number.
          EXPECT_DOUBLE_EQ(l.phase * 1000, std::round(l.phase * 1000));
          EXPECT_EQ(l.tween.value_at(0), 0.0);
          EXPECT_EQ(l.tween.value_at(100), 0.0);
        }
      }
    }
  EXPECT_GT(glowing, 10u);
  // One draw per letter, in table order: the first letter takes the first draw, and a generator
  // that has drawn every letter gives the value after the last one.
  Mulberry32 r{13};
  EXPECT_EQ(poem[0][0][0].letters[0].phase, std::round(r.next() * 1000) / 1000);
  EXPECT_EQ(poem[0][0][0].letters[0].character, U'N');
  EXPECT_EQ(poem[0][0][6].letters[0].character, U'L');
  EXPECT_TRUE(poem[0][0][6].glowing);  // "Luz" inside the line
  for (size_t i = 1; i < letters; i++) r.next();
  Mulberry32 again{13};
  std::vector<Letter> flat;
  // A second call to poem_lines matches a fresh seed-13 sequence, so each call starts its draws
  // over.
  for (const Stanza& stanza : poem_lines())
    for (const Line& line : stanza)
      for (const Word& w : line)
        for (const Letter& l : w.letters) {
          EXPECT_EQ(l.phase, std::round(again.next() * 1000) / 1000);
          flat.push_back(l);
        }
  EXPECT_EQ(flat.size(), letters);
  EXPECT_EQ(again.state, r.state);
}

TEST(Poem, GlowingRule) {
  struct Case {
    const char* word;
    size_t index;
    bool glowing;
    size_t letters;
  } cases[] = {
      {"Luz", 0, false, 3},       {"Luz", 2, true, 3},         {"luz", 2, false, 3},
      {"\xC3\x81" "gua", 1, true, 4},  // Á
      {"\xC3\xA1" "gua", 1, false, 4}, {"", 3, false, 0},           {"\xE2\x80\x94", 1, false, 1},
      {"\xC5\xBD" "ar", 1, true, 3},   // Ž (beyond Latin-1)
      {"\xC3\x9F", 1, false, 1},     // ß is lowercase
      {"9lua", 1, false, 4},
  };
  // A word glows only past index 0 and with an uppercase first character, including Ž beyond
  // Latin-1; the letter count is in characters.
  for (const Case& c : cases) {
    // A fresh generator per case keeps one case's draws from shifting the next.
    Mulberry32 r{1};
    Word w = word_letters(c.word, c.index, r);
    EXPECT_EQ(w.glowing, c.glowing) << c.word << " at " << c.index;
    EXPECT_EQ(w.letters.size(), c.letters) << c.word;
  }
}
