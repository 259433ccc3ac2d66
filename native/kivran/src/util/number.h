// Strict decimal float parsing: optional sign, digits with optional fraction and exponent,
// or inf / infinity / nan in any letter case; nothing around it. And the exact reading of such a
// decimal as written, for bounds that a double's rounding would blur.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

std::optional<double> parse_f64(std::string_view text);

// A finite number as written (digits in the grammar above, not the words), times `factor`,
// computed exactly on its digits: whether it is below zero (-1e-400 is, -0 is not), the whole
// part of its magnitude (none when beyond 2^64 - 1) and whether a fraction remains below the units.
struct Exact {
  bool negative = false;
  std::optional<uint64_t> whole;
  bool fraction = false;
  bool zero() const { return whole == uint64_t(0) && !fraction; }
};
Exact exact(std::string_view text, uint32_t factor = 1);

// -1, 0 or 1 as the finite number written `a` is below, equal to or above the one written `b`,
// exactly on their digits: "3600.000" equals "3600", "3600.0000000000001" is above it, "-0"
// equals "0" and "-1e-400" is below it.
int compare_exact(std::string_view a, std::string_view b);
