// The WGSL reader: a parser of the module's declarations over the tokens of lexer.h (function
// bodies are kept as token ranges for uses.h) and the memory layout of structs, with counts and
// attributes from constant.h. Constants and named types are each resolved once, in dependency
// order and without recursion, so that reading takes time in proportion to the text.
#include "gpu/wgsl/reader.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "gpu/wgsl/constant.h"
#include "gpu/wgsl/lexer.h"
#include "gpu/wgsl/uses.h"

namespace gpu {
namespace {

using namespace wgsl;

struct GlobalVar {
  std::string name;
  std::optional<Attribute> group, binding;
};

uint64_t round_up(uint64_t k, uint64_t n) { return k == 0 ? n : (n + k - 1) / k * k; }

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

  const Token& peek(size_t ahead = 0) const { return toks_[std::min(pos_ + ahead, toks_.size() - 1)]; }
  const Token& next() {
    const Token& t = toks_[pos_];
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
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

  std::string ident(std::string_view what = "identifier") {
    if (peek().kind != Tok::Ident) fail_expected(what);
    return next().text;
  }

  // Skips a balanced bracket group starting at the current opening token.
  void skip_group() {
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
    std::optional<Attribute> found;
    for (const auto& a : attrs)
      if (a.name == name && a.args.size() == 1) found = a;
    return found;
  }

  // An attribute's value within [least, UINT32_MAX], or a diagnostic.
  uint32_t attribute_number(const Attribute& a, int64_t least) {
    const Token at{Tok::Attr, "@" + a.name, a.offset};
    const std::string what =
        std::string("expected a ") + (least > 0 ? "positive" : "non-negative") + " integer in @" + a.name;
    const int64_t v = layout_number(module_, a.args[0], least, at, what);
    if (v > int64_t(UINT32_MAX)) throw ParseError{a.offset, at.text.size(), what, "here"};
    return uint32_t(v);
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
    module_.type_index.emplace(t.name, module_.types.size());
    module_.types.push_back(std::move(t));
  }

  void global_decl() {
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

  // --- layout ----------------------------------------------------------------------------------------
  // A type name means the module's own struct or alias of that name first (a declaration may shadow
  // a predeclared type), then a predeclared type of exactly that name.

  // The declared types a type names, directly or in its template arguments (bounded by the
  // parser's nesting limit).
  void named_types(const TypeRef& t, std::vector<size_t>& out) const {
    if (auto it = module_.type_index.find(t.name); it != module_.type_index.end()) {
      out.push_back(it->second);
      return;
    }
    for (const auto& a : t.args) named_types(a, out);
  }

  // Lays out the declared type `index` and everything it contains, each once.
  const NamedType& resolve_type(size_t index) {
    auto deps = [&](size_t n) {
      std::vector<size_t> out;
      if (module_.types[n].is_struct)
        for (const auto& m : module_.types[n].members) named_types(m.type, out);
      else
        named_types(module_.types[n].target, out);
      return out;
    };
    auto compute = [&](size_t n) {
      NamedType& t = module_.types[n];
      t.layout = t.is_struct ? struct_layout(t.members, t.placed) : layout_of(t.target);
    };
    resolve_in_order(module_.types, index, deps, compute, [&](const std::vector<size_t>& path) { refuse_cycle(module_.types, path); });
    return module_.types[index];
  }

  static std::optional<Layout> scalar_layout(std::string_view n) {
    if (n == "f32" || n == "i32" || n == "u32" || n == "bool") return Layout{4, 4};
    if (n == "f16") return Layout{2, 2};
    return std::nullopt;
  }

  static Layout vector_layout(uint32_t n, Layout s) { return Layout{(n == 2 ? 2 : 4) * s.size, n * s.size}; }

  // The element of a predeclared short vector or matrix name by its letter: 'f' or 'h', and for
  // vectors also 'i' or 'u'.
  static std::optional<Layout> element_named(char e) {
    if (e == 'h') return Layout{2, 2};
    if (e == 'f' || e == 'i' || e == 'u') return Layout{4, 4};
    return std::nullopt;
  }

  [[noreturn]] static void unknown_type(const TypeRef& t) {
    throw ParseError{t.offset, t.name.size(), "unknown type '" + t.name + "'", "no type of this name"};
  }

  // The element type of a templated vector or matrix: its single type argument.
  Layout element_of(const TypeRef& t) {
    if (t.args.size() != 1 || t.has_count) unknown_type(t);
    return layout_of(t.args[0]);
  }

  Layout layout_of(const TypeRef& t) {
    if (auto it = module_.type_index.find(t.name); it != module_.type_index.end()) return resolve_type(it->second).layout;
    const std::string_view n = t.name;
    if (auto s = scalar_layout(n)) return *s;
    if (n == "atomic") return element_of(t);
    // vec2f, vec3i, vec4h, ... and vecN<T>
    if (auto v = vector_name(n)) {
      if (!v->element) return vector_layout(v->size, element_of(t));
      if (t.args.empty()) return vector_layout(v->size, *element_named(v->element));
    }
    // mat4x4f, mat3x2h, ... and matCxR<T>
    if (n.size() >= 6 && n.substr(0, 3) == "mat" && n[4] == 'x' && n[3] >= '2' && n[3] <= '4' && n[5] >= '2' && n[5] <= '4') {
      const uint32_t cols = uint32_t(n[3] - '0'), rows = uint32_t(n[5] - '0');
      std::optional<Layout> e;
      if (n.size() == 6) e = element_of(t);
      else if (t.args.empty() && n.size() == 7 && (n[6] == 'f' || n[6] == 'h')) e = element_named(n[6]);
      if (e) {
        Layout column = vector_layout(rows, *e);
        return Layout{column.align, cols * uint32_t(round_up(column.align, column.size))};
      }
    }
    if (n == "array" && !t.args.empty()) return array_layout(t);
    unknown_type(t);
  }

  Layout array_layout(const TypeRef& t) {
    Layout e = layout_of(t.args[0]);
    const uint64_t stride = round_up(e.align, e.size);
    uint64_t count = 0;
    if (t.has_count) {
      const Token& at = t.value_tokens.empty() ? toks_.back() : t.value_tokens.front();
      count = uint64_t(layout_number(module_, t.value_tokens, 1, at, "array count must be a positive constant integer"));
      if (stride > 0 && count > UINT32_MAX / stride)
        throw ParseError{at.offset, at.text.size(), "array is too large", "this count"};
    }
    return Layout{e.align, uint32_t(stride * count)};
  }

  Layout struct_layout(const std::vector<Member>& members, std::vector<UniformMember>& placed) {
    uint64_t offset = 0;
    uint32_t align = 1;
    for (const auto& m : members) {
      Layout l = layout_of(m.type);
      uint32_t a = m.align ? attribute_number(*m.align, 1) : l.align;
      uint32_t s = m.size ? attribute_number(*m.size, 1) : l.size;
      const uint64_t start = round_up(a, offset);
      offset = start + s;
      align = std::max(align, a);
      if (round_up(align, offset) > UINT32_MAX)
        throw ParseError{m.type.offset, m.type.name.size(), "struct is too large", "this member"};
      placed.push_back(UniformMember{m.name, uint32_t(start), l.size});
    }
    return Layout{align, uint32_t(round_up(align, offset))};
  }

  WgslReflection reflect() {
    WgslReflection r;
    // Only the first type named `Uniforms` counts, an alias of a struct as the struct.
    if (auto u = module_.type_index.find(unaliased(module_, TypeRef{"Uniforms", 0, {}, {}, false}).name);
        u != module_.type_index.end() && module_.types[u->second].is_struct) {
      const NamedType& s = resolve_type(u->second);
      r.members = s.placed;
      const uint64_t size = round_up(16, s.layout.size);
      if (size > UINT32_MAX) throw ParseError{s.offset, s.name.size(), "struct is too large", "this struct"};
      r.uniform_size = uint32_t(size);
    }
    std::vector<std::optional<uint32_t>> binding_of(globals_.size());  // group-0 bindings by global
    for (size_t i = 0; i < globals_.size(); ++i) {
      const GlobalVar& g = globals_[i];
      std::optional<uint32_t> group, binding;
      if (g.group) group = attribute_number(*g.group, 0);
      if (g.binding) binding = attribute_number(*g.binding, 0);
      if (group && *group == 0 && binding) {
        r.resources.push_back(ShaderResource{g.name, *binding});
        binding_of[i] = binding;
      }
    }
    for (const auto& f : functions_)
      if (!f.stage.empty()) r.entry_points.push_back(EntryPoint{f.name, f.stage});
    std::vector<std::string> global_names;
    for (const auto& g : globals_) global_names.push_back(g.name);
    r.used = used_bindings(toks_, functions_, global_names, binding_of);
    return r;
  }
};

}  // namespace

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

}  // namespace gpu
