// Named uniform values and resources: a `UniformSet` collects values by name (64-bit in, stored
// as 32-bit floats), a `UniformBuffer` copies them onto the members of a shader's `Uniforms`
// struct that carry the same names, and `create_bind_group` binds resources by variable name.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/handle.h"
#include "gpu/shader.h"

namespace gpu {

struct UniformField {
  std::string_view name;  // a literal such as "uTime"; must outlive the set
  uint32_t offset = 0;    // index into `values`, in floats
  uint32_t count = 0;     // number of floats
};

struct UniformSet {
  std::vector<float> values;
  std::vector<UniformField> fields;

  UniformSet& scalar(std::string_view name, double value);
  UniformSet& vec2(std::string_view name, double x, double y);
  UniformSet& vec4(std::string_view name, double x, double y, double z, double w);
  UniformSet& array(std::string_view name, std::span<const float> values);
  UniformSet& array(std::string_view name, std::span<const double> values);
  // Appends every field of `other`, in its order (other may be this set itself).
  UniformSet& extend(const UniformSet& other);
  // Empties the set and keeps its storage, so a set refilled every frame allocates nothing.
  UniformSet& clear() {
    values.clear();
    fields.clear();
    return *this;
  }
};

// The processor-side half of a uniform buffer: copies values onto named members of `members`.
void apply_uniforms(std::span<const UniformMember> members, std::span<uint8_t> bytes, const UniformSet& set);
// Writes raw bytes onto the first member named `name`, cut to the member's size; false if none.
bool write_uniform(std::span<const UniformMember> members, std::span<uint8_t> bytes, std::string_view name,
                   const void* data, size_t size);

struct UniformBuffer {
  std::vector<uint8_t> bytes;  // max(uniform_size, 16) bytes, zero at creation
  Shader shader;
  Buffer buffer;  // UNIFORM | COPY_DST

  static UniformBuffer create(Shader shader, std::string_view label);
  void apply(const UniformSet& set);
  void write(std::string_view name, const void* data, size_t size);
  template <class T>
  void write(std::string_view name, const T& value) {
    write(name, &value, sizeof(T));
  }
  // Writes the first uniform_size bytes to the GPU buffer; nothing when uniform_size is 0.
  void upload() const;
};

enum class BindingKind { Buffer, Sampler, TextureView };

// One resource bound by the name of its WGSL variable; the caller keeps the resource alive.
struct Binding {
  BindingKind kind = BindingKind::Buffer;
  std::string_view name;
  WGPUBuffer buffer = nullptr;
  WGPUSampler sampler = nullptr;
  WGPUTextureView view = nullptr;

  static Binding of(std::string_view name, WGPUBuffer b) { return {BindingKind::Buffer, name, b, nullptr, nullptr}; }
  static Binding of(std::string_view name, WGPUSampler s) { return {BindingKind::Sampler, name, nullptr, s, nullptr}; }
  static Binding of(std::string_view name, WGPUTextureView v) {
    return {BindingKind::TextureView, name, nullptr, nullptr, v};
  }
};

// Resolves one binding against the shader: fatal "No binding named '{}' in '{}'" for an
// undeclared name; false (skipped) when no entry point uses the variable; else fills `entry`.
bool next_bind_entry(const ShaderInfo& shader, const Binding& binding, WGPUBindGroupEntry& entry);
BindGroup create_bind_group(const ShaderInfo& shader, WGPUBindGroupLayout layout, std::span<const Binding> entries,
                            std::string_view label);
inline BindGroup create_bind_group(const ShaderInfo& shader, WGPUBindGroupLayout layout,
                                   std::initializer_list<Binding> entries, std::string_view label) {
  return create_bind_group(shader, layout, std::span<const Binding>(entries.begin(), entries.size()), label);
}

}  // namespace gpu
