// Which group-0 bindings the entry points of a WGSL module use: the globals each function body
// names (locals, parameters and member names left out), followed through the call graph.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gpu/wgsl/lexer.h"

namespace gpu {

struct WgslFunction {
  std::string name;
  std::string stage;  // "vertex", "fragment" or "compute"; empty for a plain function
  std::vector<std::string> params;
  size_t body_begin = 0;  // token index after '{'
  size_t body_end = 0;    // token index of the matching '}'
};

// The bindings the entry points reach, in the order of the entry points and, within one, of the
// globals' declarations, without repeats. `binding_of` gives each global's group-0 binding (none
// for the other globals); `global_names` their names, in the same order. Time in proportion to the
// bodies' tokens.
std::vector<uint32_t> used_bindings(const std::vector<Token>& toks, const std::vector<WgslFunction>& functions,
                                    const std::vector<std::string>& global_names,
                                    const std::vector<std::optional<uint32_t>>& binding_of);

}  // namespace gpu
