// The poem: eleven four-line stanzas, one per scene, whose letters reveal in a fixed random order.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/tween.h"

namespace ui {

struct Letter {
  Tween tween;        // appearance 0 ... 1
  double phase = 0;   // fixed place in the reveal order, thousandths in 0 ... 1
  char32_t character = 0;
};

struct Word {
  std::vector<Letter> letters;
  bool glowing = false;  // drawn with a soft halo
};

using Line = std::vector<Word>;
using Stanza = std::array<Line, 4>;

inline constexpr size_t kStanzaCount = 11;
// The verse, in journey order: stanza k (lines 4k ... 4k + 3) belongs to scene k.
extern const std::array<std::string_view, 4 * kStanzaCount> kPoemLines;

// The mulberry32 generator; one instance seeded with 13 draws every letter's phase.
struct Mulberry32 {
  uint32_t state = 0;
  double next();  // 0 <= value < 1
};

// True for uppercase letters by the Unicode definition (A ... Z, accented and other capitals).
bool is_uppercase(char32_t c);
// One word of a line (its index in the line) as letters, drawing one phase per letter.
Word word_letters(std::string_view word, size_t index, Mulberry32& random);
// All eleven stanzas from the built-in table, with one generator seeded with 13.
std::vector<Stanza> poem_lines();

}  // namespace ui
