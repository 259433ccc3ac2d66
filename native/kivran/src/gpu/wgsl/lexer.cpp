// The WGSL tokenizer of the reflection reader: blankspace (with its Unicode forms), line and
// nested block comments, identifiers by XID_Start/XID_Continue, numbers and punctuation, in a
// text it first checks is well-formed UTF-8.
#include "gpu/wgsl/lexer.h"

#include <cctype>
#include <cstdint>

#include "gpu/wgsl/xid.h"
#include "util/utf8.h"

namespace gpu {
namespace {

// The WGSL blankspace code points: space, tab through carriage return (which covers VT and FF),
// U+0085, the two direction marks U+200E and U+200F, and U+2028 and U+2029.
bool blankspace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 ||
         c == 0x2029;
}

// The end of the blankspace and comments that start at `i`.
size_t skip_blank(std::string_view src, size_t i) {
  while (i < src.size()) {
    // A line comment stops just before the first break that line_break_at recognises. Each of
    // those breaks is blankspace, so the next pass of the loop skips it.
    if (src.compare(i, 2, "//") == 0) {
      while (i < src.size() && line_break_at(src, i) == 0) ++i;
      continue;
    }
    if (const BlockComments c = block_comments(src, i, 0); c.end > i) {
      if (c.depth != 0) throw ParseError{i, 2, "unterminated block comment", "comment starts here"};
      i = c.end;
      continue;
    }
    // Anything that is neither a comment start nor blankspace ends the skip, so the caller lands
    // on the first byte of a token.
    const utf8::CodePoint cp = utf8::decode(src, i);
    if (!blankspace(cp.value)) return i;
    i += cp.length;
  }
  return i;
}

// The end of the identifier that starts at `i`, or `i` when none starts there.
size_t identifier_end(std::string_view src, size_t i) {
  const utf8::CodePoint first = utf8::decode(src, i);
  // An underscore may also begin an identifier, so a lone "_" becomes an identifier token of
  // length one.
  if (first.value != '_' && !xid_start(first.value)) return i;
  size_t j = i + first.length;
  while (j < src.size()) {
    const utf8::CodePoint cp = utf8::decode(src, j);
    if (!xid_continue(cp.value)) break;
    j += cp.length;
  }
  return j;
}

// Finds only where a numeric token ends, without checking that it is valid. It takes digits, '.',
// the exponent letter, a sign right after that letter, and then any run of suffix letters. "2e-3f"
// is one token, while "3-1" stops after "3".
size_t number_end(std::string_view src, size_t i) {
  size_t j = i;
  // In hex, 'e' and 'f' are digits, so the exponent marker is 'p' or 'P'. A sign belongs to the
  // number only right after that marker, so "0x1e-2" ends before the '-'.
  if (src[j] == '0' && j + 1 < src.size() && (src[j + 1] == 'x' || src[j + 1] == 'X')) {
    j += 2;
    while (j < src.size() && (std::isxdigit((unsigned char)src[j]) || src[j] == '.' || src[j] == 'p' || src[j] == 'P' ||
                              ((src[j] == '+' || src[j] == '-') && (src[j - 1] == 'p' || src[j - 1] == 'P'))))
      ++j;
  } else {
    while (j < src.size() && (std::isdigit((unsigned char)src[j]) || src[j] == '.' || src[j] == 'e' || src[j] == 'E' ||
                              ((src[j] == '+' || src[j] == '-') && (src[j - 1] == 'e' || src[j - 1] == 'E'))))
      ++j;
  }
  while (j < src.size() && (src[j] == 'i' || src[j] == 'u' || src[j] == 'f' || src[j] == 'h')) ++j;
  return j;
}

// The error spans the whole code point at `i`, so a multi-byte character is underlined as a single
// unit.
[[noreturn]] void refuse_character(std::string_view src, size_t i) {
  throw ParseError{i, utf8::decode(src, i).length, "invalid character found", "unexpected character"};
}

}  // namespace

