// Uniform sets, uniform buffers and bind groups by name.
#include "gpu/uniforms.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "gpu/gpu.h"
#include "util/fatal.h"

namespace gpu {

namespace {
UniformSet& push(UniformSet& set, std::string_view name, std::initializer_list<double> values) {
  // The field records where its floats begin in `values` and how many there are; after scalar("a")
  // and vec2("b"), field b has offset 1 and count 2. The doubles are narrowed to float.
  set.fields.push_back(UniformField{name, uint32_t(set.values.size()), uint32_t(values.size())});
  for (double v : values) set.values.push_back(float(v));
  return set;
}

const UniformMember* find_member(std::span<const UniformMember> members, std::string_view name) {
  // A linear search in which the first member with the name wins.
  for (const auto& m : members)
    if (m.name == name) return &m;
  return nullptr;
}
}  // namespace

UniformSet& UniformSet::scalar(std::string_view name, double value) { return push(*this, name, {value}); }
UniformSet& UniformSet::vec2(std::string_view name, double x, double y) { return push(*this, name, {x, y}); }
UniformSet& UniformSet::vec4(std::string_view name, double x, double y, double z, double w) {
  return push(*this, name, {x, y, z, w});
}
UniformSet& UniformSet::array(std::string_view name, std::span<const float> list) {
  fields.push_back(UniformField{name, uint32_t(values.size()), uint32_t(list.size())});
  values.insert(values.end(), list.begin(), list.end());
  return *this;
}
UniformSet& UniformSet::array(std::string_view name, std::span<const double> list) {
  fields.push_back(UniformField{name, uint32_t(values.size()), uint32_t(list.size())});
  for (double v : list) values.push_back(float(v));
  return *this;
}

UniformSet& UniformSet::extend(const UniformSet& other) {
  // Copies first, so that extending a set with itself reads the original fields only.
  std::vector<UniformField> their_fields = other.fields;
  std::vector<float> their_values = other.values;
  // Offsets are rebased onto this set: if this set holds 3 floats and another set's field lies at
  // offset 1 with count 2, the copied field gets offset 3.
  for (const auto& f : their_fields) {
    fields.push_back(UniformField{f.name, uint32_t(values.size()), f.count});
    values.insert(values.end(), their_values.begin() + f.offset, their_values.begin() + f.offset + f.count);
  }
  return *this;
}

void apply_uniforms(std::span<const UniformMember> members, std::span<uint8_t> bytes, const UniformSet& set) {
  // Fields are applied in order, so a later field with the same name overwrites an earlier one; a
  // field the shader doesn't declare is skipped.
  for (const auto& f : set.fields) {
    const UniformMember* m = find_member(members, f.name);
    if (!m) continue;
    // Copies the smaller of the member's size and the field's float bytes: a 4-float field into an
    // 8-byte member writes two floats, and a 1-float field into a 16-byte member leaves the other
    // 12 bytes unchanged.
    size_t n = std::min<size_t>(m->size, size_t(f.count) * 4);
    if (m->offset >= bytes.size()) continue;
    n = std::min(n, bytes.size() - m->offset);
    std::memcpy(bytes.data() + m->offset, set.values.data() + f.offset, n);
  }
}

bool write_uniform(std::span<const UniformMember> members, std::span<uint8_t> bytes, std::string_view name,
                   const void* data, size_t size) {
  const UniformMember* m = find_member(members, name);
  // False only for an unknown name; a member lying past the bytes returns true though nothing is
  // written.
  if (!m) return false;
  if (m->offset >= bytes.size()) return true;
  size_t n = std::min({size_t(m->size), size, bytes.size() - m->offset});
  std::memcpy(bytes.data() + m->offset, data, n);
  return true;
}

UniformBuffer UniformBuffer::create(Shader shader, std::string_view label) {
  const Gpu& context = gpu();
  UniformBuffer u;
  // At least 16 bytes, so a shader without `Uniforms` (uniform_size 0) still gets a non-empty
  // buffer; the GPU size below is rounded up to a multiple of 4.
  size_t n = std::max<size_t>(shader->uniform_size, 16);
  u.bytes.assign(n, 0);
  WGPUBufferDescriptor descriptor{};
  descriptor.label = sv(label);
  descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  descriptor.size = (n + 3) / 4 * 4;
  u.buffer = Buffer(wgpuDeviceCreateBuffer(context.device, &descriptor));
  u.shader = std::move(shader);
  return u;
}

void UniformBuffer::apply(const UniformSet& set) { apply_uniforms(shader->members, bytes, set); }

void UniformBuffer::write(std::string_view name, const void* data, size_t size) {
  write_uniform(shader->members, bytes, name, data, size);
}

void UniformBuffer::upload() const {
  // apply and write change only the processor copy; this sends the first uniform_size bytes, and
  // nothing for a shader without `Uniforms`.
  if (shader->uniform_size == 0) return;
  wgpuQueueWriteBuffer(gpu().queue, buffer.get(), 0, bytes.data(), shader->uniform_size);
}

bool next_bind_entry(const ShaderInfo& shader, const Binding& binding, WGPUBindGroupEntry& entry) {
  const ShaderResource* resource = shader.resource(binding.name);
  if (!resource) fatal("No binding named '" + std::string(binding.name) + "' in '" + shader.label + "'");
  // A binding no entry point uses is left out of the group rather than bound; an unknown name ends
  // the process.
  if (!shader.uses(resource->binding)) return false;
  entry = WGPUBindGroupEntry{};
  entry.binding = resource->binding;
  entry.size = WGPU_WHOLE_SIZE;
  switch (binding.kind) {
    case BindingKind::Buffer: entry.buffer = binding.buffer; break;
    case BindingKind::Sampler: entry.sampler = binding.sampler; break;
    case BindingKind::TextureView: entry.textureView = binding.view; break;
  }
  return true;
}

BindGroup create_bind_group(const ShaderInfo& shader, WGPUBindGroupLayout layout, std::span<const Binding> entries,
                            std::string_view label) {
  // The entries of the few bindings a shader has are resolved on the stack; only an unusually
  // long list goes to the heap.
  constexpr size_t INLINE = 16;
  std::array<WGPUBindGroupEntry, INLINE> inline_entries{};
  // The heap vector is allocated only when there are more than 16 entries; `count` never passes
  // entries.size().
  std::vector<WGPUBindGroupEntry> heap_entries(entries.size() > INLINE ? entries.size() : 0);
  WGPUBindGroupEntry* resolved = entries.size() > INLINE ? heap_entries.data() : inline_entries.data();
  size_t count = 0;
  for (const auto& b : entries) {
    WGPUBindGroupEntry e{};
    if (next_bind_entry(shader, b, e)) resolved[count++] = e;
  }
  WGPUBindGroupDescriptor descriptor{};
  descriptor.label = sv(label);
  descriptor.layout = layout;
  descriptor.entryCount = count;
  descriptor.entries = resolved;
  return BindGroup(wgpuDeviceCreateBindGroup(gpu().device, &descriptor));
}

}  // namespace gpu
