// The WGSL reader: a parser of the module's declarations over the tokens of lexer.h (function
// bodies are kept as token ranges for uses.h), constant integer expressions and the memory
// layout of structs. Constants and named types are each resolved once, in dependency order and
// without recursion, so that reading takes time in proportion to the text.
#include "gpu/wgsl/reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "gpu/wgsl/integer.h"
#include "gpu/wgsl/lexer.h"
#include "gpu/wgsl/uses.h"

namespace gpu {
namespace {

struct TypeRef {
  std::string name;
  size_t offset = 0;                // where the type is written
  std::vector<TypeRef> args;        // template arguments that are types
  std::vector<Token> value_tokens;  // a template argument that is an expression (array count)
  bool has_count = false;
};

// An attribute such as @align(16), its arguments kept to be evaluated once the whole module (and so
// every constant they may name) has been read.
struct Attribute {
  std::string name;
  std::vector<std::vector<Token>> args;
  size_t offset = 0;  // of the '@'
};

struct Member {
  std::string name;
  TypeRef type;
  std::optional<Attribute> align, size;
};

struct Layout {
  uint32_t align = 1;
  uint32_t size = 0;
};

enum class Mark : uint8_t { Fresh, Busy, Done };

// A struct or an alias declared in the module, with its layout once resolved.
struct NamedType {
  std::string name;
  size_t offset = 0;
  bool is_struct = false;
  std::vector<Member> members;  // a struct's
  TypeRef target;               // an alias's
  Mark mark = Mark::Fresh;
  Layout layout;
  std::vector<UniformMember> placed;  // a struct's members with their offsets
};

// The value of a constant expression: an integer, a vector of integers, a struct of values, or
// Unknown for what is not computed (a float, a builtin call), with the token it came from.
struct Value {
  enum Kind : uint8_t { Integer, Vector, Struct, Unknown } kind = Unknown;
  gpu::Integer number;       // an integer's
  std::vector<Value> parts;  // a vector's components, a struct's members
  size_t type = 0;           // a struct's declared type
  Token at;
};

struct Constant {
  std::string name;
  size_t offset = 0;
  std::optional<TypeRef> type;  // as declared
  std::vector<Token> value;
  Mark mark = Mark::Fresh;
  std::optional<Value> result;  // once resolved: the value, or the diagnostic that refuses it
  std::optional<ParseError> error;
};

struct GlobalVar {
  std::string name;
  std::optional<Attribute> group, binding;
};

uint64_t round_up(uint64_t k, uint64_t n) { return k == 0 ? n : (n + k - 1) / k * k; }

// How deep types and parenthesised constant expressions may nest; deeper text is refused with a
// diagnostic rather than read with unbounded recursion. Chains of names (aliases, constants,
// structs) are not bounded: they are resolved without recursion.
constexpr int kMaxNesting = 64;

// Runs `compute(n)` for `root` and, first, for everything it depends on (`deps(n)` lists a node's
// direct dependencies), each node once, with an explicit stack. A node met again while its own
// dependencies are being resolved closes a cycle: `cycle` gets the nodes along it, first to last
// with the first repeated at the end, and must throw.
template <class Nodes, class Deps, class Compute, class Cycle>
void resolve_in_order(Nodes& nodes, size_t root, Deps deps, Compute compute, Cycle cycle) {
  if (nodes[root].mark == Mark::Done) return;
  if (nodes[root].mark == Mark::Busy) cycle(std::vector<size_t>{root, root});  // reached again from its own computation
  std::vector<std::pair<size_t, std::vector<size_t>>> stack;
  nodes[root].mark = Mark::Busy;
  stack.emplace_back(root, deps(root));
  while (!stack.empty()) {
    auto& [node, pending] = stack.back();
    if (pending.empty()) {
      const size_t done = node;
      compute(done);
      nodes[done].mark = Mark::Done;
      stack.pop_back();
      continue;
    }
    const size_t next = pending.back();
    pending.pop_back();
    if (nodes[next].mark == Mark::Done) continue;
    if (nodes[next].mark == Mark::Busy) {
      std::vector<size_t> path;
      for (auto it = stack.begin(); it != stack.end(); ++it)
        if (it->first == next || !path.empty()) path.push_back(it->first);
      path.push_back(next);
      cycle(path);
    }
    nodes[next].mark = Mark::Busy;
    stack.emplace_back(next, deps(next));  // `node` and `pending` are not used after this
  }
}

template <class Nodes>
[[noreturn]] void refuse_cycle(const Nodes& nodes, const std::vector<size_t>& path) {
  std::string chain;
  for (size_t n : path) chain += (chain.empty() ? "'" : " -> '") + nodes[n].name + "'";
  const auto& first = nodes[path.front()];
  throw ParseError{first.offset, first.name.size(), "cyclic dependency found: " + chain, "declared here"};
}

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
  std::vector<NamedType> types_;                         // in declaration order
  std::unordered_map<std::string, size_t> type_index_;   // the first declaration of each name
  std::vector<Constant> consts_;
  std::unordered_map<std::string, size_t> const_index_;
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

