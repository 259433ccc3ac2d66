// The window's drawing surface (see app_surface.h).
#include "app_surface.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "gpu/target.h"
#include "util/png.h"
#include "util/utf8.h"

namespace {
void configure(const gpu::Surface& surface, uint32_t width, uint32_t height) {
  // Copying out is enabled only when the GPU reports the surface as copyable, the same flag
  // save_screenshot checks. The surface is opaque and presents in FIFO order.
  const gpu::Gpu& g = gpu::gpu();
  WGPUSurfaceConfiguration config{};
  config.device = g.device;
  config.format = g.surface_format;
  config.usage = WGPUTextureUsage_RenderAttachment | (g.surface_copyable ? WGPUTextureUsage_CopySrc : 0);
  config.width = width;
  config.height = height;
  config.viewFormatCount = 0;
  config.viewFormats = nullptr;
  config.alphaMode = WGPUCompositeAlphaMode_Opaque;
  config.presentMode = WGPUPresentMode_Fifo;
  wgpuSurfaceConfigure(surface.get(), &config);
}
}  // namespace

SurfaceTarget SurfaceTarget::create(gpu::Surface surface, uint32_t width, uint32_t height) {
  SurfaceTarget t;
  t.surface = std::move(surface);
  t.reconfigure(width, height);
  return t;
}

void SurfaceTarget::reconfigure(uint32_t w, uint32_t h) {
  // Clamped to 1, so configure never receives a zero side.
  width = std::max(w, 1u);
  height = std::max(h, 1u);
  configure(surface, width, height);
}

bool SurfaceTarget::acquire() {
  WGPUSurfaceTexture st{};
  wgpuSurfaceGetCurrentTexture(surface.get(), &st);
  switch (st.status) {
    case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal:
    case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal: {
      // The old view goes before its texture, and both go before the new texture is wrapped.
      view.reset();
      texture.reset();  // a texture acquired before and never presented
      texture = gpu::Texture(st.texture);
      view = gpu::TextureView(wgpuTextureCreateView(st.texture, nullptr));
      return true;
    }
    case WGPUSurfaceGetCurrentTextureStatus_Outdated:
    case WGPUSurfaceGetCurrentTextureStatus_Lost:
      if (st.texture) wgpuTextureRelease(st.texture);
      // Reconfigured at the stored size and reported as no frame, so the caller tries again later.
      reconfigure(width, height);
      return false;
    default:
      // Any other status releases a texture it may carry and skips the frame.
      if (st.texture) wgpuTextureRelease(st.texture);
      return false;
  }
}

void SurfaceTarget::present() {
  // Present runs only when a texture is held, so a present without a successful acquire only drops
  // the view.
  view.reset();
  if (texture) {
    wgpuSurfacePresent(surface.get());
    texture.reset();
  }
}

void to_opaque_rgba(std::span<uint8_t> pixels, bool bgra) {
  // A trailing group of fewer than 4 bytes is left alone. For example, BGRA bytes 10,20,30,0
  // become 30,20,10,255.
  for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    if (bgra) std::swap(pixels[i], pixels[i + 2]);
    pixels[i + 3] = 255;
  }
}

bool SurfaceTarget::save_screenshot(const std::filesystem::path& path) {
  const gpu::Gpu& g = gpu::gpu();
  // Needs a held texture, so this must run after acquire and before present.
  if (!texture || !g.surface_copyable) {
    std::fputs("The canvas can't be read back on this surface.\n", stderr);
    return false;
  }
  auto bytes = gpu::read_texture(texture->get(), width, height);
  if (!bytes) {
    std::fputs("Couldn't read the frame back.\n", stderr);
    return false;
  }
  to_opaque_rgba(*bytes, g.surface_format == WGPUTextureFormat_BGRA8Unorm);
  const platform::WriteResult written = save_png(path, width, height, *bytes);
  if (!written)
    std::fprintf(stderr, "Couldn't write %s: %s.\n", utf8::shown_path(path.string()).c_str(), written.reason.c_str());
  return bool(written);
}
