// The memory layout of a module's types by the WGSL memory layout rules. A type name means the
// module's own struct or alias of that name first (a declaration may shadow a predeclared type),
// then a predeclared type of exactly that name.
#pragma once
#include <cstdint>

#include "gpu/wgsl/module.h"

namespace gpu::wgsl {

// `n` rounded up to a multiple of `k` (`n` itself for k = 0).
inline uint64_t round_up(uint64_t k, uint64_t n) { return k == 0 ? n : (n + k - 1) / k * k; }

// An attribute's value within [least, UINT32_MAX], or a diagnostic.
uint32_t attribute_number(Module& module, const Attribute& a, int64_t least);

// Lays out the declared type `index` and everything it contains, each once.
const NamedType& resolve_type(Module& module, size_t index);

}  // namespace gpu::wgsl
