// UTF-8 text: the program's one decoder, strict (no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut short), its encoder and the character counts built on them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// The character that starts at byte `i` (< text.size()). Where the bytes there are malformed it is
// U+FFFD, not valid, and `length` covers the bytes that one U+FFFD replaces: the longest start of
// a well-formed sequence, at least one byte.
struct CodePoint {
  char32_t value = 0;
  size_t length = 0;
  bool valid = false;
};
CodePoint decode(std::string_view text, size_t i);
// What is wrong with the bytes at `i` (< text.size()) where decode finds them malformed, such as
// "byte 0x28 after 0xC3 is no continuation byte"; empty where they are well-formed.
std::string malformation(std::string_view text, size_t i);

// The offset of the first malformed byte, or text.size() when the whole text is well-formed.
size_t first_malformed(std::string_view text);
// Characters of `text`, each U+FFFD that decoding gives counted once.
size_t count(std::string_view text);
// The byte offset `n` characters on from byte `i`, or text.size() when the text ends first.
size_t advance(std::string_view text, size_t i, size_t n);
// `text` whole when it is at most `limit` characters, else its first `limit` and "…", in a form
// safe to print: each control character (C0, DEL, C1) as an escape ("\t", "\n", "\r", "\x1B",
// "\u009B") and each malformed sequence as its bytes ("\xFF"), one character each.
std::string excerpt(std::string_view text, size_t limit);
// A path as a message shows it: whole up to the longest path the system takes, in the safe form of
// `excerpt`.
inline std::string shown_path(std::string_view path) { return excerpt(path, 4096); }

// The bytes of one character (U+FFFD for a surrogate or a value past U+10FFFF).
std::string encode(char32_t c);

}  // namespace utf8
