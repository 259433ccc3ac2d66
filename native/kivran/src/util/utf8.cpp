// The UTF-8 decoder and encoder, by the table of well-formed byte sequences: the second byte's
// range depends on the first, which is what leaves out overlong forms, surrogates and values past
// U+10FFFF; every other continuation byte is 0x80 ... 0xBF.
#include "util/utf8.h"

#include <cstdint>

namespace utf8 {

CodePoint decode(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return uint8_t(text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return {lead, 1, true};
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  char32_t value = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= text.size() || byte(i + k) < low || byte(i + k) > high) return {0xFFFD, k, false};
    value = (value << 6) | (byte(i + k) & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {value, length, true};
}

size_t first_malformed(std::string_view text) {
  size_t i = 0;
  for (CodePoint c; i < text.size() && (c = decode(text, i)).valid; i += c.length) {}
  return i;
}

size_t count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); i += decode(text, i).length) ++n;
  return n;
}

size_t advance(std::string_view text, size_t i, size_t n) {
  for (; n > 0 && i < text.size(); --n) i += decode(text, i).length;
  return i;
}

std::string excerpt(std::string_view text, size_t limit) {
  const size_t end = advance(text, 0, limit);
  if (end == text.size()) return std::string(text);
  return std::string(text.substr(0, end)) + "\u2026";
}

std::string encode(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
  if (c < 0x80) return std::string(1, byte(c));
  if (c < 0x800) return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
  if (c < 0x10000) return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
  return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
          byte(0x80 | (c & 0x3F))};
}

}  // namespace utf8
