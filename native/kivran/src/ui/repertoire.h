// The fixed character repertoire of the glyph atlas: 197 slots shared by both fonts.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ui {

inline constexpr uint32_t kSlotCount = 197;
inline constexpr uint32_t kQuestionSlot = 31;  // where every character without a slot goes

// True for U+0020 ... U+007E, U+00A0 ... U+00FF and the six typographic extras.
bool has_own_slot(char32_t c);
// The slot of a character; "?" (31) for anything outside the repertoire.
uint32_t slot_of(char32_t c);
// The character a slot holds.
char32_t slot_char(uint32_t slot);

// True for the repertoire's blanks (U+0020, U+00A0): the characters that draw nothing.
bool is_blank(char32_t c);

// Decodes one character of UTF-8 at `text[i]`, advancing `i`; malformed bytes give one U+FFFD
// for each longest start of a well-formed sequence (utf8::decode).
char32_t next_utf8(const char* text, size_t size, size_t& i);

}  // namespace ui
