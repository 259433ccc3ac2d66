// Strict decimal float parsing: optional sign, digits with optional fraction and exponent,
// or inf / infinity / nan in any letter case; nothing around it.
#pragma once
#include <optional>
#include <string_view>

std::optional<double> parse_f64(std::string_view text);
