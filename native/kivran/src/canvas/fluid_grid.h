// Sizing of the fluid simulation's grid: the short side is fixed, the long side follows the
// window's shape.
#pragma once
#include <array>
#include <cstdint>

// Grid (width, height) for a window of w x h (each at least 1) with the short side `resolution`;
// each side is clamped to `limit` (the device's largest texture side), so a very wide window
// gets a coarser grid along its long side instead of a texture the GPU cannot hold.
std::array<uint32_t, 2> fluid_grid_size(uint32_t w, uint32_t h, uint32_t resolution, uint32_t limit);
