// The off-line renderer of the capture commands: the window's canvas, built in capture mode,
// drawing into a texture of its own instead of a window.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/canvas.h"
#include "gpu/target.h"
#include "ui/interface.h"
#include "ui/overlay.h"

// Why a picture of width x height pixels cannot be made on a device with these limits, as the
// one line that ends the command ("Can't render 100000×1 pixels: ..."; `verb` is "render" or
// "measure at"); none when it can. With `read_back` the frame's read-back buffer is checked too.
std::optional<std::string> capture_size_error(uint32_t width, uint32_t height, const WGPULimits& limits,
                                              bool read_back, std::string_view verb);

struct CaptureRenderer {
  Canvas canvas;
  gpu::RenderTarget target;  // "capture", width x height, the context's surface format
  double ratio = 1.0;        // pixels per logical unit
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<std::pair<ui::Interface, ui::Overlay>> interface;  // present when drawn into the stills

  // Initialises the GPU without a window, then the target, the canvas and, when asked for, the
  // interface (stanza 0 selected) with its overlay.
  // A size the device cannot hold ends the process before any target exists; `verb` names the
  // command in that line, and `read_back` says whether frames will be read back.
  static CaptureRenderer create(uint32_t width, uint32_t height, double ratio, bool interface = false,
                                std::string_view verb = "render", bool read_back = true);
  // The target's pixels as RGBA8 rows top to bottom, alpha 255; none when the read-back fails.
  std::optional<std::vector<uint8_t>> read_rgba() const;
};
