// Constructors and member access of constant values, over the scalar arithmetic of scalar.h.
#include "gpu/wgsl/value.h"

#include <algorithm>

#include "gpu/wgsl/constant.h"

namespace gpu::wgsl {
namespace {

// A computed scalar or vector type: its element type and its size, 0 for a scalar.
struct Shape {
  ScalarType element;
  uint32_t size;
};

// The computed scalar type named "i32", "u32", "f32", or by a vector name's letter.
std::optional<ScalarType> scalar_named(std::string_view n) {
  if (n == "i32" || n == "i") return ScalarType::I32;
  if (n == "u32" || n == "u") return ScalarType::U32;
  if (n == "f32" || n == "f") return ScalarType::F32;
  return std::nullopt;
}

// The shape of `type` once aliases are followed; nullopt for a struct or a type not computed.
std::optional<Shape> shape_of(const Module& m, const TypeRef& type) {
  const TypeRef& t = unaliased(m, type);
  if (m.type_index.count(t.name)) return std::nullopt;  // a struct
  if (auto s = scalar_named(t.name)) return Shape{*s, 0};
  auto v = vector_name(t.name);
  if (!v) return std::nullopt;
  if (v->element) {
    auto e = scalar_named(std::string_view(&v->element, 1));
    return e && t.args.empty() ? std::optional<Shape>(Shape{*e, v->size}) : std::nullopt;
  }
  if (t.args.size() != 1) return std::nullopt;
  auto e = shape_of(m, t.args[0]);
  return e && e->size == 0 ? std::optional<Shape>(Shape{e->element, v->size}) : std::nullopt;
}

Value vector_of(const std::vector<Scalar>& parts, const Token& at) {
  Value out{Value::Vector, {}, {}, 0, at};
  for (const auto& p : parts) out.parts.push_back(scalar(p, at));
  return out;
}

// The zero value of a computed type; Unknown for other types.
Value zero(const Module& m, const TypeRef& type, const Token& at) {
  auto s = shape_of(m, type);
  if (!s) return unknown(at);
  const Scalar n = materialize(Scalar{}, s->element, at);
  return s->size == 0 ? scalar(n, at) : vector_of(std::vector<Scalar>(s->size, n), at);
}

Value construct_struct(const Module& m, size_t index, const std::vector<Value>& args, const Token& at) {
  const NamedType& type = m.types[index];
  if (!args.empty() && args.size() != type.members.size())
    throw ParseError{at.offset, at.text.size(), "wrong number of arguments for '" + type.name + "'", "here"};
  Value out{Value::Struct, {}, {}, index, at};
  for (size_t i = 0; i < type.members.size(); ++i)
    out.parts.push_back(args.empty() ? zero(m, type.members[i].type, at) : typed(m, args[i], type.members[i].type, at));
  return out;
}

// A vector of `size` components: of one vector of its size (a conversion), of one scalar
// (repeated), or of its components, which may come from smaller vectors. `element` is the
// element type named, or nullopt where the components give it (`vec3(...)`).
Value construct_vector(uint32_t size, std::optional<ScalarType> element, const std::vector<Value>& args,
                       const Token& at, const std::string& name) {
  std::vector<Scalar> parts;
  for (const auto& a : args) {
    if (a.kind == Value::Scalar) parts.push_back(a.number);
    else if (a.kind == Value::Vector)
      for (const auto& p : a.parts) parts.push_back(p.number);
    else cannot_evaluate(at);
  }
  const bool conversion = element && args.size() == 1 && args[0].kind == Value::Vector;
  if (parts.empty()) parts.push_back(Scalar{});
  if (parts.size() == 1 && !conversion) parts.resize(size, parts[0]);
  if (parts.size() != size)
    throw ParseError{at.offset, at.text.size(), "wrong number of components for '" + name + "'", "here"};
  ScalarType type = element ? *element : parts[0].type;
  for (const auto& p : parts)
    if (!element) type = common_type(type, p.type).value_or(p.type);  // a mismatch is refused below
  for (auto& p : parts) p = conversion ? convert(p, type, at) : materialize(p, type, at);
  return vector_of(parts, at);
}

}  // namespace

void cannot_evaluate(const Token& at) {
  throw ParseError{at.offset, std::max<size_t>(1, at.text.size()), "cannot evaluate this constant expression",
                   "not evaluated"};
}

Value typed(const Module& m, const Value& v, const TypeRef& type, const Token& at) {
  if (v.kind == Value::Unknown) return v;
  const TypeRef& t = unaliased(m, type);
  if (auto s = m.type_index.find(t.name); s != m.type_index.end())
    return v.kind == Value::Struct && v.type == s->second ? v : unknown(at);
  auto shape = shape_of(m, t);
  if (!shape) return unknown(at);
  if (shape->size == 0) {
    if (v.kind != Value::Scalar) cannot_evaluate(at);
    return scalar(materialize(v.number, shape->element, at), v.at);
  }
  if (v.kind != Value::Vector || v.parts.size() != shape->size) cannot_evaluate(at);
  Value out = v;
  for (auto& p : out.parts) p = scalar(materialize(p.number, shape->element, at), p.at);
  return out;
}

Value construct(const Module& m, const TypeRef& callee, const std::vector<Value>& args, const Token& at) {
  const TypeRef& t = unaliased(m, callee);
  if (auto s = m.type_index.find(t.name); s != m.type_index.end()) return construct_struct(m, s->second, args, at);
  for (const auto& a : args)
    if (a.kind == Value::Unknown) return a;
  if (auto shape = shape_of(m, t)) {
    if (shape->size > 0) return construct_vector(shape->size, shape->element, args, at, t.name);
    if (args.size() > 1 || (args.size() == 1 && args[0].kind != Value::Scalar)) cannot_evaluate(at);
    return scalar(args.empty() ? materialize(Scalar{}, shape->element, at) : convert(args[0].number, shape->element, at), at);
  }
  if (auto v = vector_name(t.name); v && !v->element && t.args.empty())
    return construct_vector(v->size, std::nullopt, args, at, t.name);
  return unknown(at);  // a bool or f16 type, a builtin function
}

Value member(const Module& m, const Value& v, const Token& name) {
  if (v.kind == Value::Unknown) return v;
  if (v.kind == Value::Struct) {
    const NamedType& s = m.types[v.type];
    for (size_t i = 0; i < s.members.size(); ++i)
      if (s.members[i].name == name.text) return v.parts[i];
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

}  // namespace gpu::wgsl
