// Shader files and their compilation: `load_shader` reads a file of the shader folder with its
// #include lines expanded; `compile_shader` validates the WGSL, creates the GPU shader module and
// gives the reflection the rest of the program binds by (the `Uniforms` layout, the group-0
// resources by name and which of them the entry points use).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "gpu/handle.h"
#include "gpu/wgsl/reader.h"

namespace gpu {

struct ShaderInfo {
  std::string label;                      // the name it was compiled under, e.g. "post/final.wgsl"
  std::vector<UniformMember> members;     // members of the struct `Uniforms`, in order
  std::vector<ShaderResource> resources;  // group-0 globals in declaration order
  std::vector<uint32_t> used;             // group-0 bindings some entry point uses
  ShaderModule module;
  uint32_t uniform_size = 0;  // byte size of `Uniforms` rounded up to 16; 0 without it

  const UniformMember* member(std::string_view name) const;
  const ShaderResource* resource(std::string_view name) const;
  bool uses(uint32_t binding) const;
};
using Shader = std::shared_ptr<const ShaderInfo>;

// The shader folder: $KIVRAN_SHADERS when set, else resource("shaders").
std::filesystem::path shader_folder();
// The WGSL text of a file relative to the shader folder, includes expanded. Ends the process,
// naming the file and why, on a file that can't be read or is no UTF-8 (with the line and column),
// a malformed #include line (with its line number), and files that hold more than 4 MiB together.
std::string load_shader(std::string_view name);
// Appends the expanded text of one file; `seen` holds the files already expanded in this load,
// each once whatever path reached it (its canonical path).
void preprocess_shader(std::string& output, const std::filesystem::path& path, std::unordered_set<std::string>& seen);

// Parses, reflects and validates a WGSL text and creates its module labelled `label`. Ends the
// process with "Couldn't compile '{}':\n{}" or "Couldn't validate '{}':\n{}" on a bad text.
Shader compile_shader(std::string_view label, std::string_view source);
// load_shader + compile_shader under the file's name.
Shader load_and_compile(std::string_view name);

}  // namespace gpu
