// Render targets (a labelled colour texture with its view, optionally a depth24plus texture) and
// the blocking read-back of a texture to the processor.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/handle.h"

namespace gpu {

struct DepthBuffer {
  Texture texture;
  TextureView view;
};

struct RenderTarget {
  std::string label;
  Texture texture;
  TextureView view;
  std::optional<DepthBuffer> depth;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t id = 0;  // process-wide, new for every creation and resize

  static RenderTarget create(uint32_t width, uint32_t height, WGPUTextureFormat format, std::string_view label);
  static RenderTarget with_depth(uint32_t width, uint32_t height, WGPUTextureFormat format, std::string_view label);
  // Rebuilds at a new size (new id); the same size changes nothing.
  void resize(uint32_t width, uint32_t height);
};

// Bytes per row of a read-back copy: width * 4 rounded up to 256 (64-bit: no width wraps it).
uint64_t read_row_pitch(uint32_t width);
// Bytes of the buffer a read-back of width x height texels copies into: pitch * height,
// saturating at the 64-bit top.
uint64_t read_buffer_size(uint32_t width, uint32_t height);
// The tight rows (width * 4 bytes each, top first) of a mapped read-back buffer whose rows lie
// `pitch` bytes apart; none when there is no mapped range.
std::optional<std::vector<uint8_t>> tight_rows(const uint8_t* mapped, uint64_t pitch, uint32_t width, uint32_t height);
// Copies a 4-byte-per-texel texture back: width * height * 4 bytes, top row first, in the
// texture's own channel order. None when the mapping fails ("[gpu] map failed: {}"), when the
// copy would pass the device's buffer limit or the 32-bit row pitch ("Couldn't read the texture
// back: ..."), or when the mapped range cannot be reached.
std::optional<std::vector<uint8_t>> read_texture(WGPUTexture texture, uint32_t width, uint32_t height);

}  // namespace gpu