// CR followed by LF counts as one two-byte break, so a CR LF line ending is one line break and not
// two. The multi-byte forms are matched on their UTF-8 byte sequences.
size_t line_break_at(std::string_view src, size_t i) {
  if (i >= src.size()) return 0;
  unsigned char c = src[i];
  if (c == '\r') return src.compare(i, 2, "\r\n") == 0 ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  if (src.compare(i, 2, "\xC2\x85") == 0) return 2;
  if (src.compare(i, 3, "\xE2\x80\xA8") == 0 || src.compare(i, 3, "\xE2\x80\xA9") == 0) return 3;
  return 0;
}

BlockComments block_comments(std::string_view text, size_t i, size_t depth) {
  while (i < text.size()) {
    if (text.compare(i, 2, "/*") == 0) {
      ++depth;
      i += 2;
    } else if (depth == 0) {
      break;
    } else if (text.compare(i, 2, "*/") == 0) {
      i += 2;
      if (--depth == 0) break;
    } else {
      ++i;
    }
  }
  return {i, depth};
}

size_t block_comment_depth(std::string_view line, size_t depth) {
  for (size_t i = 0; i < line.size();) {
    const BlockComments c = block_comments(line, i, depth);
    if (c.end > i) {
      i = c.end;
      depth = c.depth;
    } else if (line.compare(i, 2, "//") == 0) {
      break;
    } else {
      ++i;
    }
  }
  return depth;
}

// The punctuation table holds only multi-character operators, three-character ones first, so ">>="
// is matched whole rather than as ">>" followed by "=".
std::vector<Token> tokenize(std::string_view src) {
  static constexpr std::string_view puncts[] = {">>=", "<<=", "->", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>",
                                                "++",  "--",  "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
  // UTF-8 is checked up front, so every later utf8::decode reads well-formed text.
  if (const size_t bad = utf8::first_malformed(src); bad < src.size())
    throw ParseError{bad, utf8::decode(src, bad).length, "invalid UTF-8", "malformed here"};
  std::vector<Token> out;
  out.reserve(src.size() / 4);
  size_t i = skip_blank(src, 0);
  while (i < src.size()) {
    unsigned char c = src[i];
    Token t;
    t.offset = i;
    if (size_t end = identifier_end(src, i); end > i) {
      t.kind = Tok::Ident;
      t.text = std::string(src.substr(i, end - i));
      i = end;
    } else if (std::isdigit(c) || (c == '.' && i + 1 < src.size() && std::isdigit((unsigned char)src[i + 1]))) {
      size_t end = number_end(src, i);
      t.kind = Tok::Number;
      t.text = std::string(src.substr(i, end - i));
      i = end;
    } else if (c == '@') {
      // Blankspace and comments may stand between '@' and the name. The token's text is the name
      // alone, and its offset is that of the '@'.
      size_t name = skip_blank(src, i + 1);
      size_t end = name < src.size() ? identifier_end(src, name) : name;
      if (end == name) throw ParseError{i, 1, "expected attribute name after '@'", "here"};
      t.kind = Tok::Attr;
      t.text = std::string(src.substr(name, end - name));
      i = end;
    } else {
      t.kind = Tok::Punct;
      for (std::string_view p : puncts)
        if (src.compare(i, p.size(), p) == 0) {
          t.text = p;
          break;
        }
      if (t.text.empty()) {
        static const std::string_view singles = "(){}[]<>;:,.=+-*/%&|^!~?";
        // A byte at or above 0x80 that did not begin an identifier is refused here, as is any
        // ASCII character outside the single-character punctuation set.
        if (c >= 0x80 || singles.find(char(c)) == std::string_view::npos) refuse_character(src, i);
        t.text = std::string(1, char(c));
      }
      i += t.text.size();
    }
    out.push_back(std::move(t));
    i = skip_blank(src, i);
  }
  // The closing Tok::End sits at offset src.size(), so the reader always has a last token to stop
  // on.
  Token end;
  end.kind = Tok::End;
  end.offset = src.size();
  out.push_back(end);
  return out;
}

}  // namespace gpu
