// Integer arithmetic of constant expressions on 128-bit intermediates, checked against the range
// of abstract-int or wrapped into i32 and u32.
#include "gpu/wgsl/integer.h"

#include <charconv>

namespace gpu {
namespace {

bool fits(__int128 v, ScalarType t) {
  switch (t) {
    case ScalarType::AbstractInt: return v >= INT64_MIN && v <= INT64_MAX;
    case ScalarType::I32: return v >= INT32_MIN && v <= INT32_MAX;
    case ScalarType::U32: return v >= 0 && v <= UINT32_MAX;
    default: return false;
  }
}

// The result of + - * and negation: modulo 2^32 in i32 and u32, exact or refused in abstract-int.
Scalar wrapped(__int128 v, ScalarType t, const Token& at, const std::string& what) {
  if (t == ScalarType::AbstractInt) return integer_in(v, t, at, what);
  return reinterpret(Scalar{ScalarType::U32, int64_t(uint32_t(uint64_t(v)))}, t);
}

}  // namespace

Scalar integer_in(__int128 v, ScalarType to, const Token& at, const std::string& what) {
  if (!fits(v, to)) refuse_value(at, what, to);
  return Scalar{to, int64_t(v)};
}

Scalar reinterpret(Scalar a, ScalarType to) {
  const uint32_t bits = uint32_t(a.integer);
  return Scalar{to, to == ScalarType::I32 ? int64_t(int32_t(bits)) : int64_t(bits)};
}

std::optional<Scalar> integer_literal(const Token& literal) {
  std::string_view s = literal.text;
  const bool hex = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (s.find_first_of(hex ? ".pP" : ".eEfh") != std::string_view::npos) return std::nullopt;
  ScalarType type = ScalarType::AbstractInt;
  if (s.back() == 'i' || s.back() == 'u') {
    type = s.back() == 'i' ? ScalarType::I32 : ScalarType::U32;
    s.remove_suffix(1);
  }
  if (hex) s.remove_prefix(2);
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, hex ? 16 : 10);
  if (ec == std::errc::result_out_of_range) refuse_value(literal, literal.text, type);
  if (ec != std::errc() || end != s.data() + s.size() || (!hex && s.size() > 1 && s[0] == '0'))
    throw ParseError{literal.offset, literal.text.size(), "invalid integer literal '" + literal.text + "'", "here"};
  return integer_in(v, type, literal, literal.text);
}

Scalar integer_arithmetic(ScalarType type, int64_t a, const Token& op, int64_t b) {
  const std::string what = std::to_string(a) + " " + op.text + " " + std::to_string(b);
  const __int128 x = a, y = b;
  if (op.text == "+") return wrapped(x + y, type, op, what);
  if (op.text == "-") return wrapped(x - y, type, op, what);
  if (op.text == "*") return wrapped(x * y, type, op, what);
  if (y == 0) throw ParseError{op.offset, op.text.size(), "integer division by zero is invalid", "'" + what + "'"};
  // The least value of a signed type divided by -1 overflows; so does its remainder, by rule.
  if (y == -1 && !fits(x - 1, type)) refuse_value(op, what, type);
  return integer_in(op.text == "/" ? x / y : x % y, type, op, what);
}

Scalar integer_negate(Scalar a, const Token& op) {
  if (a.type == ScalarType::U32) throw ParseError{op.offset, op.text.size(), "no operator '-' for 'u32'", "here"};
  // Built by appending: a concatenation with a literal first draws a false -Wrestrict from g++ 12.
  std::string what(a.integer < 0 ? "-(" : "-");
  what.append(std::to_string(a.integer)).append(a.integer < 0 ? ")" : "");
  return wrapped(-__int128(a.integer), a.type, op, what);
}

}  // namespace gpu
