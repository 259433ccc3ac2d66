// Creating and filling GPU buffers, textures and samplers, compute pipelines and dispatches, and
// beginning render passes; thin helpers over the GPU interface that fill in the usual defaults.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "gpu/handle.h"
#include "gpu/shader.h"

namespace gpu {

// A buffer of `size` bytes (not mapped). Vertex/uniform/storage buffers need COPY_DST to be written.
Buffer create_buffer(std::string_view label, uint64_t size, WGPUBufferUsage usage);
// Writes bytes into a buffer through the queue (takes effect before the next submission runs).
void write_buffer(WGPUBuffer buffer, uint64_t offset, const void* data, size_t size);
template <class T>
void write_buffer(WGPUBuffer buffer, uint64_t offset, std::span<const T> values) {
  write_buffer(buffer, offset, values.data(), values.size_bytes());
}

// A two-dimensional texture with one mip level and one sample.
Texture create_texture(std::string_view label, uint32_t width, uint32_t height, WGPUTextureFormat format,
                       WGPUTextureUsage usage);
// The default view of a texture (format, dimension and ranges from the texture).
TextureView create_view(WGPUTexture texture);
// Writes tightly packed rows (`bytes_per_row` each, any multiple of the texel size) to mip 0.
void write_texture(WGPUTexture texture, const void* data, size_t size, uint32_t bytes_per_row, uint32_t width,
                   uint32_t height);
// Bytes per texel of the formats the project uses (0 for depth formats and unknown ones).
uint32_t texel_size(WGPUTextureFormat format);

struct SamplerOptions {
  WGPUFilterMode filter = WGPUFilterMode_Linear;       // magnification and minification
  WGPUAddressMode address = WGPUAddressMode_ClampToEdge;  // u, v and w
};
Sampler create_sampler(std::string_view label, SamplerOptions options = {});

// A compute pipeline for `entry` of a compiled shader, with the layout derived from the shader.
ComputePipeline create_compute_pipeline(const ShaderInfo& shader, std::string_view entry, std::string_view label);
// Layout of bind group `group` of a pipeline whose layout was derived from its shader.
BindGroupLayout bind_group_layout(WGPURenderPipeline pipeline, uint32_t group = 0);
BindGroupLayout bind_group_layout(WGPUComputePipeline pipeline, uint32_t group = 0);
// Records one unlabelled compute pass: pipeline, bind group 0, dispatch (x, y, z) workgroups.
void dispatch(WGPUCommandEncoder encoder, WGPUComputePipeline pipeline, WGPUBindGroup bind_group, uint32_t x,
              uint32_t y = 1, uint32_t z = 1);

// One colour attachment of a render pass; with `clear` set the target is cleared to it first,
// otherwise its contents are loaded.
struct ColorTarget {
  WGPUTextureView view = nullptr;
  std::optional<WGPUColor> clear;
};
// An optional depth attachment, cleared to `clear` (1 = far) or loaded when `clear` is empty.
struct DepthTarget {
  WGPUTextureView view = nullptr;
  std::optional<float> clear = 1.0f;
};
// Begins an unlabelled render pass with one colour attachment and optionally a depth attachment.
// End it with wgpuRenderPassEncoderEnd before the pass encoder is dropped.
RenderPassEncoder begin_render_pass(WGPUCommandEncoder encoder, ColorTarget color,
                                    std::optional<DepthTarget> depth = std::nullopt);
// Draws `instances` copies of the context's unit quad (6 vertices each) with the pipeline and bind
// group 0; the vertex shader tells instances apart by @builtin(instance_index).
void draw_quads(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline, WGPUBindGroup bind_group,
                uint32_t instances);

}  // namespace gpu
