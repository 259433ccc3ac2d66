// Float arithmetic of constant expressions in the host's IEEE binary64 and binary32, which round
// every operation to nearest as WGSL's constant evaluation does.
#include "gpu/wgsl/floating.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

namespace gpu {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `s` (without its suffix) is a float literal's body: a mantissa of digits with at most
// one '.', then an optional exponent ('e' in decimal, 'p' in hex) with at least one digit.
bool well_formed(std::string_view s, bool hex, bool suffixed) {
  size_t i = 0, digits = 0;
  bool point = false, exponent = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '.' && !point) point = true;
    else if (hex ? is_hex_digit(s[i]) : is_digit(s[i])) ++digits;
    else break;
  }
  if (i < s.size() && (hex ? (s[i] == 'p' || s[i] == 'P') : (s[i] == 'e' || s[i] == 'E'))) {
    exponent = true;
    if (++i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == start) return false;
  }
  if (i != s.size() || digits == 0) return false;
  if (hex) return point || exponent;
  // A decimal without '.' or exponent is a float by its suffix alone, without a leading zero.
  return point || exponent || (suffixed && (s.size() == 1 || s[0] != '0'));
}

template <class F>
F parse(std::string_view s, bool hex, bool& in_range) {
  F v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, hex ? std::chars_format::hex : std::chars_format::general);
  in_range = ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
  return v;
}

template <class F>
F apply(F x, const std::string& op, F y, bool& exact_rule) {
  exact_rule = true;
  if (op == "+") return x + y;
  if (op == "-") return x - y;
  if (op == "*") return x * y;
  if (op == "/") return x / y;
  // The remainder is defined as x - y * trunc(x / y), each step rounded; compilers may compute it
  // exactly instead. Where the two differ, the value is left open. Zeros of either sign count as
  // one: only a division by them could tell them apart, and it is refused either way.
  const F rounded = x - y * std::trunc(x / y), exact = std::fmod(x, y);
  exact_rule = std::isfinite(rounded) ? rounded == exact : !std::isfinite(exact);
  return rounded;
}

// A value rounded to f32 once and, first to binary64 and then to f32, twice: where these differ,
// the f32 value depends on the compiler.
[[noreturn]] void refuse_halfway(const Token& at, const std::string& what) {
  throw ParseError{at.offset, at.text.size(),
                   "'" + what + "' is not evaluated: it lies too close to halfway between two f32 values", "here"};
}

}  // namespace

std::optional<Scalar> float_literal(const Token& literal) {
  std::string_view s = literal.text;
  const bool hex = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (hex) s.remove_prefix(2);
  // In hex, 'f' is a digit; it is a suffix only after an exponent.
  const bool suffixed = !s.empty() && (s.back() == 'f' || s.back() == 'h') &&
                        (!hex || s.find_first_of("pP") != std::string_view::npos);
  const char suffix = suffixed ? s.back() : 0;
  if (suffixed) s.remove_suffix(1);
  if (!well_formed(s, hex, suffixed))
    throw ParseError{literal.offset, literal.text.size(), "invalid float literal '" + literal.text + "'", "here"};
  if (suffix == 'h') return std::nullopt;
  const ScalarType type = suffix == 'f' ? ScalarType::F32 : ScalarType::AbstractFloat;
  bool in_range = false;
  const double v = parse<double>(s, hex, in_range);
  if (!in_range || (type == ScalarType::F32 && std::fabs(v) > FLT_MAX)) refuse_value(literal, literal.text, type);
  if (type == ScalarType::F32) {
    const float once = parse<float>(s, hex, in_range);
    if (!in_range) refuse_value(literal, literal.text, type);  // below the least f32
    if (once != float(v)) refuse_halfway(literal, literal.text);
  }
  return float_in(v, type, literal, literal.text);
}

Scalar float_in(double v, ScalarType to, const Token& at, const std::string& what) {
  if (!std::isfinite(v) || (to == ScalarType::F32 && std::fabs(v) > FLT_MAX)) refuse_value(at, what, to);
  return Scalar{to, 0, to == ScalarType::F32 ? double(float(v)) : v};
}

Scalar float_of_integer(int64_t v, ScalarType to, const Token& at) {
  if (to != ScalarType::F32) return Scalar{to, 0, double(v)};
  if (float(v) != float(double(v))) refuse_halfway(at, std::to_string(v));
  return Scalar{to, 0, double(float(v))};
}

Scalar integer_of_float(double v, ScalarType to) {
  const double low = to == ScalarType::I32 ? double(INT32_MIN) : 0.0;
  const double high = to == ScalarType::I32 ? double(INT32_MAX) : double(UINT32_MAX);
  return Scalar{to, int64_t(std::clamp(std::trunc(v), low, high))};
}

Scalar float_arithmetic(ScalarType type, double a, const Token& op, double b) {
  const Scalar x{type, 0, a}, y{type, 0, b};
  const std::string what = value_text(x) + " " + op.text + " " + value_text(y);
  bool exact_rule = true;
  const double r = type == ScalarType::F32 ? double(apply(float(a), op.text, float(b), exact_rule))
                                           : apply(a, op.text, b, exact_rule);
  if (!exact_rule)
    throw ParseError{op.offset, op.text.size(), "'" + what + "' is not evaluated: compilers may round this remainder differently",
                     "here"};
  return float_in(r, type, op, what);
}

}  // namespace gpu
