// A full-screen pass: one program, its uniform buffer and a cached bind group, drawn as the
// context's full-screen triangle.
#pragma once
#include <span>
#include <string_view>
#include <vector>

#include "gpu/handle.h"
#include "gpu/pipeline.h"
#include "gpu/uniforms.h"

namespace gpu {

struct Pass {
  UniformBuffer uniforms;  // labelled "{label}-uniforms"
  SharedProgram program;
  BindGroup bind_group;  // empty until `rebind`

  static Pass create(SharedProgram program, std::string_view label);
  // The caller's entries plus the pass's uniform buffer as "uniforms"; not stored.
  BindGroup bind(std::span<const Binding> entries) const;
  void rebind(std::span<const Binding> entries);
  BindGroup bind(std::initializer_list<Binding> entries) const {
    return bind(std::span<const Binding>(entries.begin(), entries.size()));
  }
  void rebind(std::initializer_list<Binding> entries) {
    rebind(std::span<const Binding>(entries.begin(), entries.size()));
  }
  // Applies and uploads the set, then draws into `view` (cleared to opaque black when `clear`).
  // Does nothing before the first rebind.
  void render(WGPUCommandEncoder encoder, WGPUTextureView view, const UniformSet& set, bool clear);
};

}  // namespace gpu
