// The integers of WGSL constant expressions: abstract-int (64-bit), i32 and u32, computed as WGSL
// and the GPU compiler compute them. i32 and u32 wrap modulo 2^32 on + - * and negation; abstract
// integers are exact and refused where they leave 64 bits. Literals outside their type, division
// and remainder by zero or of the least value by -1, and conversions of abstract values that do
// not fit are refused with a diagnostic.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "gpu/wgsl/lexer.h"

namespace gpu {

enum class IntType : uint8_t { Abstract, I32, U32 };

struct Integer {
  IntType type = IntType::Abstract;
  int64_t value = 0;
};

std::string type_name(IntType type);

// An integer literal token ("7", "0x1Fu", "3i"); nullopt for a float literal. Throws on a
// malformed literal or one outside its type.
std::optional<Integer> integer_literal(const Token& literal);

// `a op b` for op + - * / %, and -a; `op` is the operator's token.
Integer arithmetic(Integer a, const Token& op, Integer b);
Integer negate(Integer a, const Token& op);

// i32(a), u32(a): abstract values must fit, i32 and u32 reinterpret each other's bits.
Integer convert(Integer a, IntType to, const Token& at);
// An abstract value taking a concrete type where one is expected; a concrete one must have it.
Integer materialize(Integer a, IntType to, const Token& at);

}  // namespace gpu
