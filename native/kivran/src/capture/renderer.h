// The off-line renderer of the capture commands: the window's canvas, built in capture mode,
// drawing into a texture of its own instead of a window.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "canvas/canvas.h"
#include "gpu/target.h"
#include "ui/interface.h"
#include "ui/overlay.h"

// Why a picture of width x height pixels cannot be made: none of them, or more than a device
// with these limits holds (each way, or in the buffer a frame is read back through).
struct SizeProblem {
  enum class Kind { NoPixels, BeyondSide, BeyondReadBack } kind = Kind::NoPixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t needed = 0;  // BeyondReadBack: bytes of the read-back buffer
  uint64_t limit = 0;   // pixels each way (BeyondSide) or bytes of a buffer (BeyondReadBack)
};
// The size and the reason, for the command's own line: "100000×1 pixels: the GPU holds at
// most 8192 pixels each way." follows "Can't render " or "Can't measure at ".
std::string describe(const SizeProblem& problem);
// The empty picture is refused without limits; the others against `limits`, the read-back
// buffer only when frames are read back.
std::optional<SizeProblem> empty_size_problem(uint32_t width, uint32_t height);
std::optional<SizeProblem> device_size_problem(uint32_t width, uint32_t height, const WGPULimits& limits,
                                               bool read_back);

// What a capture command asks of its renderer.
struct CaptureRequest {
  uint32_t width = 0;  // pixels
  uint32_t height = 0;
  double ratio = 1.0;      // pixels per logical unit
  bool interface = false;  // draw the interface (stanza 0 selected) with its overlay
  bool read_back = true;   // frames are read back to the processor
};

struct CaptureRenderer {
  Canvas canvas;
  gpu::RenderTarget target;  // "capture", width x height, the context's surface format
  double ratio = 1.0;        // pixels per logical unit
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<std::pair<ui::Interface, ui::Overlay>> interface;  // present when drawn into the stills

  // Initialises the GPU without a window, then the target, the canvas and, when asked for, the
  // interface with its overlay; a size that cannot be made is returned before any target exists
  // (an empty one before the GPU is started).
  static std::variant<CaptureRenderer, SizeProblem> make(const CaptureRequest& request);
  // The same for a size known to fit, without the interface: a problem ends the process.
  static CaptureRenderer create(uint32_t width, uint32_t height, double ratio);
  // The target's pixels as RGBA8 rows top to bottom, alpha 255; none when the read-back fails.
  std::optional<std::vector<uint8_t>> read_rgba() const;
};
