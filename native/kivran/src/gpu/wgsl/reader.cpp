// The WGSL reader: a parser of the module's declarations over the tokens of lexer.h (function
// bodies are kept as token ranges for uses.h), and the reflection of the module from the layout
// of layout.h. Constants and named types are each resolved once, in dependency order and without
// recursion, so that reading takes time in proportion to the text.
#include "gpu/wgsl/reader.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "gpu/wgsl/constant.h"
#include "gpu/wgsl/layout.h"
#include "gpu/wgsl/lexer.h"
#include "gpu/wgsl/uses.h"

namespace gpu {
namespace {

using namespace wgsl;

// A module-scope var, kept only for its name and its @group and @binding. These are left
// unevaluated until reflect, when every constant they may name has been read.
struct GlobalVar {
  std::string name;
  std::optional<Attribute> group, binding;
};

// Parses declarations in one forward pass, with pos_ as the cursor over toks_, filling module_,
// globals_ and functions_; run then reflects. The constructor tokenizes, so lexer errors are
// thrown from it and caught in reflect_wgsl alongside parse errors.
class Reader {
 public:
  explicit Reader(std::string_view src) : toks_(tokenize(src)) {}

  WgslReflection run() {
    while (peek().kind != Tok::End) global_decl();
    return reflect();
  }

 private:
  std::vector<Token> toks_;
  size_t pos_ = 0;
  Module module_;
  std::vector<GlobalVar> globals_;
  std::vector<WgslFunction> functions_;

  // Lookahead is clamped to the final Tok::End, and next never moves past that token, so reading
  // beyond the end keeps returning End instead of leaving the vector.
  const Token& peek(size_t ahead = 0) const { return toks_[std::min(pos_ + ahead, toks_.size() - 1)]; }
  const Token& next() {
    const Token& t = toks_[pos_];
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
  // End and Number tokens never match, so at end of file no text is accepted, and a number's text
  // is never taken for a keyword or punctuation.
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
      // The token is rewritten in place and the cursor does not move. In "array<vec2<f32>>", the
      // inner list takes one '>' of ">>" and leaves ">" at the next offset for the outer list.
      Token& t = toks_[pos_];
      t.text = t.text.substr(1);
      t.offset += 1;
      return;
    }
    // Built by appending: the concatenation of literals around `text` draws a false -Wrestrict
    // from g++ 12 at -O3.
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    fail_expected(quoted);
  }

  // Returns the identifier's text and moves past it. On any other token it reports `what` as the
  // thing expected.
  std::string ident(std::string_view what = "identifier") {
    if (peek().kind != Tok::Ident) fail_expected(what);
    return next().text;
  }

