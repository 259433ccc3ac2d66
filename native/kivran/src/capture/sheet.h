// The contact sheet: stills box-filtered into 640 x 360 cells, laid out in rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

constexpr uint32_t CELL_WIDTH = 640;
constexpr uint32_t CELL_HEIGHT = 360;

// The most pixels a sheet is made of: 1 GiB of RGBA8, held whole while the stills are placed.
constexpr uint64_t MAX_SHEET_PIXELS = uint64_t(1) << 28;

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

// A sheet being filled still by still: its RGBA8 pixels start transparent black, and a cell
// without a still stays so.
struct ContactSheet {
  SheetLayout layout;
  std::vector<uint8_t> pixels;
};
ContactSheet empty_sheet(size_t stills, size_t columns);
// Box-filters still k of the sheet's stills (`width` x `height` RGBA8 pixels, rows top to
// bottom) into its cell: column k mod columns, row k / columns.
void place_still(ContactSheet& sheet, size_t k, const std::vector<uint8_t>& still, uint32_t width, uint32_t height);

}  // namespace capture
