// Slot numbering of the glyph repertoire and a small UTF-8 decoder for the text paths.
#include "ui/repertoire.h"

#include <cstddef>

namespace ui {

namespace {
// Typographic extras after Latin-1, in slot order 191 ... 196: “ ” ’ … — –
constexpr char32_t kExtras[6] = {0x201C, 0x201D, 0x2019, 0x2026, 0x2014, 0x2013};
}  // namespace

bool has_own_slot(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return true;
  if (c >= 0xA0 && c <= 0xFF) return true;
  for (char32_t e : kExtras)
    if (c == e) return true;
  return false;
}

uint32_t slot_of(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<uint32_t>(c - 32);
  if (c >= 0xA0 && c <= 0xFF) return static_cast<uint32_t>(c - 65);
  for (uint32_t i = 0; i < 6; i++)
    if (c == kExtras[i]) return 191 + i;
  return kQuestionSlot;
}

char32_t slot_char(uint32_t slot) {
  if (slot <= 94) return static_cast<char32_t>(slot + 32);
  if (slot <= 190) return static_cast<char32_t>(slot + 65);
  if (slot < kSlotCount) return kExtras[slot - 191];
  return U'?';
}

bool is_blank(char32_t c) { return c == 0x20 || c == 0xA0; }

char32_t next_utf8(const char* text, size_t size, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > size) {
    i++;
    return 0xFFFD;
  }
  if (length == 1) {
    i++;
    return b0;
  }
  char32_t c = b0 & (0x7F >> length);
  for (size_t k = 1; k < length; k++) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      i++;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  i += length;
  if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  return c;
}

std::string utf8_of(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
  if (c < 0x80) return std::string(1, byte(c));
  if (c < 0x800) return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
  if (c < 0x10000) return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
  return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
          byte(0x80 | (c & 0x3F))};
}

}  // namespace ui
