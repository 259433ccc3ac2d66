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

// The tokens of `src`, ending with one Tok::End at its size; throws ParseError on text that is no
// WGSL token (a stray character, an unterminated block comment) and on malformed UTF-8 anywhere,
// comments included.
std::vector<Token> tokenize(std::string_view src);

// Bytes of the line break at `i` (LF, VT, FF, CR, CR LF, U+0085, U+2028, U+2029), 0 when none.
size_t line_break_at(std::string_view src, size_t i);

// Block comments, read from byte `i` of `text` with `depth` of them open: "/*" opens one and "*/"
// closes one, so they nest. Where the last one closes (just after its "*/"), or the text's end
// with the comments still open; `i` itself when none is open and none opens there.
struct BlockComments {
  size_t end;
  size_t depth;
};
BlockComments block_comments(std::string_view text, size_t i, size_t depth);

// How many block comments deep a text is after `line` (one line, without its break), read from
// `depth` deep; outside them "//" ends the line.
size_t block_comment_depth(std::string_view line, size_t depth);

}  // namespace gpu
