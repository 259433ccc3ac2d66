// The capture renderer.
#include "capture/renderer.h"

#include "gpu/gpu.h"
#include "util/fatal.h"

std::string describe(const SizeProblem& p) {
  const std::string size = std::to_string(p.width) + "\u00d7" + std::to_string(p.height) + " pixels: ";
  switch (p.kind) {
    case SizeProblem::Kind::NoPixels:
      return size + "the width, height and ratio must give at least one pixel each way.";
    case SizeProblem::Kind::BeyondSide:
      return size + "the GPU holds at most " + std::to_string(p.limit) + " pixels each way.";
    case SizeProblem::Kind::BeyondReadBack:
      return size + "reading a frame back takes " + std::to_string(p.needed) +
             " bytes, the GPU's buffers hold at most " + std::to_string(p.limit) + ".";
  }
  // Reached only when kind holds a value outside the three enumerators; the bare prefix is
  // returned then.
  return size;
}

std::optional<SizeProblem> empty_size_problem(uint32_t width, uint32_t height) {
  // Either side at zero refuses the picture; needed and limit stay 0 because no device figure is
  // involved.
  if (width == 0 || height == 0) return SizeProblem{SizeProblem::Kind::NoPixels, width, height, 0, 0};
  return std::nullopt;
}

std::optional<SizeProblem> device_size_problem(uint32_t width, uint32_t height, const WGPULimits& limits,
                                               bool read_back) {
  const uint32_t side = limits.maxTextureDimension2D;
  // The side test comes first, so a picture too wide for a texture reports BeyondSide even when
  // its read-back bytes would also be too many.
  if (width > side || height > side) return SizeProblem{SizeProblem::Kind::BeyondSide, width, height, 0, side};
  // The byte count is computed even when nothing is read back, but it is only compared when
  // read_back is set.
  const uint64_t bytes = gpu::read_buffer_size(width, height);
  if (read_back && bytes > limits.maxBufferSize)
    return SizeProblem{SizeProblem::Kind::BeyondReadBack, width, height, bytes, limits.maxBufferSize};
  return std::nullopt;
}

std::variant<CaptureRenderer, SizeProblem> CaptureRenderer::make(const CaptureRequest& request) {
  const uint32_t width = request.width, height = request.height;
  // The empty check runs before gpu::init, so a request with a zero side never starts the GPU.
  if (auto problem = empty_size_problem(width, height)) return *problem;
  // A null window makes init build a device without a surface; its empty return is dropped. init
  // ends the process on a second call, so make can succeed only once per process.
  gpu::init(nullptr);
  // The limits are those the device was created with, so this check can only run after init; a
  // refusal here leaves the GPU initialised.
  if (auto problem = device_size_problem(width, height, gpu::gpu().limits, request.read_back)) return *problem;
  // The target, the canvas and the overlay all take this one format, and read_rgba later tests the
  // target's format to decide whether to swap channels.
  WGPUTextureFormat format = gpu::gpu().surface_format;
  gpu::RenderTarget target = gpu::RenderTarget::create(width, height, format, "capture");
  Canvas canvas = Canvas::create(format, true, 1.0, width, height);
  CaptureRenderer r{std::move(canvas), std::move(target), request.ratio, width, height, std::nullopt};
  if (request.interface) r.interface.emplace(ui::Interface::create(1.0), ui::Overlay::create(format));
  return r;
}

CaptureRenderer CaptureRenderer::create(uint32_t width, uint32_t height, double ratio) {
  auto made = make({.width = width, .height = height, .ratio = ratio});
  // fatal ends the process, so the get below always finds a CaptureRenderer.
  if (auto* problem = std::get_if<SizeProblem>(&made)) fatal("Can't render " + describe(*problem));
  return std::move(std::get<CaptureRenderer>(made));
}

std::optional<std::vector<uint8_t>> CaptureRenderer::read_rgba() const {
  auto pixels = gpu::read_texture(target.texture.get(), width, height);
  if (!pixels) return std::nullopt;
  // Only BGRA8Unorm is swapped; every other format is returned in its own byte order, apart from
  // the forced alpha.
  const bool bgra = target.format == WGPUTextureFormat_BGRA8Unorm;
  // The test i + 3 < size leaves any trailing partial pixel untouched. For example, BGRA bytes 10,
  // 20, 30, 0 become 30, 20, 10, 255.
  for (size_t i = 0; i + 3 < pixels->size(); i += 4) {
    if (bgra) std::swap((*pixels)[i], (*pixels)[i + 2]);
    (*pixels)[i + 3] = 255;
  }
  return pixels;
}
