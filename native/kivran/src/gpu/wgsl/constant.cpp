// The evaluation of constant expressions: a recursive descent over an expression's tokens,
// bounded in depth, on values that carry the token they came from for their diagnostics.
#include "gpu/wgsl/constant.h"

#include <algorithm>
#include <utility>

namespace gpu::wgsl {
namespace {

struct Evaluator {
  Module& m;

  // The value of `tokens`, with every constant they name resolved (each once) first.
  Value value_of(const std::vector<Token>& tokens) {
    for (size_t c : named_constants(tokens))
      resolve_in_order(m.consts, c, [&](size_t n) { return named_constants(m.consts[n].value); },
                       [&](size_t n) { resolve_constant(m.consts[n]); },
                       [&](const std::vector<size_t>& path) { refuse_cycle(m.consts, path); });
    size_t i = 0;
    Value v = eval_sum(tokens, i, 0);
    if (i != tokens.size()) cannot_evaluate(tokens[i]);
    return v;
  }

  std::vector<size_t> named_constants(const std::vector<Token>& tokens) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].kind != Tok::Ident || (i > 0 && tokens[i - 1].text == ".")) continue;
      if (auto it = m.const_index.find(tokens[i].text); it != m.const_index.end()) out.push_back(it->second);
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
    if (i >= t.size()) cannot_evaluate(t.empty() ? Token{} : t.back());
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
    auto it = m.const_index.find(k.text);
    if (it == m.const_index.end()) {
      if (k.text == "true" || k.text == "false") return unknown(k);
      throw ParseError{k.offset, k.text.size(), "unresolved value '" + k.text + "'", "not a constant"};
    }
    const Constant& c = m.consts[it->second];
    if (c.error) throw *c.error;
    if (!c.result) cannot_evaluate(k);  // a constant reached while its own value is read
    return *c.result;
  }

  // The integer type of a scalar or vector type (after aliases) and its width: 0 for a scalar,
  // else the vector's size; nullopt for any other type.
  std::optional<std::pair<IntType, uint32_t>> integer_type(const TypeRef& type) {
    const TypeRef& t = unaliased(m, type);
    if (m.type_index.count(t.name)) return std::nullopt;  // a struct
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
    const TypeRef& t = unaliased(m, callee);
    if (auto s = m.type_index.find(t.name); s != m.type_index.end()) {
      const NamedType& type = m.types[s->second];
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
      const NamedType& s = m.types[v.type];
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
};

}  // namespace

const TypeRef& unaliased(const Module& m, const TypeRef& type) {
  const TypeRef* t = &type;
  for (size_t steps = 0;; ++steps) {
    auto it = m.type_index.find(t->name);
    if (it == m.type_index.end() || m.types[it->second].is_struct) return *t;
    if (steps > m.types.size()) {  // more steps than aliases: this one is on a cycle
      std::vector<size_t> path{it->second};
      do path.push_back(m.type_index.at(m.types[path.back()].target.name));
      while (path.back() != path.front());
      refuse_cycle(m.types, path);
    }
    t = &m.types[it->second].target;
  }
}

Value constant_value(Module& module, const std::vector<Token>& tokens) { return Evaluator{module}.value_of(tokens); }

int64_t layout_number(Module& module, const std::vector<Token>& tokens, int64_t least, const Token& at,
                      const std::string& what) {
  return Evaluator{module}.layout_number(tokens, least, at, what);
}

}  // namespace gpu::wgsl
