// Strict decimal float parsing and exact decimals.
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

namespace {

// The value of an exponent's digits (with an optional sign), saturating far beyond any length.
long long exponent_value(std::string_view text) {
  constexpr long long kFar = 1000000000;
  const bool negative = text.starts_with('-');
  long long value = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') value = std::min(value * 10 + (c - '0'), kFar);
  return negative ? -value : value;
}

// A finite number as written, as its sign and significant digits: the value is
// 0.digits x 10^point, the digits without leading or trailing zeros (none for a zero).
struct Significant {
  bool minus = false;
  std::string digits;
  long long point = 0;
};

Significant significant(std::string_view text) {
  Significant s;
  s.minus = text.starts_with('-');
  if (s.minus || text.starts_with('+')) text.remove_prefix(1);
  const size_t e = std::min(text.find_first_of("eE"), text.size());
  const size_t point = std::min(text.find('.'), e);
  // Every digit before the point raises the point by one, every leading zero lowers it by one.
  s.point = e < text.size() ? exponent_value(text.substr(e + 1)) : 0;
  for (size_t k = 0; k < e; k++) {
    if (k == point) continue;
    if (k < point) s.point++;
    if (s.digits.empty() && text[k] == '0') s.point--;
    else s.digits.push_back(text[k]);
  }
  s.digits.erase(s.digits.find_last_not_of('0') + 1);
  if (s.digits.empty()) s.point = 0;
  return s;
}

int sign_of(const Significant& s) { return s.digits.empty() ? 0 : s.minus ? -1 : 1; }

}  // namespace

Exact exact(std::string_view text, uint32_t factor) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const Significant s = significant(text);
  // The digits of digits x factor, least significant first; the units lie `exponent` places up.
  std::string product;
  uint64_t carry = 0;
  for (size_t k = s.digits.size(); k-- > 0;) {
    carry += uint64_t(s.digits[k] - '0') * factor;
    product.push_back(char('0' + carry % 10));
    carry /= 10;
  }
  for (; carry > 0; carry /= 10) product.push_back(char('0' + carry % 10));
  const long long exponent = s.point - (long long)s.digits.size();
  // The whole part from the digits at and above the units; the fraction from those below.
  const size_t below = exponent < 0 ? size_t(std::min<long long>(-exponent, (long long)product.size())) : 0;
  uint64_t whole = 0;
  bool beyond = false;
  auto push = [&](uint64_t digit) {
    beyond = beyond || whole > (kMax - digit) / 10;
    if (!beyond) whole = whole * 10 + digit;
  };
  for (size_t k = product.size(); k-- > below;) push(uint64_t(product[k] - '0'));
  for (long long z = 0; z < exponent && whole != 0 && !beyond; z++) push(0);
  Exact out;
  out.fraction = product.find_first_not_of('0') < below;
  if (!beyond) out.whole = whole;
  out.negative = s.minus && !out.zero();
  return out;
}

int compare_exact(std::string_view a, std::string_view b) {
  const Significant x = significant(a), y = significant(b);
  const int sign = sign_of(x);
  if (sign != sign_of(y)) return sign < sign_of(y) ? -1 : 1;
  if (sign == 0) return 0;
  // The same sign: the magnitude with the higher leading place is larger, then the digits decide.
  int magnitude = x.point != y.point ? (x.point < y.point ? -1 : 1) : x.digits.compare(y.digits);
  magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
  return sign * magnitude;
}
