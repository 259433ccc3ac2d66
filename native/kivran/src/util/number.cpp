// Strict decimal float parsing.
#include "util/number.h"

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
    // Overflow gives infinity and underflow zero, as a correctly rounded parse does.
    bool has_exp_neg = body.find("e-") != std::string_view::npos || body.find("E-") != std::string_view::npos;
    value = has_exp_neg ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}
