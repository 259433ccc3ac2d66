// The contact sheet: stills box-filtered into 640 x 360 cells, laid out in rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

constexpr uint32_t CELL_WIDTH = 640;
constexpr uint32_t CELL_HEIGHT = 360;

struct SheetLayout {
  size_t columns = 0;  // cells across (the requested columns, at most the number of stills)
  size_t rows = 0;
  uint32_t width = 0;   // pixels
  uint32_t height = 0;
};

// The layout for `stills` stills in `columns` columns (0 counts as 1; any count up to the top of
// size_t is fine). Pixel sizes beyond 32 bits saturate, which no PNG can hold.
SheetLayout sheet_layout(size_t stills, size_t columns);
// Bytes of the sheet's RGBA8 pixels.
uint64_t sheet_bytes(const SheetLayout& layout);

// The sheet's RGBA8 pixels. Each still is `width` x `height` RGBA8 pixels; still k fills the
// cell at column k mod columns, row k / columns; cells without a still stay transparent black.
std::vector<uint8_t> contact_sheet(const std::vector<std::vector<uint8_t>>& stills, uint32_t width, uint32_t height,
                                   size_t columns, SheetLayout& layout);

}  // namespace capture
