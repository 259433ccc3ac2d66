// The window's drawing surface: its configuration, the texture acquired for the frame in
// progress, presenting it, and reading it back into a PNG.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "gpu/gpu.h"

struct SurfaceTarget {
  gpu::Surface surface;
  std::optional<gpu::Texture> texture;
  std::optional<gpu::TextureView> view;
  uint32_t width = 1;
  uint32_t height = 1;

  // Wraps a surface and configures it at max(width, 1) x max(height, 1).
  static SurfaceTarget create(gpu::Surface surface, uint32_t width, uint32_t height);
  void reconfigure(uint32_t width, uint32_t height);
  // True when a frame can be drawn into `view`; an outdated or lost surface is reconfigured
  // at the stored size (the frame is skipped).
  bool acquire();
  void present();
  // Writes the held texture as an opaque RGBA PNG; false when nothing was written.
  bool save_screenshot(const std::filesystem::path& path);
};

// Surface pixels as opaque RGBA: blue and red swapped when the surface is BGRA, alpha 255.
void to_opaque_rgba(std::span<uint8_t> pixels, bool bgra);
