// Buffers, textures, samplers, compute pipelines and render passes with the usual defaults.
#include "gpu/resources.h"

#include "gpu/gpu.h"

namespace gpu {

// Creates the buffer without writing any data; its contents come from write_buffer or GPU work,
// and `usage` decides how it may be bound.
Buffer create_buffer(std::string_view label, uint64_t size, WGPUBufferUsage usage) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = sv(label);
  descriptor.usage = usage;
  descriptor.size = size;
  return Buffer(wgpuDeviceCreateBuffer(gpu().device, &descriptor));
}

// The write is queued: WebGPU copies `data` during the call, and the write lands before any work
// submitted afterwards.
void write_buffer(WGPUBuffer buffer, uint64_t offset, const void* data, size_t size) {
  wgpuQueueWriteBuffer(gpu().queue, buffer, offset, data, size);
}

// A 2D texture with one layer, one mip level and one sample; `usage` must include copy-destination
// before write_texture may fill it.
Texture create_texture(std::string_view label, uint32_t width, uint32_t height, WGPUTextureFormat format,
                       WGPUTextureUsage usage) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = sv(label);
  descriptor.usage = usage;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = WGPUExtent3D{width, height, 1};
  descriptor.format = format;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  return Texture(wgpuDeviceCreateTexture(gpu().device, &descriptor));
}

// A null descriptor gives the default view over the whole texture.
TextureView create_view(WGPUTexture texture) { return TextureView(wgpuTextureCreateView(texture, nullptr)); }

// Writes the full width × height from the origin of mip 0. For tightly packed RGBA8 data at 256 ×
// 128, bytes_per_row is 256 × 4 = 1024 and size is 1024 × 128 = 131072.
void write_texture(WGPUTexture texture, const void* data, size_t size, uint32_t bytes_per_row, uint32_t width,
                   uint32_t height) {
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = texture;
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.bytesPerRow = bytes_per_row;
  layout.rowsPerImage = height;
  WGPUExtent3D extent{width, height, 1};
  wgpuQueueWriteTexture(gpu().queue, &destination, data, size, &layout, &extent);
}

// Bytes per texel for the listed formats, used to size rows; any other format, including depth
// formats, returns 0.
uint32_t texel_size(WGPUTextureFormat format) {
  switch (format) {
    case WGPUTextureFormat_R8Unorm: return 1;
    case WGPUTextureFormat_R16Float:
    case WGPUTextureFormat_RG8Unorm: return 2;
    case WGPUTextureFormat_R32Float:
    case WGPUTextureFormat_RG16Float:
    case WGPUTextureFormat_RGBA8Unorm:
    case WGPUTextureFormat_RGBA8UnormSrgb:
    case WGPUTextureFormat_BGRA8Unorm:
    case WGPUTextureFormat_BGRA8UnormSrgb:
    case WGPUTextureFormat_RGB10A2Unorm: return 4;
    case WGPUTextureFormat_RG32Float:
    case WGPUTextureFormat_RGBA16Float: return 8;
    case WGPUTextureFormat_RGBA32Float: return 16;
    default: return 0;
  }
}

// One address mode on all three axes and one filter for both magnification and minification; with
// a single mip level, the nearest mip filter and 0..32 LOD clamp change nothing.
Sampler create_sampler(std::string_view label, SamplerOptions options) {
  WGPUSamplerDescriptor descriptor{};
  descriptor.label = sv(label);
  descriptor.addressModeU = descriptor.addressModeV = descriptor.addressModeW = options.address;
  descriptor.magFilter = descriptor.minFilter = options.filter;
  descriptor.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  descriptor.lodMinClamp = 0.0f;
  descriptor.lodMaxClamp = 32.0f;
  // Undefined compare makes this a plain sampler rather than a comparison sampler.
  descriptor.compare = WGPUCompareFunction_Undefined;
  descriptor.maxAnisotropy = 1;
  return Sampler(wgpuDeviceCreateSampler(gpu().device, &descriptor));
}

