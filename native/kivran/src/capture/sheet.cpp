// The contact sheet with its box filter.
#include "capture/sheet.h"

#include <algorithm>

namespace capture {

namespace {
// Cells times pixels per cell, saturating at the 32-bit top instead of wrapping.
uint32_t pixels_of(size_t cells, uint32_t cell) {
  return cells > UINT32_MAX / cell ? UINT32_MAX : uint32_t(cells * cell);
}
}  // namespace

SheetLayout sheet_layout(size_t stills, size_t columns) {
  SheetLayout l;
  columns = std::max<size_t>(columns, 1);
  l.columns = std::min(columns, stills);
  l.rows = stills == 0 ? 0 : (stills - 1) / columns + 1;  // the ceiling of stills / columns, without overflow
  l.width = pixels_of(l.columns, CELL_WIDTH);
  l.height = pixels_of(l.rows, CELL_HEIGHT);
  return l;
}

uint64_t sheet_bytes(const SheetLayout& layout) { return uint64_t(layout.width) * layout.height * 4; }

ContactSheet empty_sheet(size_t stills, size_t columns) {
  ContactSheet sheet{sheet_layout(stills, columns), {}};
  sheet.pixels.assign(sheet_bytes(sheet.layout), 0);
  return sheet;
}

void place_still(ContactSheet& sheet, size_t k, const std::vector<uint8_t>& still, uint32_t width, uint32_t height) {
  const SheetLayout& layout = sheet.layout;
  const size_t columns = std::max<size_t>(layout.columns, 1);  // still k's column is k mod columns for any columns >= stills
  const uint64_t W = width, H = height;
  // The source columns of each cell column, shared by every row.
  std::vector<uint64_t> x0(CELL_WIDTH), x1(CELL_WIDTH);
  for (uint64_t x = 0; x < CELL_WIDTH; x++) {
    x0[x] = x * W / CELL_WIDTH;
    x1[x] = std::max((x + 1) * W / CELL_WIDTH, x0[x] + 1);
  }
  const uint8_t* src = still.data();
  const size_t cell_x = (k % columns) * CELL_WIDTH, cell_y = (k / columns) * CELL_HEIGHT;
  for (uint64_t y = 0; y < CELL_HEIGHT; y++) {
    uint64_t y0 = y * H / CELL_HEIGHT;
    uint64_t y1 = std::max((y + 1) * H / CELL_HEIGHT, y0 + 1);
    uint8_t* out = sheet.pixels.data() + ((cell_y + y) * layout.width + cell_x) * 4;
    for (uint64_t x = 0; x < CELL_WIDTH; x++) {
      uint64_t r = 0, g = 0, b = 0;
      for (uint64_t sy = y0; sy < y1; sy++) {
        const uint8_t* row = src + (sy * W) * 4;
        for (uint64_t sx = x0[x]; sx < x1[x]; sx++) {
          r += row[sx * 4];
          g += row[sx * 4 + 1];
          b += row[sx * 4 + 2];
        }
      }
      uint64_t count = (y1 - y0) * (x1[x] - x0[x]);
      out[x * 4] = uint8_t(r / count);
      out[x * 4 + 1] = uint8_t(g / count);
      out[x * 4 + 2] = uint8_t(b / count);
      out[x * 4 + 3] = 255;
    }
  }
}

}  // namespace capture
