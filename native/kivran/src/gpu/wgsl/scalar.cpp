// The scalar types of constant expressions and the conversions between them; the arithmetic
// itself is integer.cpp's or floating.cpp's.
#include "gpu/wgsl/scalar.h"

#include <charconv>

#include "gpu/wgsl/floating.h"
#include "gpu/wgsl/integer.h"

namespace gpu {
namespace {

bool is_abstract(ScalarType t) { return t == ScalarType::AbstractInt || t == ScalarType::AbstractFloat; }

// Whether an abstract value of type `from` may take the type `to`: abstract-int any type,
// abstract-float the float types.
bool takes(ScalarType from, ScalarType to) {
  // Concrete types take only themselves; abstract-float never takes an integer type, so
  // takes(AbstractFloat, I32) is false.
  return from == to || from == ScalarType::AbstractInt || (from == ScalarType::AbstractFloat && is_float(to));
}

[[noreturn]] void refuse_type(const Token& at, ScalarType from, ScalarType to) {
  // The error spans the whole token `at`, so the carets cover its full text.
  throw ParseError{at.offset, at.text.size(), "cannot use a value of type '" + type_name(from) + "' as '" + type_name(to) + "'",
                   "here"};
}

}  // namespace

bool is_float(ScalarType type) { return type == ScalarType::AbstractFloat || type == ScalarType::F32; }

std::string type_name(ScalarType type) {
  switch (type) {
    case ScalarType::AbstractInt: return "abstract-int";
    case ScalarType::I32: return "i32";
    case ScalarType::U32: return "u32";
    case ScalarType::AbstractFloat: return "abstract-float";
    case ScalarType::F32: return "f32";
  }
  return "";
}

std::string value_text(const Scalar& s) {
  // Integers print in decimal; floats get std::to_chars' shortest round-tripping text, and an f32
  // is cast to float first so its digits are the float's, e.g. "0.1" rather than the double's
  // longer expansion.
  if (!is_float(s.type)) return std::to_string(s.integer);
  char text[32];
  auto end = s.type == ScalarType::F32 ? std::to_chars(text, text + sizeof text, float(s.real)).ptr
                                       : std::to_chars(text, text + sizeof text, s.real).ptr;
  return std::string(text, end);
}

void refuse_value(const Token& at, const std::string& what, ScalarType type) {
  throw ParseError{at.offset, at.text.size(), "'" + what + "' cannot be represented as '" + type_name(type) + "'",
                   "out of range"};
}

std::optional<Scalar> literal(const Token& literal) {
  // An integer literal is tried first; on nullopt the float reader decides, and its nullopt for an
  // f16 literal passes through.
  if (auto n = integer_literal(literal)) return n;
  return float_literal(literal);
}

std::optional<ScalarType> common_type(ScalarType a, ScalarType b) {
  // Two abstract types meet at abstract-float unless equal; otherwise the abstract one takes the
  // concrete one: (AbstractInt, U32) gives U32, while (I32, U32) and (AbstractFloat, I32) give
  // nullopt.
  if (is_abstract(a) && is_abstract(b)) return a == b ? a : ScalarType::AbstractFloat;
  if (takes(a, b)) return b;
  if (takes(b, a)) return a;
  return std::nullopt;
}

Scalar materialize(Scalar a, ScalarType to, const Token& at) {
  if (a.type == to) return a;
  // Only abstract values change type here, so an i32 where u32 is expected is refused; explicit
  // conversion is convert's.
  if (!is_abstract(a.type) || !takes(a.type, to)) refuse_type(at, a.type, to);
  if (a.type == ScalarType::AbstractFloat) return float_in(a.real, to, at, value_text(a));
  if (is_float(to)) return float_of_integer(a.integer, to, at);
  return integer_in(a.integer, to, at, value_text(a));
}

Scalar convert(Scalar a, ScalarType to, const Token& at) {
  if (a.type == to) return a;
  // Conversions an abstract value could make implicitly reuse materialize and its range checks.
  if (a.type == ScalarType::AbstractInt || (a.type == ScalarType::AbstractFloat && is_float(to))) return materialize(a, to, at);
  if (is_float(to)) return is_float(a.type) ? a : float_of_integer(a.integer, to, at);
  // A float becomes an integer through integer_of_float; i32 and u32 pass to each other through
  // reinterpret.
  return is_float(a.type) ? integer_of_float(a.real, to) : reinterpret(a, to);
}

Scalar arithmetic(Scalar a, const Token& op, Scalar b) {
  const std::optional<ScalarType> common = common_type(a.type, b.type);
  if (!common)
    throw ParseError{op.offset, op.text.size(),
                     "no operator '" + op.text + "' for '" + type_name(a.type) + "' and '" + type_name(b.type) + "'",
                     "here"};
  const ScalarType t = *common;
  // Both operands take the common type first, so in 3 + 2u the 3 is checked to fit u32 before the
  // addition.
  a = materialize(a, t, op);
  b = materialize(b, t, op);
  return is_float(t) ? float_arithmetic(t, a.real, op, b.real) : integer_arithmetic(t, a.integer, op, b.integer);
}

Scalar negate(Scalar a, const Token& op) {
  // Negating a double is exact, so a float keeps its type with no rounding step.
  if (is_float(a.type)) return Scalar{a.type, 0, -a.real};
  return integer_negate(a, op);
}

}  // namespace gpu
