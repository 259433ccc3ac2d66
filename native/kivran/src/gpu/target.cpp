// Render targets with process-wide ids, and the blocking texture read-back.
#include "gpu/target.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "gpu/gpu.h"
#include "gpu/resources.h"

namespace gpu {

namespace {
// Ids start at 1, so the default id 0 of a RenderTarget never names a created target; fetch_add on
// the atomic gives every creation a distinct id even when targets are created on several threads.
std::atomic<uint64_t> g_next_target_id{1};
}

RenderTarget RenderTarget::create(uint32_t width, uint32_t height, WGPUTextureFormat format, std::string_view label) {
  RenderTarget t;
  // A Depth24Plus target is only drawn into; every other format also gets CopySrc, which
  // read_texture's copy needs, and TextureBinding so later passes can sample it.
  WGPUTextureUsage usage = format == WGPUTextureFormat_Depth24Plus
                               ? WGPUTextureUsage_RenderAttachment
                               : WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding |
                                     WGPUTextureUsage_RenderAttachment;
  t.texture = create_texture(label, width, height, format, usage);
  t.view = create_view(t.texture.get());
  // A new id is taken on every creation, so a resized target never shares an id with the one it
  // replaced.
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
  // The depth texture is always Depth24Plus at the colour texture's size and under the same label,
  // whatever colour `format` was given.
  depth.texture = create_texture(label, width, height, WGPUTextureFormat_Depth24Plus, WGPUTextureUsage_RenderAttachment);
  depth.view = create_view(depth.texture.get());
  t.depth = std::move(depth);
  return t;
}

void RenderTarget::resize(uint32_t new_width, uint32_t new_height) {
  if (new_width == width && new_height == height) return;
  // The rebuild keeps the label, the format and whether a depth buffer exists; the move assignment
  // replaces every member, the old texture, views and id with them.
  RenderTarget replacement = depth ? with_depth(new_width, new_height, format, label)
                                   : create(new_width, new_height, format, label);
  *this = std::move(replacement);
}

// For example, width 100 gives 400 bytes, rounded up to 512; width 64 gives exactly 256.
uint64_t read_row_pitch(uint32_t width) { return (uint64_t(width) * 4 + 255) / 256 * 256; }

uint64_t read_buffer_size(uint32_t width, uint32_t height) {
  const uint64_t pitch = read_row_pitch(width);
  // Dividing before multiplying detects the overflow: the saturated UINT64_MAX then always exceeds
  // the device limit in read_back_refusal. Height 0 gives 0.
  return height != 0 && pitch > UINT64_MAX / height ? UINT64_MAX : pitch * height;
}

std::optional<std::vector<uint8_t>> tight_rows(const uint8_t* mapped, uint64_t pitch, uint32_t width, uint32_t height) {
  if (!mapped) return std::nullopt;
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> pixels(row * height);
  // Each output row takes width * 4 bytes from the start of a pitch-spaced row; with width 100 and
  // pitch 512, row y starts at byte y * 512 and 112 padding bytes are skipped.
  for (uint32_t y = 0; y < height; ++y) std::memcpy(pixels.data() + y * row, mapped + y * pitch, row);
  return pixels;
}

namespace {
struct MapOutcome {
  // `done` is set by every callback; `arrived` stays false only when the callback was cancelled,
  // and `status` starts as Error.
  bool done = false;
  bool arrived = false;
  WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
  std::string message;
};

void print_line(const std::string& text) {
  const std::string line = text + "\n";
  // The whole line goes out in one write and is flushed, so it appears at once and in one piece.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void report_map_failure(const std::string& message) { print_line("[gpu] map failed: " + message); }

// Why a read-back of this size is not even tried: the copy's row pitch is a 32-bit field and
// the device's buffer limit bounds the whole. None when it fits.
std::optional<std::string> read_back_refusal(uint64_t pitch, uint64_t size, uint64_t max_buffer) {
  const std::string prefix = "Couldn't read the texture back: ";
  // This check lets the uint32_t cast of the pitch into bytesPerRow below keep its value.
  if (pitch > UINT32_MAX)
    return prefix + "its rows of " + std::to_string(pitch) + " bytes pass the copy's row limit of " +
           std::to_string(UINT32_MAX) + " bytes";
  // The SIZE_MAX bound lets the size_t casts of `size` for mapping below keep their value.
  if (size > max_buffer || size > SIZE_MAX)
    return prefix + "its " + std::to_string(size) + " bytes pass the GPU's buffer limit of " +
           std::to_string(max_buffer) + " bytes";
  return std::nullopt;
}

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
  const uint64_t pitch = read_row_pitch(width);
  const uint64_t size = read_buffer_size(width, height);
  if (auto refusal = read_back_refusal(pitch, size, context.limits.maxBufferSize)) {
    print_line(*refusal);
    return std::nullopt;
  }
  // MapRead with CopyDst: the copy writes into this buffer, then the processor maps it to read.
  Buffer buffer = create_buffer("read", size, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);

  CommandEncoder encoder = create_encoder();
  WGPUTexelCopyTextureInfo source{};
  source.texture = texture;
  source.mipLevel = 0;
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = buffer.get();
  destination.layout.offset = 0;
  destination.layout.bytesPerRow = uint32_t(pitch);
  destination.layout.rowsPerImage = height;
  WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  // The copy is submitted before the map is requested; the map then completes only after the copy
  // has run.
  submit(encoder);

  MapOutcome outcome;
  WGPUBufferMapCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowProcessEvents;
  info.callback = mapped;
  info.userdata1 = &outcome;
  wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, size_t(size), info);
  // Blocks until `mapped` has run and set `outcome.done`.
  wait_for(context.instance, outcome.done);

  // A cancelled map returns none without printing anything.
  if (!outcome.arrived) return std::nullopt;
  if (outcome.status != WGPUMapAsyncStatus_Success) {
    report_map_failure(outcome.message);
    return std::nullopt;
  }
  const auto* data = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer.get(), 0, size_t(size)));
  auto pixels = tight_rows(data, pitch, width, height);
  // The pixels were copied out by tight_rows, so the returned vector does not point into the range
  // that unmapping gives up.
  wgpuBufferUnmap(buffer.get());
  return pixels;
}

}  // namespace gpu
