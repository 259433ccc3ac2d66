// Render targets with process-wide ids, and the blocking texture read-back.
#include "gpu/target.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "gpu/gpu.h"
#include "gpu/resources.h"

namespace gpu {

namespace {
std::atomic<uint64_t> g_next_target_id{1};
}

RenderTarget RenderTarget::create(uint32_t width, uint32_t height, WGPUTextureFormat format, std::string_view label) {
  RenderTarget t;
  WGPUTextureUsage usage = format == WGPUTextureFormat_Depth24Plus
                               ? WGPUTextureUsage_RenderAttachment
                               : WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding |
                                     WGPUTextureUsage_RenderAttachment;
  t.texture = create_texture(label, width, height, format, usage);
  t.view = create_view(t.texture.get());
  t.id = g_next_target_id.fetch_add(1);
  t.label = std::string(label);
  t.format = format;
  t.width = width;
  t.height = height;
  return t;
}

RenderTarget RenderTarget::with_depth(uint32_t width, uint32_t height, WGPUTextureFormat format,
                                      std::string_view label) {
  RenderTarget t = create(width, height, format, label);
  DepthBuffer depth;
  depth.texture = create_texture(label, width, height, WGPUTextureFormat_Depth24Plus, WGPUTextureUsage_RenderAttachment);
  depth.view = create_view(depth.texture.get());
  t.depth = std::move(depth);
  return t;
}

void RenderTarget::resize(uint32_t new_width, uint32_t new_height) {
  if (new_width == width && new_height == height) return;
  RenderTarget replacement = depth ? with_depth(new_width, new_height, format, label)
                                   : create(new_width, new_height, format, label);
  *this = std::move(replacement);
}

uint32_t read_row_pitch(uint32_t width) { return (width * 4u + 255u) / 256u * 256u; }

namespace {
struct MapOutcome {
  bool done = false;
  bool arrived = false;
  WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
  std::string message;
};

void mapped(WGPUMapAsyncStatus status, WGPUStringView message, void* user, void*) {
  auto* outcome = static_cast<MapOutcome*>(user);
  outcome->status = status;
  outcome->message = std::string(text_of(message));
  outcome->arrived = status != WGPUMapAsyncStatus_CallbackCancelled;
  outcome->done = true;
}
}  // namespace

std::optional<std::vector<uint8_t>> read_texture(WGPUTexture texture, uint32_t width, uint32_t height) {
  const Gpu& context = gpu();
  uint32_t pitch = read_row_pitch(width);
  Buffer buffer = create_buffer("read", uint64_t(pitch) * height, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);

  CommandEncoder encoder = create_encoder();
  WGPUTexelCopyTextureInfo source{};
  source.texture = texture;
  source.mipLevel = 0;
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = buffer.get();
  destination.layout.offset = 0;
  destination.layout.bytesPerRow = pitch;
  destination.layout.rowsPerImage = height;
  WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  submit(encoder);

  MapOutcome outcome;
  WGPUBufferMapCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowProcessEvents;
  info.callback = mapped;
  info.userdata1 = &outcome;
  wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, size_t(pitch) * height, info);
  wait_for(context.instance, outcome.done);

  if (!outcome.arrived) return std::nullopt;
  if (outcome.status != WGPUMapAsyncStatus_Success) {
    std::string line = "[gpu] map failed: " + outcome.message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return std::nullopt;
  }
  const auto* data = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer.get(), 0, size_t(pitch) * height));
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  if (data)
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(pixels.data() + size_t(y) * width * 4, data + size_t(y) * pitch, size_t(width) * 4);
  wgpuBufferUnmap(buffer.get());
  return pixels;
}

}  // namespace gpu
