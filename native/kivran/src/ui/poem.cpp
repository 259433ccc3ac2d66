// The poem's text and how it becomes letters with their reveal phases.
#include "ui/poem.h"

#include <cmath>

#include "ui/repertoire.h"

namespace ui {

// Original verse written for this piece. Capitalised words inside a line glow.
const std::array<std::string_view, 4 * kStanzaCount> kPoemLines = {
    // the cave
    "Na pedra funda dormem fios de Luz",
    "pequenas lanternas que a água acende",
    "cada gota guarda uma Estrela antiga",
    "e o escuro aprende a respirar devagar",
    // the blooms
    "Abrem-se as flores sobre o lago quieto",
    "pétalas de Lua tremem na água parada",
    "a noite conta os brilhos um a um",
    "e cada reflexo é uma Promessa",
    // the maples
    "Caem as folhas do Outono como brasas",
    "o vento leva-as devagar pela sombra",
    "cada folha é uma carta sem palavras",
    "que o chão recebe em Silêncio",
    // the bamboo
    "Entre os bambus a noite é verde e alta",
    "os caules cantam quando passa o Vento",
    "uma flauta sem boca chama o orvalho",
    "e o luar desce em linhas direitas",
    // the spirit
    "Alguém caminha sem pés sobre a bruma",
    "um Espírito feito de poeira clara",
    "não pede nada — só acende o caminho",
    "e deixa atrás de si um rasto de Lume",
    // the kelp
    "Debaixo do mar as algas dançam lentas",
    "longas cabeleiras de um sono Azul",
    "a corrente embala o que não tem nome",
    "e as bolhas sobem como pequenas Luas",
    // the pillars
    "Erguem-se pilares no meio do nada",
    "colunas de pedra que seguram o Céu",
    "o tempo passa entre elas sem ruído",
    "e a sombra de cada uma é um Templo",
    // the field
    "No campo aberto a erva ondula em prata",
    "milhares de hastes sob a mesma Lua",
    "o grilo afina a sua corda antiga…",
    "e a terra inteira parece Respirar",
    // the tunnel
    "Um túnel de folhas fecha-se por cima",
    "ramos entrançados guardam o Segredo",
    "ao fundo há sempre uma claridade",
    "que chama sem pressa quem Caminha",
    // the borders
    "Nas margens florescem rendas de cor",
    "rosas e lírios à beira do Sonho",
    "o caminho estreita-se entre perfumes",
    "e cada passo abre uma Flor nova",
    // the dandelions
    "Sopra o vento e os dentes-de-leão partem",
    "sementes de Luz à procura de casa",
    "vão sem medo por cima da noite inteira",
    "e tudo recomeça onde a Semente pousa",
};

// Each call advances the state by a fixed odd step, wrapping modulo 2^32, and mixes a copy of it.
// The 32-bit result divided by 2^32 lies in 0 ... 1 and never reaches 1. The same seed always
// gives the same sequence.
double Mulberry32::next() {
  state += 0x6D2B79F5u;
  uint32_t t = state;
  // OR-ing with 1 makes the multiplier odd.
  t = (t ^ (t >> 15)) * (t | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}

// Checks the code point against script ranges in order, and the first range that contains it
// decides. Some ranges alternate capital and small by parity, so the test there is even or odd.
bool is_uppercase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return true;
  if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return true;
  // Latin Extended-A: capitals at even code points, with the odd runs of U+0139 ... U+0148 and
  // U+0179 ... U+017E.
  if (c >= 0x100 && c <= 0x137) return c % 2 == 0;
  if (c >= 0x139 && c <= 0x148) return c % 2 == 1;
  if (c >= 0x14A && c <= 0x177) return c % 2 == 0;
  // U+0178 lies between the two odd-capital runs and is a capital on its own.
  if (c == 0x178) return true;
  if (c >= 0x179 && c <= 0x17E) return c % 2 == 1;
  // Greek and Coptic.
  if (c == 0x386 || (c >= 0x388 && c <= 0x38A) || c == 0x38C || c == 0x38E || c == 0x38F) return true;
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return true;
  // Cyrillic.
  if (c >= 0x400 && c <= 0x42F) return true;
  // In these Cyrillic runs capitals sit at even code points, and the small letters follow them at
  // odd ones.
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) return c % 2 == 0;
  // U+04C0 stands alone; from U+04C1 to U+04CD the capitals are at odd points.
  if (c == 0x4C0 || (c >= 0x4C1 && c <= 0x4CD && c % 2 == 1)) return true;
  // Armenian, Georgian.
  if (c >= 0x531 && c <= 0x556) return true;
  if ((c >= 0x10A0 && c <= 0x10C5) || c == 0x10C7 || c == 0x10CD) return true;
  // Latin Extended Additional and Greek Extended capitals.
  if (c >= 0x1E00 && c <= 0x1E95) return c % 2 == 0;
  if (c == 0x1E9E) return true;
  if (c >= 0x1EA0 && c <= 0x1EFF) return c % 2 == 0;
  // Greek Extended is read in rows of 16, where capitals fill the upper half of a row. Example:
  // 0x1F59 has row 5 and low 9, which is odd, so it is true; 0x1F58 is false, and 0x1F1E is false
  // because row 1 stops at D.
  if (c >= 0x1F08 && c <= 0x1F6F) {
    uint32_t low = c & 0xF, row = (c >> 4) & 0xF;
    if (low < 8) return false;
    if (row == 1 || row == 4) return low <= 0xD;
    if (row == 5) return low % 2 == 1;
    return true;
  }
  // Letterlike capitals, fullwidth Latin, Deseret.
  if (c == 0x2102 || c == 0x2107 || (c >= 0x210B && c <= 0x210D) || (c >= 0x2110 && c <= 0x2112) || c == 0x2115 ||
      (c >= 0x2119 && c <= 0x211D) || c == 0x2124 || c == 0x2126 || c == 0x2128 || (c >= 0x212A && c <= 0x212D) ||
      (c >= 0x2130 && c <= 0x2133))
    return true;
  if (c >= 0xFF21 && c <= 0xFF3A) return true;
  if (c >= 0x10400 && c <= 0x10427) return true;
  return false;
}

