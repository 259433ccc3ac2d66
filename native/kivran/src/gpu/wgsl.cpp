// The WGSL reader: a tokenizer, a parser of the module's declarations (function bodies are
// scanned, not parsed), the memory layout of structs, and the use of global variables per
// entry point through the call graph.
#include "gpu/wgsl.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

namespace gpu {
namespace {

// Token kinds: Attr carries only the name written after '@', and End is the sentinel that closes
// every token list.
enum class Tok { Ident, Number, Punct, Attr, End };

// The offset is the byte position in the source where the token starts; diagnostics and error
// spans are built from it.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  size_t offset = 0;
};

// Thrown by value from the tokenizer and the reader, and caught only in reflect_wgsl. Offset and
// length mark the bytes to underline, message is the headline text, and label is the note printed
// beside the carets.
struct ParseError {
  size_t offset;
  size_t length;
  std::string message;
  std::string label;
};

// Bytes at or above 0x80 count as identifier characters, so UTF-8 names pass through whole without
// being decoded.
bool ident_start(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool ident_char(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Splits the source into identifiers, numbers, punctuation and attribute names, skipping
// whitespace and comments. The result always ends with an End token at offset src.size(). It
// throws ParseError on an unterminated block comment, on '@' without a name, and on any character
// outside the punctuation set.
std::vector<Token> tokenize(std::string_view src) {
  // The first matching entry wins, so longer operators must come before their prefixes: with ">>"
  // ahead of ">>=", the text ">>=" would become ">>" followed by "=".
  static const char* puncts[] = {">>=", "<<=", "->", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>", "++",
                                 "--",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^="};
  std::vector<Token> out;
  size_t i = 0;
  while (i < src.size()) {
    unsigned char c = src[i];
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      while (i < src.size() && src[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      size_t start = i;
      int depth = 0;
      while (i < src.size()) {
        if (src.compare(i, 2, "/*") == 0) {
          ++depth;
          i += 2;
        } else if (src.compare(i, 2, "*/") == 0) {
          --depth;
          i += 2;
          if (depth == 0) break;
        } else {
          ++i;
        }
      }
      // Depth can only be nonzero here when the source ran out before the comment closed.
      if (depth != 0) throw ParseError{start, 2, "unterminated block comment", "comment starts here"};
      continue;
    }
    Token t;
    t.offset = i;
    if (ident_start(c)) {
      size_t j = i;
      while (j < src.size() && ident_char(src[j])) ++j;
      t.kind = Tok::Ident;
      t.text = std::string(src.substr(i, j - i));
      i = j;
    } else if (std::isdigit(c) || (c == '.' && i + 1 < src.size() && std::isdigit((unsigned char)src[i + 1]))) {
      size_t j = i;
      // Hex form: a sign is accepted only directly after a 'p' exponent, so "0x1p-3" is a single
      // token.
      if (c == '0' && j + 1 < src.size() && (src[j + 1] == 'x' || src[j + 1] == 'X')) {
        j += 2;
        while (j < src.size() && (std::isxdigit((unsigned char)src[j]) || src[j] == '.' || src[j] == 'p' ||
                                  src[j] == 'P' || ((src[j] == '+' || src[j] == '-') && (src[j - 1] == 'p' || src[j - 1] == 'P'))))
          ++j;
      } else {
        // A sign is taken only right after 'e' or 'E', so "1e-3" is one token while "1-3" is
        // three.
        while (j < src.size() && (std::isdigit((unsigned char)src[j]) || src[j] == '.' || src[j] == 'e' || src[j] == 'E' ||
                                  ((src[j] == '+' || src[j] == '-') && (src[j - 1] == 'e' || src[j - 1] == 'E'))))
          ++j;
      }
      while (j < src.size() && (src[j] == 'i' || src[j] == 'u' || src[j] == 'f' || src[j] == 'h')) ++j;
      t.kind = Tok::Number;
      t.text = std::string(src.substr(i, j - i));
      i = j;
    } else if (c == '@') {
      // Whitespace may sit between '@' and the name. The token's text is the name alone, but its
      // offset points at the '@'.
      size_t j = i + 1;
      while (j < src.size() && std::isspace((unsigned char)src[j])) ++j;
      if (j >= src.size() || !ident_start(src[j])) throw ParseError{i, 1, "expected attribute name after '@'", "here"};
      size_t k = j;
      while (k < src.size() && ident_char(src[k])) ++k;
      t.kind = Tok::Attr;
      t.text = std::string(src.substr(j, k - j));
      i = k;
    } else {
      t.kind = Tok::Punct;
      bool matched = false;
      for (const char* p : puncts) {
        size_t n = std::char_traits<char>::length(p);
        if (src.compare(i, n, p) == 0) {
          t.text = p;
          i += n;
          matched = true;
          break;
        }
      }
      // Only single-character punctuation from this set is allowed; anything else stops tokenizing
      // with an error at that byte.
      if (!matched) {
        static const std::string_view singles = "(){}[]<>;:,.=+-*/%&|^!~?";
        if (singles.find(char(c)) == std::string_view::npos)
          throw ParseError{i, 1, std::string("invalid character found"), "unexpected character"};
        t.text = std::string(1, char(c));
        ++i;
      }
    }
    out.push_back(std::move(t));
  }
  // The End sentinel lets peek and next clamp to it instead of reading past the end of the vector.
  Token end;
  end.kind = Tok::End;
  end.offset = src.size();
  out.push_back(end);
  return out;
}

// A parsed type as written. has_count is set whenever a template argument was read as an
// expression; for arrays that expression is the element count.
struct TypeRef {
  std::string name;
  size_t offset = 0;                     // where the type is written
  std::vector<TypeRef> args;             // template arguments that are types
  std::vector<Token> value_tokens;       // a template argument that is an expression (array count)
  bool has_count = false;
};

// Explicit align and size come from @align and @size and replace the computed layout values in
// struct_layout.
struct Member {
  std::string name;
  TypeRef type;
  std::optional<uint32_t> align;
  std::optional<uint32_t> size;
};

// stage stays empty for functions that are not entry points. The parameter names become the
// outermost local scope when the body is scanned.
struct Function {
  std::string name;
  std::string stage;
  std::vector<std::string> params;
  size_t body_begin = 0;  // token index after '{'
  size_t body_end = 0;    // token index of the matching '}'
};

// group and binding are set only when the matching attribute has exactly one argument that
// evaluates to a non-negative constant.
struct GlobalVar {
  std::string name;
  std::optional<uint32_t> group;
  std::optional<uint32_t> binding;
};

struct Layout {
  uint32_t align = 1;
  uint32_t size = 0;
};

// Rounds n up to a multiple of k, with k == 0 leaving n unchanged. Examples: round_up(16, 20) = 32
// and round_up(4, 8) = 8.
uint32_t round_up(uint32_t k, uint32_t n) { return k == 0 ? n : (n + k - 1) / k * k; }

// How deep types, aliases and constant expressions may nest; deeper text is refused with a
// diagnostic rather than read with unbounded recursion.
constexpr int kMaxNesting = 64;

// A single-pass reader: run() parses every global declaration into the tables below, then
// reflect() reads those tables to compute struct layouts, resources and per-entry-point use. Array
// counts and nested struct layouts are resolved only in reflect, after the whole module has been
// read.
class Reader {
 public:
  // Tokenizing happens in the constructor, so a lexical error is thrown before run() starts;
  // reflect_wgsl builds the reader inside its try block for that reason.
  explicit Reader(std::string_view src) : src_(src), toks_(tokenize(src)) {}

  WgslReflection run() {
    while (peek().kind != Tok::End) global_decl();
    return reflect();
  }

 private:
  std::string_view src_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  // Kept in declaration order. Lookup by name is a linear search in which the first match wins.
  std::vector<std::pair<std::string, std::vector<Member>>> structs_;
  std::map<std::string, TypeRef> aliases_;
  // Holds each constant's initializer tokens, evaluated only when referenced. A later declaration
  // with the same name replaces the earlier one.
  std::map<std::string, std::vector<Token>> consts_;
  std::vector<GlobalVar> globals_;
  std::vector<Function> functions_;
  std::vector<std::pair<std::string, int>> type_order_;  // declared types in order: (name, struct index or -1)

  // Clamps to the final End token, which always exists, so looking ahead never indexes past the
  // vector.
  const Token& peek(size_t ahead = 0) const { return toks_[std::min(pos_ + ahead, toks_.size() - 1)]; }
  // Never moves past End, so repeated calls at the end keep returning the End token.
  const Token& next() {
    const Token& t = toks_[pos_];
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
  // Matches by text for identifiers, punctuation and attributes; Number and End tokens never
  // match.
  bool is(std::string_view text) const { return peek().kind != Tok::End && peek().text == text && peek().kind != Tok::Number; }
  bool accept(std::string_view text) {
    if (!is(text)) return false;
    next();
    return true;
  }

  static std::string describe(const Token& t) {
    if (t.kind == Tok::End) return "end of file";
    if (t.kind == Tok::Attr) return "'@" + t.text + "'";
    return "'" + t.text + "'";
  }

  // The span includes the '@' for attributes and is 1 at End, so a caret is still drawn at the end
  // of the file.
  [[noreturn]] void fail_expected(std::string_view what) {
    const Token& t = peek();
    size_t len = t.kind == Tok::End ? 1 : (t.kind == Tok::Attr ? t.text.size() + 1 : t.text.size());
    throw ParseError{t.offset, len, "expected " + std::string(what) + ", found " + describe(t),
                     "expected " + std::string(what)};
  }

  void expect(std::string_view text) {
    if (is(text)) {
      next();
      return;
    }
    // A '>>' closing two template lists at once.
    if (text == ">" && peek().kind == Tok::Punct && (peek().text == ">>" || peek().text == ">=" || peek().text == ">>=")) {
      // The token is edited in place and pos_ is not advanced. In "array<vec4<f32>>", the inner
      // expect(">") turns ">>" into ">" one byte later, and the outer expect(">") then consumes
      // that.
      Token& t = toks_[pos_];
      t.text = t.text.substr(1);
      t.offset += 1;
      return;
    }
    fail_expected("'" + std::string(text) + "'");
  }

  std::string ident(std::string_view what = "identifier") {
    if (peek().kind != Tok::Ident) fail_expected(what);
    return next().text;
  }

  // Skips a balanced bracket group starting at the current opening token.
  void skip_group() {
    const Token& open = peek();
    // Precondition: the current token is an opening bracket. Any token other than "(" or "[" is
    // treated as "{".
    std::string closing = open.text == "(" ? ")" : open.text == "[" ? "]" : "}";
    std::vector<std::string> stack{closing};
    size_t start = open.offset;
    next();
    // Keeps a stack of expected closers. A mismatched closer throws at itself, End throws at the
    // opener, and on success pos_ rests just after the matching closer.
    while (!stack.empty()) {
      const Token& t = peek();
      if (t.kind == Tok::End) throw ParseError{start, 1, "unbalanced '" + open.text + "'", "opened here and never closed"};
      if (t.kind == Tok::Punct) {
        if (t.text == "(") stack.push_back(")");
        else if (t.text == "[") stack.push_back("]");
        else if (t.text == "{") stack.push_back("}");
        else if (t.text == ")" || t.text == "]" || t.text == "}") {
          if (t.text != stack.back())
            throw ParseError{t.offset, 1, "expected '" + stack.back() + "', found '" + t.text + "'", "unexpected closing bracket"};
          stack.pop_back();
        }
      }
      next();
    }
  }

  // Collects an expression up to (not including) one of the stop tokens at bracket depth 0.
  std::vector<Token> expression(std::initializer_list<std::string_view> stops) {
    std::vector<Token> out;
    size_t start = pos_;
    while (true) {
      const Token& t = peek();
      if (t.kind == Tok::End) fail_expected("';'");
      if (t.kind == Tok::Punct) {
        for (auto s : stops)
          if (t.text == s) {
            if (pos_ == start) fail_expected("expression");
            return out;
          }
        if (t.text == "(" || t.text == "[" || t.text == "{") {
          size_t from = pos_;
          skip_group();
          out.insert(out.end(), toks_.begin() + from, toks_.begin() + pos_);
          continue;
        }
        if (t.text == ")" || t.text == "]" || t.text == "}")
          throw ParseError{t.offset, 1, "unexpected '" + t.text + "'", "no matching opening bracket"};
      }
      out.push_back(next());
    }
  }

  struct Attribute {
    std::string name;
    std::vector<std::vector<Token>> args;
    size_t offset;
  };

  // Reads consecutive @name or @name(args) forms. Each argument is kept as raw tokens, and a
  // trailing comma before ')' is allowed.
  std::vector<Attribute> attributes() {
    std::vector<Attribute> out;
    while (peek().kind == Tok::Attr) {
      Attribute a;
      a.offset = peek().offset;
      a.name = next().text;
      if (is("(")) {
        next();
        while (!is(")")) {
          a.args.push_back(expression({",", ")"}));
          if (!accept(",")) break;
        }
        expect(")");
      }
      out.push_back(std::move(a));
    }
    return out;
  }

  // --- constant integer expressions (array counts, group and binding numbers) ---------------------

  std::optional<int64_t> eval(const std::vector<Token>& tokens, int depth = 0) const {
    size_t i = 0;
    std::optional<int64_t> v = eval_sum(tokens, i, depth);
    if (!v || i != tokens.size()) return std::nullopt;
    return v;
  }
  std::optional<int64_t> eval_sum(const std::vector<Token>& t, size_t& i, int depth) const {
    auto v = eval_product(t, i, depth);
    while (v && i < t.size() && t[i].kind == Tok::Punct && (t[i].text == "+" || t[i].text == "-")) {
      bool plus = t[i++].text == "+";
      auto r = eval_product(t, i, depth);
      if (!r) return std::nullopt;
      v = plus ? *v + *r : *v - *r;
    }
    return v;
  }
  std::optional<int64_t> eval_product(const std::vector<Token>& t, size_t& i, int depth) const {
    auto v = eval_atom(t, i, depth);
    while (v && i < t.size() && t[i].kind == Tok::Punct && (t[i].text == "*" || t[i].text == "/" || t[i].text == "%")) {
      std::string op = t[i++].text;
      auto r = eval_atom(t, i, depth);
      // Division or modulo by zero yields nullopt instead of being computed.
      if (!r || (op != "*" && *r == 0)) return std::nullopt;
      v = op == "*" ? *v * *r : op == "/" ? *v / *r : *v % *r;
    }
    return v;
  }
  std::optional<int64_t> eval_atom(const std::vector<Token>& t, size_t& i, int depth) const {
    // depth grows through parentheses, unary minus and constant references. A self-referencing
    // constant such as "const a = a;" therefore ends in nullopt once kMaxNesting is passed.
    if (i >= t.size() || depth > kMaxNesting) return std::nullopt;
    const Token& k = t[i];
    if (k.kind == Tok::Punct && k.text == "(") {
      ++i;
      auto v = eval_sum(t, i, depth + 1);
      if (!v || i >= t.size() || t[i].text != ")") return std::nullopt;
      ++i;
      return v;
    }
    if (k.kind == Tok::Punct && k.text == "-") {
      ++i;
      auto v = eval_atom(t, i, depth + 1);
      return v ? std::optional<int64_t>(-*v) : std::nullopt;
    }
    if (k.kind == Tok::Number) {
      ++i;
      std::string s = k.text;
      while (!s.empty() && (s.back() == 'i' || s.back() == 'u')) s.pop_back();
      // Hex literals are exempt because their digits may include 'e' and 'f', as in "0xfe".
      if (s.find_first_of(".eEpPfh") != std::string::npos && s.rfind("0x", 0) != 0) return std::nullopt;
      char* end = nullptr;
      // Base 0 lets strtoll read the "0x" prefix, so "0x10" gives 16. Any leftover character, as
      // in "0x1p3", fails the end check.
      long long v = std::strtoll(s.c_str(), &end, 0);
      if (!end || *end) return std::nullopt;
      return v;
    }
    if (k.kind == Tok::Ident) {
      // Only names in consts_ resolve. Attributes are evaluated during parsing, so they see only
      // constants declared above them, while array counts, evaluated in reflect, can also use
      // later ones.
      auto it = consts_.find(k.text);
      if (it == consts_.end()) return std::nullopt;
      ++i;
      return eval(it->second, depth + 1);
    }
    return std::nullopt;
  }

  // --- declarations ----------------------------------------------------------------------------------

  TypeRef type(int depth = 0) {
    TypeRef t;
    t.offset = peek().offset;
    // Bounds the recursion for nested template lists.
    if (depth > kMaxNesting)
      throw ParseError{t.offset, peek().text.size(), "type nested too deeply", "the limit is reached here"};
    t.name = ident("type");
    if (is("<")) {
      next();
      while (true) {
        // A template argument: a type (an identifier, maybe with its own template list), an address
        // space or access mode, or an integer expression. An array's second argument is always its
        // element count, which may name a constant declared further down.
        const bool count = t.name == "array" && t.args.size() == 1;
        // A plain identifier that is not a known constant is read as a type, which also covers
        // address spaces and access modes such as "function" or "read_write".
        if (!count && peek().kind == Tok::Ident && !consts_.count(peek().text)) {
          t.args.push_back(type(depth + 1));
        } else {
          // The stops include ">>" and ">=" so that a merged closer ends the expression;
          // expect(">") then splits it.
          t.value_tokens = expression({",", ">", ">>", ">="});
          t.has_count = true;
        }
        if (accept(",")) {
          if (is(">") || is(">>") || is(">=")) break;  // trailing comma
          continue;
        }
        break;
      }
      expect(">");
    }
    return t;
  }

  // Reads one top-level declaration. Leading attributes are passed only to var and fn declarations
  // and are dropped for the others. A stray ';' is consumed on its own.
  void global_decl() {
    if (accept(";")) return;
    const Token& t = peek();
    // The contents of directives are skipped without interpretation.
    if (t.kind == Tok::Ident && (t.text == "enable" || t.text == "requires")) {
      next();
      expression({";"});
      expect(";");
      return;
    }
    if (t.kind == Tok::Ident && t.text == "diagnostic") {
      next();
      if (is("(")) skip_group();
      expect(";");
      return;
    }
    std::vector<Attribute> attrs = attributes();
    const Token& k = peek();
    if (k.kind != Tok::Ident) fail_expected("global declaration");
    if (k.text == "struct") {
      next();
      struct_decl();
    } else if (k.text == "var") {
      next();
      var_decl(attrs);
    } else if (k.text == "const" || k.text == "override" || k.text == "let") {
      next();
      std::string name = ident();
      if (accept(":")) type();
      std::vector<Token> value;
      if (accept("=")) value = expression({";"});
      expect(";");
      consts_[name] = value;
    } else if (k.text == "alias") {
      next();
      std::string name = ident();
      expect("=");
      // Recorded with index -1 so that reflect can tell an alias from a struct of the same name.
      aliases_[name] = type();
      type_order_.emplace_back(name, -1);
      expect(";");
    } else if (k.text == "const_assert") {
      next();
      expression({";"});
      expect(";");
    } else if (k.text == "fn") {
      next();
      function_decl(attrs);
    } else {
      fail_expected("global declaration");
    }
  }

  // Members are separated by commas, and a trailing comma and a following ';' are both accepted.
  // Attributes other than @align and @size are ignored.
  void struct_decl() {
    std::string name = ident("struct name");
    std::vector<Member> members;
    expect("{");
    while (!is("}")) {
      std::vector<Attribute> attrs = attributes();
      Member m;
      m.name = ident("member name");
      expect(":");
      m.type = type();
      for (const auto& a : attrs) {
        if ((a.name == "align" || a.name == "size") && a.args.size() == 1) {
          auto v = eval(a.args[0]);
          // A non-constant value, zero or a negative value is an error reported at the attribute.
          if (!v || *v <= 0) throw ParseError{a.offset, a.name.size() + 1, "expected a positive integer in @" + a.name, "here"};
          (a.name == "align" ? m.align : m.size) = uint32_t(*v);
        }
      }
      members.push_back(std::move(m));
      if (!accept(",")) break;
    }
    expect("}");
    accept(";");
    // The index is taken before the emplace, so it equals the new struct's position in structs_.
    type_order_.emplace_back(name, int(structs_.size()));
    structs_.emplace_back(name, std::move(members));
  }

  // The template list, as in <uniform> or <storage, read_write>, is only checked to be
  // identifiers. The type and initializer are parsed and dropped; only the name and group/binding
  // are kept.
  void var_decl(const std::vector<Attribute>& attrs) {
    if (is("<")) {
      next();
      while (!is(">")) {
        ident("address space or access mode");
        if (!accept(",")) break;
      }
      expect(">");
    }
    GlobalVar g;
    g.name = ident("variable name");
    if (accept(":")) type();
    if (accept("=")) expression({";"});
    expect(";");
    for (const auto& a : attrs) {
      if ((a.name == "group" || a.name == "binding") && a.args.size() == 1) {
        auto v = eval(a.args[0]);
        if (!v || *v < 0) throw ParseError{a.offset, a.name.size() + 1, "expected a non-negative integer in @" + a.name, "here"};
        (a.name == "group" ? g.group : g.binding) = uint32_t(*v);
      }
    }
    globals_.push_back(std::move(g));
  }

  // The stage comes from the last @vertex, @fragment or @compute attribute. Parameter attributes,
  // parameter types and the return type are parsed but not kept.
  void function_decl(const std::vector<Attribute>& attrs) {
    Function f;
    f.name = ident("function name");
    for (const auto& a : attrs)
      if (a.name == "vertex" || a.name == "fragment" || a.name == "compute") f.stage = a.name;
    expect("(");
    while (!is(")")) {
      attributes();
      f.params.push_back(ident("parameter name"));
      expect(":");
      type();
      if (!accept(",")) break;
    }
    expect(")");
    if (accept("->")) {
      attributes();
      type();
    }
    attributes();  // e.g. @diagnostic on the body
    if (!is("{")) fail_expected("'{'");
    size_t open = pos_;
    skip_group();
    // skip_group leaves pos_ just after the matching '}', so pos_ - 1 is that brace and open + 1
    // is the first token inside the body.
    f.body_begin = open + 1;
    f.body_end = pos_ - 1;
    functions_.push_back(std::move(f));
  }

  // --- layout ----------------------------------------------------------------------------------------

  std::optional<Layout> scalar_layout(const std::string& n) const {
    // bool is laid out as 4 bytes, the same as the 32-bit scalars.
    if (n == "f32" || n == "i32" || n == "u32" || n == "bool") return Layout{4, 4};
    if (n == "f16") return Layout{2, 2};
    return std::nullopt;
  }

  // vec2 aligns to twice its element size, vec3 and vec4 to four times. vec3f gives align 16 and
  // size 12; vec2h gives align 4 and size 4.
  Layout vector_layout(uint32_t n, Layout s) const { return Layout{(n == 2 ? 2 : 4) * s.size, n * s.size}; }

  // Computes alignment and size. Names that are not scalars, vectors, matrices, arrays, aliases or
  // structs, such as textures or samplers, get the default Layout{1, 0}.
  Layout layout_of(const TypeRef& t, int depth = 0) const {
    if (depth > kMaxNesting) throw ParseError{t.offset, t.name.size(), "type nested too deeply", "the limit is reached here"};
    const std::string& n = t.name;
    if (auto s = scalar_layout(n)) return *s;
    if (n == "atomic" && !t.args.empty()) return layout_of(t.args[0], depth + 1);
    // vec2f, vec3i, vec4h, ... and vecN<T>
    if (n.size() >= 4 && n.rfind("vec", 0) == 0 && n[3] >= '2' && n[3] <= '4') {
      uint32_t count = uint32_t(n[3] - '0');
      Layout s{4, 4};
      // In the shorthand form, an 'h' suffix means 2-byte elements and any other suffix means
      // 4-byte elements.
      if (n.size() == 5) s = n[4] == 'h' ? Layout{2, 2} : Layout{4, 4};
      else if (!t.args.empty()) s = layout_of(t.args[0], depth + 1);
      return vector_layout(count, s);
    }
    // mat4x4f, mat3x2h, ... and matCxR<T>
    if (n.size() >= 6 && n.rfind("mat", 0) == 0 && n[4] == 'x') {
      uint32_t cols = uint32_t(n[3] - '0'), rows = uint32_t(n[5] - '0');
      Layout s{4, 4};
      if (n.size() == 7) s = n[6] == 'h' ? Layout{2, 2} : Layout{4, 4};
      else if (!t.args.empty()) s = layout_of(t.args[0], depth + 1);
      Layout column = vector_layout(rows, s);
      // A matrix is laid out as cols columns, each padded to its alignment. mat3x3f: the column
      // has align 16 and size 12, so the stride is 16 and the matrix is 48 bytes with align 16.
      return Layout{column.align, cols * round_up(column.align, column.size)};
    }
    if (n == "array" && !t.args.empty()) {
      Layout e = layout_of(t.args[0], depth + 1);
      // The element stride is its size rounded up to its alignment: array<vec3f, 4> has stride 16
      // and size 64.
      uint32_t stride = round_up(e.align, e.size);
      // With no count (a runtime-sized array) the size stays 0.
      uint32_t count = 0;
      if (t.has_count) {
        // The first count token places the error; the End token stands in when there are no count
        // tokens.
        const Token& at = t.value_tokens.empty() ? toks_.back() : t.value_tokens.front();
        auto v = eval(t.value_tokens);
        if (!v || *v <= 0)
          throw ParseError{at.offset, at.text.size(), "array count must be a positive constant integer",
                           "this count"};
        // Ensures count times stride fits in 32 bits before multiplying.
        if (stride > 0 && uint64_t(*v) > UINT32_MAX / stride)
          throw ParseError{at.offset, at.text.size(), "array is too large", "this count"};
        count = uint32_t(*v);
      }
      return Layout{e.align, stride * count};
    }
    if (auto a = aliases_.find(n); a != aliases_.end()) return layout_of(a->second, depth + 1);
    for (const auto& [name, members] : structs_)
      if (name == n) return struct_layout(members, nullptr, depth + 1);
    return {};
  }

  // Places members in order, each at its alignment, or @align when given. When out is set, each
  // member's offset and its natural size, not the @size value, are appended. For {a: f32, b:
  // vec3f}: a sits at 0, b at 16 ending at 28, and the struct has align 16 and size 32.
  Layout struct_layout(const std::vector<Member>& members, std::vector<UniformMember>* out, int depth = 0) const {
    uint32_t offset = 0, align = 1;
    for (const auto& m : members) {
      Layout l = layout_of(m.type, depth + 1);
      uint32_t a = m.align.value_or(l.align);
      uint32_t s = m.size.value_or(l.size);
      // offset + a + s bounds the rounded offset plus the size, since rounding adds less than a,
      // so neither step can overflow.
      if (uint64_t(offset) + a + s > UINT32_MAX)
        throw ParseError{m.type.offset, m.type.name.size(), "struct is too large", "this member"};
      offset = round_up(a, offset);
      if (out) out->push_back(UniformMember{m.name, offset, l.size});
      offset += s;
      align = std::max(align, a);
    }
    return Layout{align, round_up(align, offset)};
  }

  // --- use of globals ----------------------------------------------------------------------------------

  // Globals and functions a function body names directly, with locals and member names left out.
  void direct_uses(const Function& f, std::set<std::string>& globals, std::set<std::string>& calls) const {
    std::set<std::string> global_names, function_names;
    for (const auto& g : globals_) global_names.insert(g.name);
    for (const auto& fn : functions_) function_names.insert(fn.name);
    std::vector<std::set<std::string>> scopes{std::set<std::string>(f.params.begin(), f.params.end())};
    // Scopes opened by a `for` header: its variable lives until the end of the loop's body.
    std::vector<bool> header{false};
    auto local = [&](const std::string& n) {
      for (const auto& s : scopes)
        if (s.count(n)) return true;
      return false;
    };
    for (size_t i = f.body_begin; i < f.body_end; ++i) {
      const Token& t = toks_[i];
      if (t.kind == Tok::Punct) {
        if (t.text == "{") {
          scopes.emplace_back();
          header.push_back(false);
        } else if (t.text == "}" && scopes.size() > 1) {
          scopes.pop_back();
          header.pop_back();
          // For "for (var i = 0; ...) { ... }", the header scope holds i and '{' pushes the body
          // scope; the closing '}' then pops both.
          if (header.back() && scopes.size() > 1) {  // the body of a for loop closed: so does its header
            scopes.pop_back();
            header.pop_back();
          }
        }
        continue;
      }
      if (t.kind != Tok::Ident) continue;
      if (t.text == "for" && i + 1 < f.body_end && toks_[i + 1].text == "(") {
        scopes.emplace_back();
        header.push_back(true);
        continue;
      }
      // The optional template list of "var<function>" is skipped, and the next identifier is added
      // to the innermost scope. Moving i to that name keeps it from counting as a use.
      if (t.text == "let" || t.text == "var" || t.text == "const") {
        size_t j = i + 1;
        if (j < f.body_end && toks_[j].text == "<")
          while (j < f.body_end && toks_[j].text != ">") ++j, (void)0;
        if (j < f.body_end && toks_[j].text == ">") ++j;
        if (j < f.body_end && toks_[j].kind == Tok::Ident) {
          scopes.back().insert(toks_[j].text);
          i = j;
        }
        continue;
      }
      if (i > f.body_begin && toks_[i - 1].kind == Tok::Punct && toks_[i - 1].text == ".") continue;
      if (local(t.text)) continue;
      // A name that is both a global and a function is recorded in both sets.
      if (global_names.count(t.text)) globals.insert(t.text);
      if (function_names.count(t.text)) calls.insert(t.text);
    }
  }

  // The first declared type named "Uniforms", if it is a struct, gives the member offsets and a
  // size rounded up to 16 (a 20-byte struct reports 32). Resources are only group-0 globals that
  // have a binding. Each entry point then walks the call graph to collect the globals it reaches.
  WgslReflection reflect() const {
    WgslReflection r;
    for (const auto& [name, index] : type_order_) {
      if (name != "Uniforms") continue;
      if (index >= 0) {
        Layout l = struct_layout(structs_[size_t(index)].second, &r.members);
        r.uniform_size = round_up(16, l.size);
      }
      break;  // only the first type with that name counts; an alias gives nothing
    }
    for (const auto& g : globals_)
      if (g.group && *g.group == 0 && g.binding) r.resources.push_back(ShaderResource{g.name, *g.binding});

    std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> uses;
    // Functions sharing a name merge into a single entry in uses.
    for (const auto& f : functions_) direct_uses(f, uses[f.name].first, uses[f.name].second);
    for (const auto& f : functions_) {
      if (f.stage.empty()) continue;
      r.entry_points.push_back(EntryPoint{f.name, f.stage});
      std::set<std::string> reached, seen{f.name};
      // Depth-first walk; the seen set stops recursive or mutually recursive calls from looping.
      std::vector<std::string> todo{f.name};
      while (!todo.empty()) {
        std::string n = todo.back();
        todo.pop_back();
        const auto& [g, c] = uses[n];
        reached.insert(g.begin(), g.end());
        for (const auto& callee : c)
          if (seen.insert(callee).second) todo.push_back(callee);
      }
      // A binding is added to used once, in the order the first entry point reaches it.
      for (const auto& res : r.resources)
        if (reached.count(res.name) && std::find(r.used.begin(), r.used.end(), res.binding) == r.used.end())
          r.used.push_back(res.binding);
    }
    return r;
  }
};

}  // namespace

WgslDiagnostic diagnostic_at_offset(std::string_view source, size_t offset, size_t length, std::string message) {
  WgslDiagnostic d;
  d.message = std::move(message);
  offset = std::min(offset, source.size());
  uint32_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i)
    if (source[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  d.line = line;
  d.column = uint32_t(offset - line_start + 1);
  d.length = uint32_t(std::max<size_t>(1, length));
  return d;
}

// Only ParseError is caught. On error the reflection keeps its default value and error holds the
// position, message and label.
WgslParse reflect_wgsl(std::string_view source) {
  WgslParse result;
  try {
    Reader reader(source);
    result.reflection = reader.run();
  } catch (const ParseError& e) {
    result.error = diagnostic_at_offset(source, e.offset, e.length, e.message);
    result.error.label = e.label;
  }
  return result;
}

// Renders the message, a "file:line:column" header, the source line and a caret row. If the source
// has fewer lines than d.line, the quoted line is left empty.
std::string render_diagnostic(std::string_view source, const WgslDiagnostic& d, std::string_view file_name) {
  // The text of the diagnostic's line.
  std::string_view text;
  {
    uint32_t line = 1;
    size_t start = 0;
    for (size_t i = 0; i < source.size() && line < d.line; ++i)
      if (source[i] == '\n') {
        ++line;
        start = i + 1;
      }
    if (line == d.line && start <= source.size()) {
      size_t end = source.find('\n', start);
      text = source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      // A trailing '\r' is removed so CRLF sources print cleanly.
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    }
  }
  std::string number = std::to_string(d.line);
  // The gutter is one space wider than the line number, so the '│' characters line up with "N │".
  std::string pad(number.size() + 1, ' ');
  std::string out = d.severity + ": " + d.message + "\n";
  out += pad + "┌─ " + std::string(file_name) + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + "\n";
  out += pad + "│\n";
  out += number + " │ " + std::string(text) + "\n";
  std::string marks;
  size_t col = d.column > 0 ? d.column - 1 : 0;
  // Tabs before the column are copied into the caret row so the carets land under the same spot as
  // the text.
  for (size_t i = 0; i < col; ++i) marks += (i < text.size() && text[i] == '\t') ? '\t' : ' ';
  // The caret count is clipped to the rest of the line, with at least one; a column past the
  // line's end gets a single caret.
  size_t available = col < text.size() ? text.size() - col : 1;
  marks += std::string(std::max<size_t>(1, std::min<size_t>(d.length, available)), '^');
  out += pad + "│ " + marks;
  if (!d.label.empty()) out += " " + d.label;
  out += "\n";
  out += pad + "│\n";
  for (const auto& note : d.notes) out += pad + "= note: " + note + "\n";
  return out;
}

}  // namespace gpu
