// The UTF-8 decoder and encoder, by the table of well-formed byte sequences: the second byte's
// range depends on the first, which is what leaves out overlong forms, surrogates and values past
// U+10FFFF; every other continuation byte is 0x80 ... 0xBF.
#include "util/utf8.h"

#include <cstdint>

namespace utf8 {

namespace {

// The sequence a lead byte starts: its length in bytes (0 for a byte that starts none) and the
// range of its second byte.
struct Lead {
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;
};

Lead lead_of(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2};
  if (b >= 0xE0 && b <= 0xEF) return {3, uint8_t(b == 0xE0 ? 0xA0 : 0x80), uint8_t(b == 0xED ? 0x9F : 0xBF)};
  if (b >= 0xF0 && b <= 0xF4) return {4, uint8_t(b == 0xF0 ? 0x90 : 0x80), uint8_t(b == 0xF4 ? 0x8F : 0xBF)};
  return {};
}

// A value in `digits` upper-case hex digits after `prefix`: "0x28", "\x1B", "\u009B".
std::string hex(std::string_view prefix, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  return out;
}
std::string hex(uint8_t b) { return hex("0x", b, 2); }

}  // namespace

CodePoint decode(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return uint8_t(text[k]); };
  const uint8_t first = byte(i);
  if (first < 0x80) return {first, 1, true};
  Lead lead = lead_of(first);
  if (lead.length == 0) return {0xFFFD, 1, false};
  char32_t value = first & (0x7F >> lead.length);
  for (size_t k = 1; k < lead.length; ++k) {
    if (i + k >= text.size() || byte(i + k) < lead.low || byte(i + k) > lead.high) return {0xFFFD, k, false};
    value = (value << 6) | (byte(i + k) & 0x3F);
    lead.low = 0x80;
    lead.high = 0xBF;
  }
  return {value, lead.length, true};
}

std::string malformation(std::string_view text, size_t i) {
  const CodePoint c = decode(text, i);
  if (c.valid) return {};
  const uint8_t first = uint8_t(text[i]);
  const Lead lead = lead_of(first);
  std::string out;
  if (lead.length == 0) {
    out.append("byte ").append(hex(first));
    return out.append(first >= 0x80 && first <= 0xBF ? " continues no character" : " is never in UTF-8");
  }
  // The bytes that start a well-formed sequence, then the one that ends it.
  std::string start = hex(first);
  for (size_t k = 1; k < c.length; ++k) start.append(" ").append(hex(uint8_t(text[i + k])));
  const size_t at = i + c.length;
  if (at >= text.size()) {
    out.append("the text ends inside the ").append(std::to_string(lead.length)).append("-byte character that ");
    return out.append(start).append(" starts");
  }
  const uint8_t next = uint8_t(text[at]);
  if (next < 0x80 || next > 0xBF)
    return out.append("byte ").append(hex(next)).append(" after ").append(start).append(" is no continuation byte");
  // A continuation byte outside the second byte's range for this lead.
  out.append(start).append(" ").append(hex(next));
  if (first == 0xED) return out.append(" would encode a surrogate");
  if (first == 0xF4) return out.append(" would encode a value past U+10FFFF");
  return out.append(" would be an overlong form");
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
  std::string out;
  size_t i = 0;
  for (size_t n = 0; n < limit && i < text.size(); ++n) {
    const CodePoint c = decode(text, i);
    if (!c.valid) {
      for (size_t k = i; k < i + c.length; ++k) out += hex("\\x", uint8_t(text[k]), 2);
    } else if (c.value == '\t') {
      out += "\\t";
    } else if (c.value == '\n') {
      out += "\\n";
    } else if (c.value == '\r') {
      out += "\\r";
    } else if (c.value < 0x20 || c.value == 0x7F) {
      out += hex("\\x", c.value, 2);
    } else if (c.value >= 0x80 && c.value < 0xA0) {
      out += hex("\\u", c.value, 4);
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
