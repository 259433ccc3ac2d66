// The scalars of WGSL constant expressions: abstract-int, i32 and u32 (integer.h), abstract-float
// and f32 (floating.h), computed as WGSL and the GPU compiler compute them, and the conversions
// between them. An abstract value takes a concrete type where one is expected (materialize);
// a value constructor such as i32(x) or f32(x) converts explicitly (convert). A value that the
// compiler refuses, or whose value the rules leave open, is refused with a diagnostic.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "gpu/wgsl/lexer.h"

namespace gpu {

enum class ScalarType : uint8_t { AbstractInt, I32, U32, AbstractFloat, F32 };

struct Scalar {
  ScalarType type = ScalarType::AbstractInt;
  int64_t integer = 0;  // the value of an integer type
  double real = 0;      // the value of a float type; an f32's is exactly a float
};

bool is_float(ScalarType type);
std::string type_name(ScalarType type);
// The value as a diagnostic quotes it: "7", "-1.5".
std::string value_text(const Scalar& s);

// A numeric literal token ("7", "0x1Fu", "1.5", "2e3f", "0x1p-4"); nullopt for an f16 literal,
// which is not computed. Throws on a malformed literal or one outside its type.
std::optional<Scalar> literal(const Token& literal);

// The type two values take together, as the operands of a binary operator or the components of
// one vector: the same type, or an abstract one taking the other's (abstract-int taking
// abstract-float too); nullopt where there is none.
std::optional<ScalarType> common_type(ScalarType a, ScalarType b);

// `a op b` for op + - * / %, and -a; `op` is the operator's token.
Scalar arithmetic(Scalar a, const Token& op, Scalar b);
Scalar negate(Scalar a, const Token& op);

// An abstract value taking a concrete type where one is expected; a concrete one must have it.
Scalar materialize(Scalar a, ScalarType to, const Token& at);
// i32(a), u32(a), f32(a).
Scalar convert(Scalar a, ScalarType to, const Token& at);

[[noreturn]] void refuse_value(const Token& at, const std::string& what, ScalarType type);

}  // namespace gpu
