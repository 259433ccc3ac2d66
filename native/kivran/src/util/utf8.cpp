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

namespace {
// A control character, or one malformed byte, as the escape that shows it: "\x1B", "\u009B".
std::string escaped(std::string_view prefix, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  return out;
}
}  // namespace

std::string excerpt(std::string_view text, size_t limit) {
  std::string out;
  size_t i = 0;
  for (size_t n = 0; n < limit && i < text.size(); ++n) {
    const CodePoint c = decode(text, i);
    if (!c.valid) {
      for (size_t k = i; k < i + c.length; ++k) out += escaped("\\x", uint8_t(text[k]), 2);
    } else if (c.value == '\t') {
      out += "\\t";
    } else if (c.value == '\n') {
      out += "\\n";
    } else if (c.value == '\r') {
      out += "\\r";
    } else if (c.value < 0x20 || c.value == 0x7F) {
      out += escaped("\\x", c.value, 2);
    } else if (c.value >= 0x80 && c.value < 0xA0) {
      out += escaped("\\u", c.value, 4);
    } else {
      out += text.substr(i, c.length);
    }
    i += c.length;
  }
  if (i < text.size()) out += "\u2026";
  return out;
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