  // Skips a balanced bracket group starting at the current opening token.
  void skip_group() {
    // Expected closers are kept on a stack, so a wrong closer is reported where it stands. Angle
    // brackets are not tracked. The cursor ends on the token after the matching closer.
    const Token& open = peek();
    std::string closing = open.text == "(" ? ")" : open.text == "[" ? "]" : "}";
    std::vector<std::string> stack{closing};
    size_t start = open.offset;
    next();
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

  // Where the template list that opens with the '<' at token `open` closes: the index of its '>',
  // or 0 where the '<' opens none (a comparison). A list ends at its '>' outside brackets; a ';',
  // '{', '}', '=', ':', '&&', '||' or a bracket closed too often ends the search.
  size_t template_close(size_t open) const {
    // For `array<i32, 2>(1, 2)`, the scan skips "i32", ",", "2" and returns the index of the '>'.
    // For `a < b && c > d`, the "&&" returns 0, so the '<' is read as a comparison.
    int lists = 1, brackets = 0;
    for (size_t j = open + 1; j < toks_.size(); ++j) {
      const Token& t = toks_[j];
      if (t.kind == Tok::End) return 0;
      if (t.kind != Tok::Punct) continue;
      const std::string& p = t.text;
      if (p == ";" || p == "{" || p == "}") return 0;
      if (p == "(" || p == "[") ++brackets;
      else if (p == ")" || p == "]") {
        if (--brackets < 0) return 0;
      } else if (brackets > 0) {
        continue;
      } else if (p == "=" || p == ":" || p == "&&" || p == "||" || p == ">>" || p == ">=" || p == ">>=") {
        return 0;
      } else if (p == "<" && toks_[j - 1].kind == Tok::Ident) {
        ++lists;
      } else if (p == ">" && --lists == 0) {
        return j;
      }
    }
    return 0;
  }

  // Collects an expression up to (not including) one of the stop tokens at bracket depth 0 and
  // outside template lists, as in `array<i32, 2>(1, 2)[0]` or `vec4<i32>(2).w`.
  std::vector<Token> expression(std::initializer_list<std::string_view> stops) {
    // Template lists and bracket groups are copied whole, so a ',' inside `f(a, b)` or `array<i32,
    // 2>` is not taken as a stop. The cursor is left on the stop, which the caller consumes. An
    // expression with no tokens before its stop is refused, and end of file is reported as a
    // missing ';'.
    std::vector<Token> out;
    size_t start = pos_;
    while (true) {
      const Token& t = peek();
      if (t.kind == Tok::End) fail_expected("';'");
      if (t.kind == Tok::Ident && peek(1).kind == Tok::Punct && peek(1).text == "<")
        if (size_t close = template_close(pos_ + 1); close > 0) {
          out.insert(out.end(), toks_.begin() + pos_, toks_.begin() + close + 1);
          pos_ = close + 1;
          continue;
        }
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
        // A closing bracket reached at depth 0 that is not one of the stops has no opener within
        // this expression.
        if (t.text == ")" || t.text == "]" || t.text == "}")
          throw ParseError{t.offset, 1, "unexpected '" + t.text + "'", "no matching opening bracket"};
      }
      out.push_back(next());
    }
  }

  std::vector<Attribute> attributes() {
    std::vector<Attribute> out;
    while (peek().kind == Tok::Attr) {
      Attribute a;
      a.offset = peek().offset;
      a.name = next().text;
      if (is("(")) {
        next();
        while (!is(")")) {
          // Arguments stay unevaluated token lists, and a trailing comma as in @align(16,) ends
          // the list cleanly.
          a.args.push_back(expression({",", ")"}));
          if (!accept(",")) break;
        }
        expect(")");
      }
      out.push_back(std::move(a));
    }
    return out;
  }

  // The single-argument attribute `name` among `attrs`, kept for evaluation.
  static std::optional<Attribute> attribute(const std::vector<Attribute>& attrs, std::string_view name) {
    // When a name repeats, the last occurrence with exactly one argument wins. Occurrences with
    // any other number of arguments are ignored.
    std::optional<Attribute> found;
    for (const auto& a : attrs)
      if (a.name == name && a.args.size() == 1) found = a;
    return found;
  }

  // --- declarations ----------------------------------------------------------------------------------

