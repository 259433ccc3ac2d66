// Integer arithmetic of constant expressions on 128-bit intermediates, checked against the range
// of abstract-int or wrapped into i32 and u32.
#include "gpu/wgsl/integer.h"

#include <charconv>

namespace gpu {
namespace {

bool fits(__int128 v, IntType t) {
  switch (t) {
    case IntType::Abstract: return v >= INT64_MIN && v <= INT64_MAX;
    case IntType::I32: return v >= INT32_MIN && v <= INT32_MAX;
    case IntType::U32: return v >= 0 && v <= UINT32_MAX;
  }
  return false;
}

[[noreturn]] void refuse(const Token& at, const std::string& what, IntType t) {
  throw ParseError{at.offset, at.text.size(), "'" + what + "' cannot be represented as '" + type_name(t) + "'",
                   "out of range"};
}

Integer checked(__int128 v, IntType t, const Token& at, const std::string& what) {
  if (!fits(v, t)) refuse(at, what, t);
  return Integer{t, int64_t(v)};
}

// The result of + - * and negation: modulo 2^32 in i32 and u32, exact or refused in abstract-int.
Integer wrapped(__int128 v, IntType t, const Token& at, const std::string& what) {
  if (t == IntType::Abstract) return checked(v, t, at, what);
  const uint32_t bits = uint32_t(uint64_t(v));
  return Integer{t, t == IntType::I32 ? int64_t(int32_t(bits)) : int64_t(bits)};
}

}  // namespace

std::string type_name(IntType type) {
  return type == IntType::I32 ? "i32" : type == IntType::U32 ? "u32" : "abstract-int";
}

std::optional<Integer> integer_literal(const Token& literal) {
  std::string_view s = literal.text;
  const bool hex = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (s.find_first_of(hex ? ".pP" : ".eEfh") != std::string_view::npos) return std::nullopt;
  IntType type = IntType::Abstract;
  if (s.back() == 'i' || s.back() == 'u') {
    type = s.back() == 'i' ? IntType::I32 : IntType::U32;
    s.remove_suffix(1);
  }
  if (hex) s.remove_prefix(2);
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, hex ? 16 : 10);
  if (ec == std::errc::result_out_of_range) refuse(literal, literal.text, type);
  if (ec != std::errc() || end != s.data() + s.size() || (!hex && s.size() > 1 && s[0] == '0'))
    throw ParseError{literal.offset, literal.text.size(), "invalid integer literal '" + literal.text + "'", "here"};
  return checked(v, type, literal, literal.text);
}

Integer materialize(Integer a, IntType to, const Token& at) {
  if (a.type == to) return a;
  if (a.type != IntType::Abstract)
    throw ParseError{at.offset, at.text.size(),
                     "cannot use a value of type '" + type_name(a.type) + "' as '" + type_name(to) + "'", "here"};
  return checked(a.value, to, at, std::to_string(a.value));
}

Integer convert(Integer a, IntType to, const Token& at) {
  if (a.type == IntType::Abstract || to == IntType::Abstract) return materialize(a, to, at);
  if (to == IntType::I32) return Integer{to, int32_t(uint32_t(a.value))};
  return Integer{to, int64_t(uint32_t(a.value))};
}

Integer arithmetic(Integer a, const Token& op, Integer b) {
  if (a.type != b.type) {
    if (a.type == IntType::Abstract) a = materialize(a, b.type, op);
    else if (b.type == IntType::Abstract) b = materialize(b, a.type, op);
    else
      throw ParseError{op.offset, op.text.size(),
                       "no operator '" + op.text + "' for '" + type_name(a.type) + "' and '" + type_name(b.type) + "'",
                       "here"};
  }
  const std::string what = std::to_string(a.value) + " " + op.text + " " + std::to_string(b.value);
  const __int128 x = a.value, y = b.value;
  if (op.text == "+") return wrapped(x + y, a.type, op, what);
  if (op.text == "-") return wrapped(x - y, a.type, op, what);
  if (op.text == "*") return wrapped(x * y, a.type, op, what);
  if (y == 0) throw ParseError{op.offset, op.text.size(), "integer division by zero is invalid", "'" + what + "'"};
  // The least value of a signed type divided by -1 overflows; so does its remainder, by rule.
  if (y == -1 && !fits(x - 1, a.type)) refuse(op, what, a.type);
  return checked(op.text == "/" ? x / y : x % y, a.type, op, what);
}

Integer negate(Integer a, const Token& op) {
  if (a.type == IntType::U32)
    throw ParseError{op.offset, op.text.size(), "no operator '-' for 'u32'", "here"};
  // Built by appending: a concatenation with a literal first draws a false -Wrestrict from g++ 12.
  std::string what(a.value < 0 ? "-(" : "-");
  what.append(std::to_string(a.value)).append(a.value < 0 ? ")" : "");
  return wrapped(-__int128(a.value), a.type, op, what);
}

}  // namespace gpu
