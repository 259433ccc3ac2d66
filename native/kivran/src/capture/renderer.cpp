// The capture renderer.
#include "capture/renderer.h"

#include "gpu/gpu.h"
#include "util/fatal.h"

std::optional<std::string> capture_size_error(uint32_t width, uint32_t height, const WGPULimits& limits,
                                              bool read_back, std::string_view verb) {
  const std::string size = std::to_string(width) + "\u00d7" + std::to_string(height) + " pixels";
  const uint32_t side = limits.maxTextureDimension2D;
  if (width > side || height > side)
    return "Can't " + std::string(verb) + " " + size + ": the GPU holds at most " + std::to_string(side) +
           " pixels each way.";
  const uint64_t bytes = gpu::read_buffer_size(width, height);
  if (read_back && bytes > limits.maxBufferSize)
    return "Can't " + std::string(verb) + " " + size + ": reading a frame back takes " + std::to_string(bytes) +
           " bytes, the GPU's buffers hold at most " + std::to_string(limits.maxBufferSize) + ".";
  return std::nullopt;
}

CaptureRenderer CaptureRenderer::create(uint32_t width, uint32_t height, double ratio, bool interface,
                                        std::string_view verb, bool read_back) {
  gpu::init(nullptr);
  if (auto error = capture_size_error(width, height, gpu::gpu().limits, read_back, verb)) fatal(*error);
  WGPUTextureFormat format = gpu::gpu().surface_format;
  gpu::RenderTarget target = gpu::RenderTarget::create(width, height, format, "capture");
  Canvas canvas = Canvas::create(format, true, 1.0, width, height);
  CaptureRenderer r{std::move(canvas), std::move(target), ratio, width, height, std::nullopt};
  if (interface) r.interface.emplace(ui::Interface::create(1.0), ui::Overlay::create(format));
  return r;
}

std::optional<std::vector<uint8_t>> CaptureRenderer::read_rgba() const {
  auto pixels = gpu::read_texture(target.texture.get(), width, height);
  if (!pixels) return std::nullopt;
  const bool bgra = target.format == WGPUTextureFormat_BGRA8Unorm;
  for (size_t i = 0; i + 3 < pixels->size(); i += 4) {
    if (bgra) std::swap((*pixels)[i], (*pixels)[i + 2]);
    (*pixels)[i + 3] = 255;
  }
  return pixels;
}