ComputePipeline create_compute_pipeline(const ShaderInfo& shader, std::string_view entry, std::string_view label) {
  WGPUComputePipelineDescriptor descriptor{};
  descriptor.label = sv(label);
  // Derived layout: get group layouts through bind_group_layout on the compute pipeline.
  descriptor.layout = nullptr;
  descriptor.compute.module = shader.module.get();
  descriptor.compute.entryPoint = sv(entry);
  return ComputePipeline(wgpuDeviceCreateComputePipeline(gpu().device, &descriptor));
}

// Each call returns a new reference, which the BindGroupLayout adopts and releases.
BindGroupLayout bind_group_layout(WGPURenderPipeline pipeline, uint32_t group) {
  return BindGroupLayout(wgpuRenderPipelineGetBindGroupLayout(pipeline, group));
}

BindGroupLayout bind_group_layout(WGPUComputePipeline pipeline, uint32_t group) {
  return BindGroupLayout(wgpuComputePipelineGetBindGroupLayout(pipeline, group));
}

// x, y and z are workgroup counts, not invocations: with an 8 × 8 workgroup, a 256 × 256 image
// needs 32, 32, 1.
void dispatch(WGPUCommandEncoder encoder, WGPUComputePipeline pipeline, WGPUBindGroup bind_group, uint32_t x,
              uint32_t y, uint32_t z) {
  WGPUComputePassDescriptor descriptor{};
  descriptor.label = no_text();
  ComputePassEncoder pass(wgpuCommandEncoderBeginComputePass(encoder, &descriptor));
  wgpuComputePassEncoderSetPipeline(pass.get(), pipeline);
  wgpuComputePassEncoderSetBindGroup(pass.get(), 0, bind_group, 0, nullptr);
  wgpuComputePassEncoderDispatchWorkgroups(pass.get(), x, y, z);
  // The pass must end before `encoder` records anything else; the Ref then releases the pass
  // encoder at scope exit.
  wgpuComputePassEncoderEnd(pass.get());
}

RenderPassEncoder begin_render_pass(WGPUCommandEncoder encoder, ColorTarget color, std::optional<DepthTarget> depth) {
  WGPURenderPassColorAttachment attachment{};
  attachment.view = color.view;
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  // A given clear color clears the target; without one, the existing contents are loaded. Both
  // cases store the result.
  attachment.loadOp = color.clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
  attachment.storeOp = WGPUStoreOp_Store;
  if (color.clear) attachment.clearValue = *color.clear;
  WGPURenderPassDepthStencilAttachment depth_attachment{};
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = no_text();
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  if (depth) {
    depth_attachment.view = depth->view;
    depth_attachment.depthLoadOp = depth->clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
    depth_attachment.depthStoreOp = WGPUStoreOp_Store;
    // When loading, the clear value is ignored; 1.0 is the farthest depth, so a cleared buffer
    // passes every Less test.
    depth_attachment.depthClearValue = depth->clear.value_or(1.0f);
    // Depth24Plus, the format these pipelines use, has no stencil aspect, so the stencil
    // operations are left undefined.
    depth_attachment.stencilLoadOp = WGPULoadOp_Undefined;
    depth_attachment.stencilStoreOp = WGPUStoreOp_Undefined;
    descriptor.depthStencilAttachment = &depth_attachment;
  }
  // The caller owns the returned pass and must call wgpuRenderPassEncoderEnd on it before
  // recording more on `encoder`, as Pass::render does.
  return RenderPassEncoder(wgpuCommandEncoderBeginRenderPass(encoder, &descriptor));
}

void draw_quads(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline, WGPUBindGroup bind_group,
                uint32_t instances) {
  wgpuRenderPassEncoderSetPipeline(pass, pipeline);
  wgpuRenderPassEncoderSetBindGroup(pass, 0, bind_group, 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, gpu().quad.get(), 0, WGPU_WHOLE_SIZE);
  // Draws 6 vertices, the quad's two triangles, per instance; an instance count of 0 draws
  // nothing.
  wgpuRenderPassEncoderDraw(pass, 6, instances, 0, 0);
}

}  // namespace gpu