  TypeRef type(int depth = 0) {
    TypeRef t;
    t.offset = peek().offset;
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
        // An identifier argument is read as a type unless a constant of that name is already
        // declared. The array count position is always read as an expression, so a constant
        // declared later can still serve as the count. Any expression argument sets has_count.
        if (!count && peek().kind == Tok::Ident && !module_.const_index.count(peek().text)) {
          t.args.push_back(type(depth + 1));
        } else {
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

  void declare_type(NamedType t) {
    // emplace keeps the index of the first declaration of a name. Later declarations of the same
    // name are still stored in types but are never found by name.
    module_.type_index.emplace(t.name, module_.types.size());
    module_.types.push_back(std::move(t));
  }

  void global_decl() {
    // Stray ';' and the enable, requires and diagnostic directives are read and dropped. The
    // attributes gathered below are used only by var and fn.
    if (accept(";")) return;
    const Token& t = peek();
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
      // const, override and let share one record. The type and the initializer are both optional,
      // and the initializer is kept as tokens for later evaluation.
      Constant c;
      c.offset = peek().offset;
      c.name = ident();
      if (accept(":")) c.type = type();
      if (accept("=")) c.value = expression({";"});
      expect(";");
      module_.const_index.emplace(c.name, module_.consts.size());
      module_.consts.push_back(std::move(c));
    } else if (k.text == "alias") {
      next();
      NamedType a;
      a.offset = peek().offset;
      a.name = ident();
      expect("=");
      a.target = type();
      expect(";");
      declare_type(std::move(a));
    } else if (k.text == "const_assert") {
      // The assertion's expression is read past without being evaluated.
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

  void struct_decl() {
    NamedType s;
    s.is_struct = true;
    s.offset = peek().offset;
    s.name = ident("struct name");
    expect("{");
    // Members are separated by commas, with a trailing comma allowed. A ';' after the closing '}'
    // is also accepted.
    while (!is("}")) {
      std::vector<Attribute> attrs = attributes();
      Member m;
      m.name = ident("member name");
      expect(":");
      m.type = type();
      m.align = attribute(attrs, "align");
      m.size = attribute(attrs, "size");
      s.members.push_back(std::move(m));
      if (!accept(",")) break;
    }
    expect("}");
    accept(";");
    declare_type(std::move(s));
  }

  void var_decl(const std::vector<Attribute>& attrs) {
    // The var's address space and access mode are read as identifiers and dropped.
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
    g.group = attribute(attrs, "group");
    g.binding = attribute(attrs, "binding");
    globals_.push_back(std::move(g));
  }

  // The stage is the last of @vertex, @fragment or @compute; with none, it stays empty. Parameter
  // and return types are parsed and dropped. The body is kept as token indices: skip_group leaves
  // pos_ just past the '}', so for "{ x ; }" at indices 10 to 13, the range is [11, 13).
  void function_decl(const std::vector<Attribute>& attrs) {
    WgslFunction f;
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
    f.body_begin = open + 1;
    f.body_end = pos_ - 1;
    functions_.push_back(std::move(f));
  }

  WgslReflection reflect() {
    WgslReflection r;
    // Only the first type named `Uniforms` counts, an alias of a struct as the struct.
    if (auto u = module_.type_index.find(unaliased(module_, TypeRef{"Uniforms", 0, {}, {}, false}).name);
        u != module_.type_index.end() && module_.types[u->second].is_struct) {
      // Uniforms is laid out on demand here, together with every type it contains.
      const NamedType& s = resolve_type(module_, u->second);
      r.members = s.placed;
      // The uniform size is the struct's size rounded up to a multiple of 16: a layout of 20 bytes
      // gives 32.
      const uint64_t size = round_up(16, s.layout.size);
      if (size > UINT32_MAX) throw ParseError{s.offset, s.name.size(), "struct is too large", "this struct"};
      r.uniform_size = uint32_t(size);
    }
    // Indexed like globals_. Only a global with both @group(0) and a @binding gets a value; any
    // other global stays nullopt and is not listed as a resource.
    std::vector<std::optional<uint32_t>> binding_of(globals_.size());  // group-0 bindings by global
    for (size_t i = 0; i < globals_.size(); ++i) {
      const GlobalVar& g = globals_[i];
      std::optional<uint32_t> group, binding;
      if (g.group) group = attribute_number(module_, *g.group, 0);
      if (g.binding) binding = attribute_number(module_, *g.binding, 0);
      if (group && *group == 0 && binding) {
        r.resources.push_back(ShaderResource{g.name, *binding});
        binding_of[i] = binding;
      }
    }
    for (const auto& f : functions_)
      if (!f.stage.empty()) r.entry_points.push_back(EntryPoint{f.name, f.stage});
    std::vector<std::string> global_names;
    for (const auto& g : globals_) global_names.push_back(g.name);
    // global_names and binding_of are both indexed by position in globals_, and function bodies
    // are passed as ranges into toks_.
    r.used = used_bindings(toks_, functions_, global_names, binding_of);
    return r;
  }
};

}  // namespace

WgslParse reflect_wgsl(std::string_view source) {
  WgslParse result;
  // Every ParseError, whether from tokenizing, parsing or reflecting, becomes a diagnostic at its
  // offset and length, with the label copied over. On error the reflection is never assigned.
  try {
    Reader reader(source);
    result.reflection = reader.run();
  } catch (const ParseError& e) {
    result.error = diagnostic_at_offset(source, e.offset, e.length, e.message);
    result.error.label = e.label;
  }
  return result;
}

}  // namespace gpu
