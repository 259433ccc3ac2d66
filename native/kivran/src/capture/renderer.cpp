// The capture renderer.
#include "capture/renderer.h"

#include "gpu/gpu.h"

CaptureRenderer CaptureRenderer::create(uint32_t width, uint32_t height, double ratio, bool interface) {
  gpu::init(nullptr);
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
