// The values of constant expressions beyond single scalars: the types a value may take (scalars,
// vectors, the module's structs), the calls of their constructors and member access. A type the
// evaluator does not compute (bool, f16, matrices, arrays) gives an Unknown value.
#pragma once
#include <optional>
#include <utility>
#include <vector>

#include "gpu/wgsl/module.h"

namespace gpu::wgsl {

[[noreturn]] void cannot_evaluate(const Token& at);

inline Value unknown(const Token& at) { return Value{Value::Unknown, {}, {}, 0, at}; }
inline Value scalar(Scalar s, const Token& at) { return Value{Value::Scalar, s, {}, 0, at}; }

// A value taking the declared type of a constant or a struct member: abstract scalars take the
// type's element type; a type that is not computed makes it Unknown.
Value typed(const Module& m, const Value& v, const TypeRef& type, const Token& at);

// The call `callee(args...)` of a struct, vector or scalar constructor; Unknown for any other
// callee (a builtin function).
Value construct(const Module& m, const TypeRef& callee, const std::vector<Value>& args, const Token& at);

// `v.name`: a struct's member or a vector's components (x, y, z, w or r, g, b, a).
Value member(const Module& m, const Value& v, const Token& name);

}  // namespace gpu::wgsl
