// The evaluation of constant expressions: a recursive descent over an expression's tokens,
// bounded in depth, on values that carry the token they came from for their diagnostics.
#include "gpu/wgsl/constant.h"

#include "gpu/wgsl/value.h"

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
        c.result = unknown(Token{Tok::Ident, c.name, c.offset});
        return;
      }
      Value v = value_of(c.value);
      c.result = c.type ? typed(m, v, *c.type, c.value.front()) : v;
    } catch (const ParseError& e) {
      c.error = e;
    }
  }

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
    if (a.kind != Value::Scalar || b.kind != Value::Scalar) cannot_evaluate(op);
    return scalar(arithmetic(a.number, op, b.number), op);
  }

  Value eval_unary(const std::vector<Token>& t, size_t& i, int depth) {
    if (i >= t.size()) cannot_evaluate(t.empty() ? Token{} : t.back());
    const Token& k = t[i];
    if (depth > kMaxNesting)
      throw ParseError{k.offset, k.text.size(), "expression nested too deeply", "the limit is reached here"};
    if (k.kind == Tok::Punct && k.text == "-") {
      ++i;
      Value v = eval_unary(t, i, depth + 1);
      if (v.kind == Value::Unknown) return v;
      if (v.kind != Value::Scalar) cannot_evaluate(k);
      return scalar(negate(v.number, k), k);
    }
    Value v = eval_primary(t, i, depth);
    while (i + 1 < t.size() && t[i].text == "." && t[i + 1].kind == Tok::Ident) {
      v = member(m, v, t[i + 1]);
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
      if (auto n = literal(k)) return scalar(*n, k);
      return unknown(k);
    }
    if (k.kind != Tok::Ident) cannot_evaluate(k);
    ++i;
    // A constructor or a function: `vecN<T>(...)` names its element type in a template list.
    TypeRef callee{k.text, k.offset, {}, {}, false};
    if (auto v = vector_name(k.text); v && !v->element && i + 2 < t.size() && t[i].text == "<" &&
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
      return construct(m, callee, args, k);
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

  // An integer the layout needs (an attribute's argument, an array's count) of at least `least`;
  // otherwise the diagnostic `what` at `at`, or one that says why the value is not known.
  int64_t layout_number(const std::vector<Token>& tokens, int64_t least, const Token& at, const std::string& what) {
    Value v = value_of(tokens);
    if (v.kind == Value::Unknown) cannot_evaluate(v.at);
    if (v.kind != Value::Scalar || is_float(v.number.type) || v.number.integer < least)
      throw ParseError{at.offset, std::max<size_t>(1, at.text.size()), what, "here"};
    return v.number.integer;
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
