// The integers of WGSL constant expressions: abstract-int (64-bit), i32 and u32. i32 and u32 wrap
// modulo 2^32 on + - * and negation; abstract integers are exact and refused where they leave 64
// bits. Literals outside their type, division and remainder by zero or of the least value by -1,
// and abstract values that do not fit the type they take are refused with a diagnostic.
#pragma once
#include <optional>

#include "gpu/wgsl/scalar.h"

namespace gpu {

// An integer literal token ("7", "0x1Fu", "3i"); nullopt for a float literal.
std::optional<Scalar> integer_literal(const Token& literal);

// `a op b` for two values of the integer type `type`.
Scalar integer_arithmetic(ScalarType type, int64_t a, const Token& op, int64_t b);
Scalar integer_negate(Scalar a, const Token& op);

// The integer `v` in the integer type `to`, refused where it does not fit; `what` names it.
Scalar integer_in(__int128 v, ScalarType to, const Token& at, const std::string& what);

// i32 and u32 of each other: the same 32 bits.
Scalar reinterpret(Scalar a, ScalarType to);

}  // namespace gpu
