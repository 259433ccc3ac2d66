// Slot numbering of the glyph repertoire and the character reading of the text paths.
#include "ui/repertoire.h"

#include <cstddef>
#include <string_view>

#include "util/utf8.h"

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
  const utf8::CodePoint c = utf8::decode(std::string_view(text, size), i);
  i += c.length;
  return c.value;
}

}  // namespace ui
