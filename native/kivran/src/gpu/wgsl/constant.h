// Constant expressions of a WGSL module, the ones its layout needs: array counts and the
// arguments of @align, @size, @group and @binding. Scalars are computed as the GPU compiler
// computes them (scalar.h: i32 and u32 wrap, floats round to their type); vectors and structs of
// them are built by their constructors and read by member access and swizzles (value.h). What
// else a constant may hold (bools, f16, calls of builtin functions) is an Unknown value, refused
// only where a count or an attribute needs it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/wgsl/module.h"

namespace gpu::wgsl {

// The type `type` names once aliases are followed: a struct of the module or a predeclared type.
const TypeRef& unaliased(const Module& module, const TypeRef& type);

// The value of `tokens`, with every constant they name resolved (each once) first.
Value constant_value(Module& module, const std::vector<Token>& tokens);

// An integer of at least `least` for the layout; otherwise the diagnostic `what` at `at`, or one
// that says why the value is not known.
int64_t layout_number(Module& module, const std::vector<Token>& tokens, int64_t least, const Token& at,
                      const std::string& what);

}  // namespace gpu::wgsl
