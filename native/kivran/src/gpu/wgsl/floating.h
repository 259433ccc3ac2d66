// The floats of WGSL constant expressions: abstract-float (binary64) and f32 (binary32). Each
// operation is rounded to its type, to the nearest value; a result that is not finite is refused,
// as the GPU compiler refuses it. A value whose rounding the rules leave to the compiler (a
// literal or a large integer almost halfway between two f32 values, a remainder that two ways of
// computing it give differently) is refused too, rather than guessed.
#pragma once
#include <optional>

#include "gpu/wgsl/scalar.h"

namespace gpu {

// A float literal token ("1.5", "2e3f", "0x1p-4"); nullopt for an f16 literal ("1h"). A hex
// literal has the value the GPU compiler reads, its mantissa cut to 53 bits toward zero; an f32
// one that f32 does not hold exactly is refused, as the compiler refuses it.
std::optional<Scalar> float_literal(const Token& literal);

// `a op b` for two values of the float type `type`.
Scalar float_arithmetic(ScalarType type, double a, const Token& op, double b);

// The real `v` in the float type `to`, rounded to nearest, refused where it is not finite there;
// `what` names it.
Scalar float_in(double v, ScalarType to, const Token& at, const std::string& what);

// An integer's value in a float type, rounded to nearest; refused where the f32 value depends on
// whether it is first rounded to binary64 (an integer of more than 53 bits).
Scalar float_of_integer(int64_t v, ScalarType to, const Token& at);

// i32(a), u32(a) of a float: truncated toward zero, saturated at the type's bounds.
Scalar integer_of_float(double v, ScalarType to);

}  // namespace gpu
