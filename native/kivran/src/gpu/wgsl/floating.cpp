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
F parse(std::string_view s, bool& in_range) {
  F v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  in_range = ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
  return v;
}

int hex_digit(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

[[noreturn]] void refuse_hex(const Token& literal, const std::string& part) {
  throw ParseError{literal.offset, literal.text.size(), "the " + part + " of '" + literal.text + "' is too large for a hex float",
                   "here"};
}

// The value of a well-formed hex float body `s` (no "0x", no suffix) as the GPU compiler reads
// it, which is not the nearest binary64: it keeps the leading 53 significant bits of the mantissa
// and drops the rest, toward zero, as it drops the bits below the least subnormal (a value below
// it is 0). It refuses a mantissa that spans more than 65 bits from its leading one down to its
// last one or to the units bit, whichever is lower (64 bits for a mantissa below 1), and an
// exponent beyond 2^63 - 1024 unless the mantissa is 0.
double hex_value(std::string_view s, ScalarType type, const Token& literal) {
  const size_t p = std::min(s.find_first_of("pP"), s.size());
  const std::string_view mantissa = s.substr(0, p);
  const int64_t integer_digits = int64_t(std::min(mantissa.find('.'), mantissa.size()));
  int64_t lead = 0, low = 0, position = 4 * integer_digits;  // bit positions, 0 for the units bit
  uint64_t bits = 0;
  int kept = 0;
  bool nonzero = false;
  for (char c : mantissa) {
    if (c == '.') continue;
    for (int b = 3; b >= 0; --b) {
      const bool one = (hex_digit(c) >> b) & 1;
      --position;
      if (one) {
        if (!nonzero) lead = position;
        nonzero = true;
        low = position;
      }
      if (nonzero && kept < DBL_MANT_DIG) {
        bits = bits << 1 | uint64_t(one);
        ++kept;
      }
    }
  }
  if (!nonzero) return 0;
  const int64_t end = lead >= 0 ? std::min<int64_t>(low, 0) : low;
  if (lead - end + 1 > (lead >= 0 ? 65 : 64)) refuse_hex(literal, "mantissa");
  constexpr int64_t kMaxExponent = INT64_MAX - 1023;
  int64_t exponent = 0;
  size_t i = p + 1;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  for (; i < s.size(); ++i) exponent = int64_t(std::min<__int128>(__int128(exponent) * 10 + (s[i] - '0'), kMaxExponent + 1));
  if (exponent > kMaxExponent) refuse_hex(literal, "exponent");
  // The leading bit's power of two, and that of the last bit kept, at least the least subnormal's.
  constexpr int kLeast = DBL_MIN_EXP - DBL_MANT_DIG;
  const __int128 top = __int128(lead) + (negative ? -exponent : exponent);
  if (top > DBL_MAX_EXP - 1) refuse_value(literal, literal.text, type);
  if (top < kLeast) return 0;
  int last = int(top) - kept + 1;
  if (last < kLeast) {
    bits >>= kLeast - last;
    last = kLeast;
  }
  const double v = std::ldexp(double(bits), last);
  if (type == ScalarType::F32) {
    if (std::fabs(v) > FLT_MAX) refuse_value(literal, literal.text, type);
    if (double(float(v)) != v)
      throw ParseError{literal.offset, literal.text.size(), "'" + literal.text + "' cannot be represented exactly as 'f32'",
                       "inexact"};
  }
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
  if (hex) return Scalar{type, 0, hex_value(s, type, literal)};
  bool in_range = false;
  const double v = parse<double>(s, in_range);
  if (!in_range || (type == ScalarType::F32 && std::fabs(v) > FLT_MAX)) refuse_value(literal, literal.text, type);
  if (type == ScalarType::F32) {
    const float once = parse<float>(s, in_range);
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