  // --- constant expressions (array counts, alignments, sizes, group and binding numbers) ---------------
  // Integers are exact in their own type (integer.h); vectors and structs of them are built by their
  // constructors and read by member access. What else a constant may hold (floats, calls of builtin
  // functions) becomes an Unknown value, refused only where a count or an attribute needs it.

  // The value of `tokens`, with every constant they name resolved (each once) first.
  Value value_of(const std::vector<Token>& tokens) {
    for (size_t c : named_constants(tokens))
      resolve_in_order(consts_, c, [&](size_t n) { return named_constants(consts_[n].value); },
                       [&](size_t n) { resolve_constant(consts_[n]); },
                       [&](const std::vector<size_t>& path) { refuse_cycle(consts_, path); });
    size_t i = 0;
    Value v = eval_sum(tokens, i, 0);
    if (i != tokens.size()) cannot_evaluate(tokens[i]);
    return v;
  }

  std::vector<size_t> named_constants(const std::vector<Token>& tokens) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].kind != Tok::Ident || (i > 0 && tokens[i - 1].text == ".")) continue;
      if (auto it = const_index_.find(tokens[i].text); it != const_index_.end()) out.push_back(it->second);
    }
    return out;
  }

  // A constant's value, or the diagnostic that refuses it, given when the constant is used.
  void resolve_constant(Constant& c) {
    try {
      if (c.value.empty()) {
        c.result = Value{Value::Unknown, {}, {}, 0, Token{Tok::Ident, c.name, c.offset}};
        return;
      }
      Value v = value_of(c.value);
      c.result = c.type ? typed(v, *c.type, c.value.front()) : v;
    } catch (const ParseError& e) {
      c.error = e;
    }
  }

  [[noreturn]] static void cannot_evaluate(const Token& at) {
    throw ParseError{at.offset, std::max<size_t>(1, at.text.size()), "cannot evaluate this constant expression",
                     "not evaluated"};
  }

  static Value unknown(const Token& at) { return Value{Value::Unknown, {}, {}, 0, at}; }

  Value eval_sum(const std::vector<Token>& t, size_t& i, int depth) {
    Value v = eval_product(t, i, depth);
    while (i < t.size() && t[i].kind == Tok::Punct && (t[i].text == "+" || t[i].text == "-")) {
      const Token& op = t[i++];
      v = binary(v, op, eval_product(t, i, depth));
    }
    return v;
  }
  Value eval_product(const std::vector<Token>& t, size_t& i, int depth) {
    Value v = eval_unary(t, i, depth);
    while (i < t.size() && t[i].kind == Tok::Punct && (t[i].text == "*" || t[i].text == "/" || t[i].text == "%")) {
      const Token& op = t[i++];
      v = binary(v, op, eval_unary(t, i, depth));
    }
    return v;
  }
  static Value binary(const Value& a, const Token& op, const Value& b) {
    if (a.kind == Value::Unknown) return a;
    if (b.kind == Value::Unknown) return b;
    if (a.kind != Value::Integer || b.kind != Value::Integer) cannot_evaluate(op);
    return integer(arithmetic(a.number, op, b.number), op);
  }
  static Value integer(Integer n, const Token& at) { return Value{Value::Integer, n, {}, 0, at}; }

  Value eval_unary(const std::vector<Token>& t, size_t& i, int depth) {
    if (i >= t.size()) cannot_evaluate(t.empty() ? toks_.back() : t.back());
    const Token& k = t[i];
    if (depth > kMaxNesting)
      throw ParseError{k.offset, k.text.size(), "expression nested too deeply", "the limit is reached here"};
    if (k.kind == Tok::Punct && k.text == "-") {
      ++i;
      Value v = eval_unary(t, i, depth + 1);
      if (v.kind == Value::Unknown) return v;
      if (v.kind != Value::Integer) cannot_evaluate(k);
      return integer(negate(v.number, k), k);
    }
    Value v = eval_primary(t, i, depth);
    while (i + 1 < t.size() && t[i].text == "." && t[i + 1].kind == Tok::Ident) {
      v = member(v, t[i + 1]);
      i += 2;
    }
    return v;
  }

  Value eval_primary(const std::vector<Token>& t, size_t& i, int depth) {
    const Token& k = t[i];
    if (k.kind == Tok::Punct && k.text == "(") {
      ++i;
      Value v = eval_sum(t, i, depth + 1);
      if (i >= t.size() || t[i].text != ")") cannot_evaluate(i < t.size() ? t[i] : k);
      ++i;
      return v;
    }
    if (k.kind == Tok::Number) {
      ++i;
      if (auto n = integer_literal(k)) return integer(*n, k);
      return unknown(k);
    }
    if (k.kind != Tok::Ident) cannot_evaluate(k);
    ++i;
    // A constructor or a function: `vecN<T>(...)` names its element type in a template list.
    TypeRef callee{k.text, k.offset, {}, {}, false};
    if (i + 2 < t.size() && t[i].text == "<" && k.text.size() == 4 && k.text.substr(0, 3) == "vec" &&
        t[i + 1].kind == Tok::Ident && t[i + 2].text == ">") {
      callee.args.push_back(TypeRef{t[i + 1].text, t[i + 1].offset, {}, {}, false});
      i += 3;
    } else if (i < t.size() && t[i].text == "<") {
      cannot_evaluate(k);  // array<...>(...), matrices: not evaluated
    }
    if (i < t.size() && t[i].text == "(") {
      std::vector<Value> args;
      ++i;
      while (i < t.size() && t[i].text != ")") {
        args.push_back(eval_sum(t, i, depth + 1));
        if (i < t.size() && t[i].text == ",") ++i;
        else break;
      }
      if (i >= t.size() || t[i].text != ")") cannot_evaluate(i < t.size() ? t[i] : k);
      ++i;
      return construct(callee, args, k);
    }
    if (!callee.args.empty()) cannot_evaluate(k);
    auto it = const_index_.find(k.text);
    if (it == const_index_.end()) {
      if (k.text == "true" || k.text == "false") return unknown(k);
      throw ParseError{k.offset, k.text.size(), "unresolved value '" + k.text + "'", "not a constant"};
    }
    const Constant& c = consts_[it->second];
    if (c.error) throw *c.error;
    if (!c.result) cannot_evaluate(k);  // a constant reached while its own value is read
    return *c.result;
  }

  // The integer type of a scalar or vector type (after aliases) and its width: 0 for a scalar,
  // else the vector's size; nullopt for any other type.
  std::optional<std::pair<IntType, uint32_t>> integer_type(const TypeRef& type) {
    const TypeRef& t = unaliased(type);
    if (type_index_.count(t.name)) return std::nullopt;  // a struct
    const std::string_view n = t.name;
    if (n == "i32" || n == "u32") return std::pair{n == "i32" ? IntType::I32 : IntType::U32, 0u};
    if (n.size() < 4 || n.substr(0, 3) != "vec" || n[3] < '2' || n[3] > '4') return std::nullopt;
    const uint32_t count = uint32_t(n[3] - '0');
    if (n.size() == 5 && (n[4] == 'i' || n[4] == 'u')) return std::pair{n[4] == 'i' ? IntType::I32 : IntType::U32, count};
    if (n.size() == 4 && t.args.size() == 1)
      if (auto e = integer_type(t.args[0]); e && e->second == 0) return std::pair{e->first, count};
    return std::nullopt;
  }

  // A value taking the declared type of a constant or a struct member: abstract integers take
  // the integer type; any other type is kept as it is.
  Value typed(const Value& v, const TypeRef& type, const Token& at) {
    auto it = integer_type(type);
    if (!it || v.kind == Value::Unknown) return v;
    if (it->second == 0) {
      if (v.kind != Value::Integer) cannot_evaluate(at);
      return integer(materialize(v.number, it->first, at), v.at);
    }
    if (v.kind != Value::Vector || v.parts.size() != it->second) cannot_evaluate(at);
    Value out = v;
    for (auto& p : out.parts) p = integer(materialize(p.number, it->first, at), p.at);
    return out;
  }

  // The zero value of an integer scalar or vector type; Unknown for other types.
  Value zero(const TypeRef& type, const Token& at) {
    auto it = integer_type(type);
    if (!it) return unknown(at);
    Value n = integer(Integer{it->first, 0}, at);
    if (it->second == 0) return n;
    return Value{Value::Vector, {}, std::vector<Value>(it->second, n), 0, at};
  }

  Value construct(const TypeRef& callee, const std::vector<Value>& args, const Token& at) {
    const TypeRef& t = unaliased(callee);
    if (auto s = type_index_.find(t.name); s != type_index_.end()) {
      const NamedType& type = types_[s->second];
      if (!args.empty() && args.size() != type.members.size())
        throw ParseError{at.offset, at.text.size(), "wrong number of arguments for '" + type.name + "'", "here"};
      Value out{Value::Struct, {}, {}, s->second, at};
      for (size_t m = 0; m < type.members.size(); ++m)
        out.parts.push_back(args.empty() ? zero(type.members[m].type, at) : typed(args[m], type.members[m].type, at));
      return out;
    }
    for (const auto& a : args)
      if (a.kind == Value::Unknown) return a;
    auto it = integer_type(t);
    const bool inferred = !it && t.args.empty() && t.name.size() == 4 && t.name.substr(0, 3) == "vec" &&
                          t.name[3] >= '2' && t.name[3] <= '4';
    if (!it && !inferred) return unknown(at);  // a float or bool type, a builtin function
    const uint32_t count = it ? it->second : uint32_t(t.name[3] - '0');
    if (count == 0) {  // i32(x), u32(x)
      if (args.size() > 1 || (args.size() == 1 && args[0].kind != Value::Integer)) cannot_evaluate(at);
      return integer(args.empty() ? Integer{it->first, 0} : convert(args[0].number, it->first, at), at);
    }
    // A vector: of one vector of its size (a conversion), of one scalar (repeated), or of its
    // components, which may come from smaller vectors.
    std::vector<Integer> parts;
    for (const auto& a : args) {
      if (a.kind == Value::Integer) parts.push_back(a.number);
      else if (a.kind == Value::Vector)
        for (const auto& p : a.parts) parts.push_back(p.number);
      else cannot_evaluate(at);
    }
    const bool conversion = it && args.size() == 1 && args[0].kind == Value::Vector;
    if (parts.empty()) parts.push_back(Integer{it ? it->first : IntType::Abstract, 0});
    if (parts.size() == 1 && !conversion) parts.resize(count, parts[0]);
    if (parts.size() != count)
      throw ParseError{at.offset, at.text.size(), "wrong number of components for '" + t.name + "'", "here"};
    IntType type = it ? it->first : IntType::Abstract;
    for (const auto& p : parts)
      if (!it && p.type != IntType::Abstract) type = p.type;
    Value out{Value::Vector, {}, {}, 0, at};
    for (const auto& p : parts) out.parts.push_back(integer(conversion ? convert(p, type, at) : materialize(p, type, at), at));
    return out;
  }

  // `v.name`: a struct's member or a vector's components (x, y, z, w or r, g, b, a).
  Value member(const Value& v, const Token& name) {
    if (v.kind == Value::Unknown) return v;
    if (v.kind == Value::Struct) {
      const NamedType& s = types_[v.type];
      for (size_t m = 0; m < s.members.size(); ++m)
        if (s.members[m].name == name.text) return v.parts[m];
      throw ParseError{name.offset, name.text.size(), "struct '" + s.name + "' has no member '" + name.text + "'", "here"};
    }
    const std::string_view n = name.text;
    const std::string_view set = n.find_first_of("xyzw") != std::string_view::npos ? "xyzw" : "rgba";
    Value out{Value::Vector, {}, {}, 0, name};
    for (char c : n) {
      const size_t k = set.find(c);
      if (v.kind != Value::Vector || k >= v.parts.size() || n.size() > 4)
        throw ParseError{name.offset, name.text.size(), "invalid member access '." + name.text + "'", "here"};
      out.parts.push_back(v.parts[k]);
    }
    return out.parts.size() == 1 ? out.parts[0] : out;
  }

  // An integer the layout needs (an attribute's argument, an array's count) of at least `least`;
  // otherwise the diagnostic `what` at `at`, or one that says why the value is not known.
  int64_t layout_number(const std::vector<Token>& tokens, int64_t least, const Token& at, const std::string& what) {
    Value v = value_of(tokens);
    if (v.kind == Value::Unknown) cannot_evaluate(v.at);
    if (v.kind != Value::Integer || v.number.value < least)
      throw ParseError{at.offset, std::max<size_t>(1, at.text.size()), what, "here"};
    return v.number.value;
  }

  // An attribute's value within [least, UINT32_MAX], or a diagnostic.
  uint32_t attribute_number(const Attribute& a, int64_t least) {
    const Token at{Tok::Attr, "@" + a.name, a.offset};
    const std::string what =
        std::string("expected a ") + (least > 0 ? "positive" : "non-negative") + " integer in @" + a.name;
    const int64_t v = layout_number(a.args[0], least, at, what);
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
        if (!count && peek().kind == Tok::Ident && !const_index_.count(peek().text)) {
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
    type_index_.emplace(t.name, types_.size());
    types_.push_back(std::move(t));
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
      const_index_.emplace(c.name, consts_.size());
      consts_.push_back(std::move(c));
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

  // The type `type` names once aliases are followed: a struct of the module or a predeclared type.
  const TypeRef& unaliased(const TypeRef& type) {
    const TypeRef* t = &type;
    for (size_t steps = 0;; ++steps) {
      auto it = type_index_.find(t->name);
      if (it == type_index_.end() || types_[it->second].is_struct) return *t;
      if (steps > types_.size()) resolve_type(it->second);  // aliases in a cycle: refused there
      t = &types_[it->second].target;
    }
  }

  // The declared types a type names, directly or in its template arguments (bounded by the
  // parser's nesting limit).
  void named_types(const TypeRef& t, std::vector<size_t>& out) const {
    if (auto it = type_index_.find(t.name); it != type_index_.end()) {
      out.push_back(it->second);
      return;
    }
    for (const auto& a : t.args) named_types(a, out);
  }

  // Lays out the declared type `index` and everything it contains, each once.
  const NamedType& resolve_type(size_t index) {
    auto deps = [&](size_t n) {
      std::vector<size_t> out;
      if (types_[n].is_struct)
        for (const auto& m : types_[n].members) named_types(m.type, out);
      else
        named_types(types_[n].target, out);
      return out;
    };
    auto compute = [&](size_t n) {
      NamedType& t = types_[n];
      t.layout = t.is_struct ? struct_layout(t.members, t.placed) : layout_of(t.target);
    };
    resolve_in_order(types_, index, deps, compute, [&](const std::vector<size_t>& path) { refuse_cycle(types_, path); });
    return types_[index];
  }

  static std::optional<Layout> scalar_layout(std::string_view n) {
    if (n == "f32" || n == "i32" || n == "u32" || n == "bool") return Layout{4, 4};
    if (n == "f16") return Layout{2, 2};
    return std::nullopt;
  }

  static Layout vector_layout(uint32_t n, Layout s) { return Layout{(n == 2 ? 2 : 4) * s.size, n * s.size}; }

  // The element of a predeclared short vector or matrix name: 'f', 'i', 'u' or 'h' after `prefix`.
  static std::optional<Layout> suffix_element(std::string_view n, size_t prefix, bool integers) {
    if (n.size() != prefix + 1) return std::nullopt;
    char e = n[prefix];
    if (e == 'h') return Layout{2, 2};
    if (e == 'f' || (integers && (e == 'i' || e == 'u'))) return Layout{4, 4};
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
    if (auto it = type_index_.find(t.name); it != type_index_.end()) return resolve_type(it->second).layout;
    const std::string_view n = t.name;
    if (auto s = scalar_layout(n)) return *s;
    if (n == "atomic") return element_of(t);
    // vec2f, vec3i, vec4h, ... and vecN<T>
    if (n.size() >= 4 && n.substr(0, 3) == "vec" && n[3] >= '2' && n[3] <= '4') {
      const uint32_t count = uint32_t(n[3] - '0');
      if (n.size() == 4) return vector_layout(count, element_of(t));
      if (auto e = suffix_element(n, 4, true); e && t.args.empty()) return vector_layout(count, *e);
    }
    // mat4x4f, mat3x2h, ... and matCxR<T>
    if (n.size() >= 6 && n.substr(0, 3) == "mat" && n[4] == 'x' && n[3] >= '2' && n[3] <= '4' && n[5] >= '2' && n[5] <= '4') {
      const uint32_t cols = uint32_t(n[3] - '0'), rows = uint32_t(n[5] - '0');
      std::optional<Layout> e;
      if (n.size() == 6) e = element_of(t);
      else if (t.args.empty()) e = suffix_element(n, 6, false);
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
      count = uint64_t(layout_number(t.value_tokens, 1, at, "array count must be a positive constant integer"));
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
    if (auto u = type_index_.find(unaliased(TypeRef{"Uniforms", 0, {}, {}, false}).name);
        u != type_index_.end() && types_[u->second].is_struct) {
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
