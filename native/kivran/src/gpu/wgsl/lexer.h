// The tokens of a WGSL text for the reflection reader: identifiers by the Unicode identifier
// rule, numbers, punctuation and attributes, with blankspace and comments (which end at any WGSL
// line break) left out. Also the line breaks themselves, which diagnostics count lines by.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

enum class Tok { Ident, Number, Punct, Attr, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // an attribute's name without its '@'
  size_t offset = 0;
};

// A place in the text the reader refuses, with the message and the label under its carets.
struct ParseError {
  size_t offset;
  size_t length;
  std::string message;
  std::string label;
};

// The code point that starts at byte `i` and its length in bytes; length 0 where the bytes are
// no well-formed UTF-8 (an overlong form, a surrogate, beyond U+10FFFF, cut short).
struct CodePoint {
  char32_t value = 0;
  size_t length = 0;
};
CodePoint decode_utf8(std::string_view s, size_t i);

// The tokens of `src`, ending with one Tok::End at its size; throws ParseError on text that is no
// WGSL token (a stray character, malformed UTF-8, an unterminated block comment).
std::vector<Token> tokenize(std::string_view src);

// Bytes of the line break at `i` (LF, VT, FF, CR, CR LF, U+0085, U+2028, U+2029), 0 when none.
size_t line_break_at(std::string_view src, size_t i);

// How many block comments deep a text is after `line` (one line, without its break), read from
// `depth` deep: "/*" opens one and "*/" closes one, so they nest; outside them "//" ends the line.
size_t block_comment_depth(std::string_view line, size_t depth);

}  // namespace gpu