// The first character decides the glow, except in word 0, so a capital that opens a line never
// glows. Each letter draws one number, so every later phase depends on the letter order. An empty
// word gives no letters, no glow and no draw.
Word word_letters(std::string_view text, size_t index, Mulberry32& random) {
  Word word;
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    char32_t c = next_utf8(text.data(), text.size(), i);
    if (first) word.glowing = index > 0 && is_uppercase(c);
    first = false;
    Letter letter;
    // The phase is rounded to thousandths: 0.123456 becomes 0.123, and 0.9996 rounds up to 1.0.
    letter.phase = std::round(random.next() * 1000.0) / 1000.0;
    letter.character = c;
    word.letters.push_back(letter);
  }
  return word;
}

// One generator serves stanzas, lines and words in order. Any change to the text shifts the phases
// of every letter after it.
std::vector<Stanza> poem_lines() {
  Mulberry32 random{13};
  std::vector<Stanza> stanzas(kStanzaCount);
  for (size_t s = 0; s < kStanzaCount; s++) {
    for (size_t l = 0; l < 4; l++) {
      std::string_view text = kPoemLines[s * 4 + l];
      Line& line = stanzas[s][l];
      size_t index = 0, start = 0;
      // The `<=` test lets the part after the last space become a word. For "a b": the first find
      // gives end 1, so "a" is taken and start becomes 2; the next find gives end 3, so "b" is
      // taken and start becomes 4, ending the loop. Doubled spaces and empty text give empty
      // words.
      while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        // The index also counts empty words.
        line.push_back(word_letters(text.substr(start, end - start), index++, random));
        start = end + 1;
      }
    }
  }
  return stanzas;
}

}  // namespace ui
