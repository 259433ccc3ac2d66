// Strict decimal float parsing.
#include "util/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {
bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}
bool digit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the first non-zero digit of a number that passed the grammar check
// (0 for "5.0", -401 for "0." followed by 400 zeros and 1, 309 for "1e309"), saturating far
// beyond any double's range.
long long decimal_exponent(std::string_view body) {
  constexpr long long kFar = 1000000000;
  long long integer_digits = 0;  // digits from the first non-zero one to the point
  long long fraction_zeros = 0;  // zeros after the point before the first non-zero digit
  bool fraction = false, found = false;
  size_t i = 0;
  for (; i < body.size() && body[i] != 'e' && body[i] != 'E'; i++) {
    const char c = body[i];
    if (c == '.') {
      fraction = true;
    } else if (!fraction) {
      if (c != '0' || integer_digits > 0) integer_digits = std::min(integer_digits + 1, kFar);
    } else if (integer_digits == 0 && !found) {
      if (c == '0') fraction_zeros = std::min(fraction_zeros + 1, kFar);
      else found = true;
    }
  }
  const long long position = integer_digits > 0 ? integer_digits - 1 : -(fraction_zeros + 1);
  long long exponent = 0;
  bool negative = false;
  if (i < body.size()) {
    i++;
    if (body[i] == '+' || body[i] == '-') negative = body[i++] == '-';
    for (; i < body.size(); i++) exponent = std::min(exponent * 10 + (body[i] - '0'), kFar);
  }
  return position + (negative ? -exponent : exponent);
}
}  // namespace

std::optional<double> parse_f64(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_nocase(body, "inf") || equals_nocase(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (equals_nocase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Grammar check: digits [. digits] [e [sign] digits], at least one mantissa digit.
  size_t i = 0, mantissa = 0;
  while (i < body.size() && digit(body[i])) i++, mantissa++;
  if (i < body.size() && body[i] == '.') {
    i++;
    while (i < body.size() && digit(body[i])) i++, mantissa++;
  }
  if (mantissa == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    i++;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) i++;
    size_t exp_digits = 0;
    while (i < body.size() && digit(body[i])) i++, exp_digits++;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Out of range is overflow (infinity) when the leading digit stands at or above the units,
    // underflow (zero) when below: the side is read from the digits, not from the exponent's sign.
    value = decimal_exponent(body) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}
