// The off-line renderer of the capture commands: the window's canvas, built in capture mode,
// drawing into a texture of its own instead of a window.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "canvas/canvas.h"
#include "gpu/target.h"
#include "ui/interface.h"
#include "ui/overlay.h"

struct CaptureRenderer {
  Canvas canvas;
  gpu::RenderTarget target;  // "capture", width x height, the context's surface format
  double ratio = 1.0;        // pixels per logical unit
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<std::pair<ui::Interface, ui::Overlay>> interface;  // present when drawn into the stills

  // Initialises the GPU without a window, then the target, the canvas and, when asked for, the
  // interface (stanza 0 selected) with its overlay.
  static CaptureRenderer create(uint32_t width, uint32_t height, double ratio, bool interface = false);
  // The target's pixels as RGBA8 rows top to bottom, alpha 255; none when the read-back fails.
  std::optional<std::vector<uint8_t>> read_rgba() const;
};
