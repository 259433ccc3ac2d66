// The interface drawn into an off-line still, over a frame the canvas has already rendered.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gpu/handle.h"

struct Journey;

namespace ui {

struct Interface;
struct Overlay;

// Lays the interface out at (width_px / ratio) x (height_px / ratio) logical pixels with scale
// `ratio`, lets it settle (updates of dt 0 and then 10 s with the sound off, so the bars rest),
// draws it and submits one command buffer that renders it over `target`.
void draw_interface_still(Interface& interface, Overlay& overlay, const Journey& journey, size_t segment,
                          uint64_t scene_changes, uint32_t width_px, uint32_t height_px, double ratio,
                          WGPUTextureView target);

}  // namespace ui
