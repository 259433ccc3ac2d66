// Building the glyph atlas on the processor: rasterise, blur in 64-bit, shelf-pack.
#include "ui/atlas.h"

#include <algorithm>
#include <cmath>

namespace ui {

AtlasBitmap raw_bitmap(const RasterGlyph& glyph) {
  AtlasBitmap out;
  out.width = glyph.width;
  out.height = glyph.height;
  out.offset_x = static_cast<float>(glyph.xmin);
  // FreeType's ymin is the bottom edge with y up, so adding the height gives the top edge, and
  // negating that turns it into a y-down offset. For example, ymin = -3 and height 10 put the top
  // 7 px above the baseline, so offset_y = -7.
  out.offset_y = static_cast<float>(-(glyph.ymin + static_cast<int32_t>(glyph.height)));
  out.advance = glyph.advance;
  out.pixels = glyph.bitmap;
  return out;
}

AtlasBitmap blur_bitmap(const AtlasBitmap& raw, double sigma) {
  // The test is written as !(sigma > 0) so that a NaN sigma also returns the bitmap unchanged,
  // just as the zero radius of the first level does.
  if (!(sigma > 0.0)) return raw;
  // This is the kernel half-width: sigma 1.5 gives w = 5 and 11 taps. The taps are left
  // unnormalised, and every weighted sum is divided by `sum` instead.
  const int w = static_cast<int>(std::ceil(3.0 * sigma));
  std::vector<double> taps(static_cast<size_t>(2 * w + 1));
  double sum = 0.0;
  for (int k = 0; k <= 2 * w; k++) {
    double d = static_cast<double>(k - w);
    taps[k] = std::exp(-(d * d) / (2.0 * sigma * sigma));
    sum += taps[k];
  }
  // The bitmap is padded by w on every side so the blur has zeros to spread into beyond the
  // glyph's edges.
  const int pw = static_cast<int>(raw.width) + 2 * w;
  const int ph = static_cast<int>(raw.height) + 2 * w;
  std::vector<double> image(static_cast<size_t>(pw) * ph, 0.0);
  for (uint32_t y = 0; y < raw.height; y++)
    for (uint32_t x = 0; x < raw.width; x++)
      image[(y + w) * pw + (x + w)] = raw.pixels[y * raw.width + x];

  // The horizontal pass is kept in double so that the vertical pass rounds to 8 bits only once.
  std::vector<double> across(image.size(), 0.0);
  for (int y = 0; y < ph; y++) {
    const double* row = &image[static_cast<size_t>(y) * pw];
    for (int x = 0; x < pw; x++) {
      // k0 and k1 clip the kernel to the padded row so that row[x + k - w] stays within 0 ...
      // pw-1; at x = 0 the kernel starts at k = w. Texels outside the row count as zero, so
      // dividing by the full `sum` still normalises.
      int k0 = std::max(0, w - x);
      int k1 = std::min(2 * w, pw - 1 - x + w);
      double acc = 0.0;
      for (int k = k0; k <= k1; k++) acc += taps[k] * row[x + k - w];
      across[static_cast<size_t>(y) * pw + x] = acc / sum;
    }
  }
  AtlasBitmap out;
  out.width = static_cast<uint32_t>(pw);
  out.height = static_cast<uint32_t>(ph);
  // The origin moves up and left by the margin, so the blurred glyph stays centred on the same pen
  // position as the raw one.
  out.offset_x = raw.offset_x - static_cast<float>(w);
  out.offset_y = raw.offset_y - static_cast<float>(w);
  out.advance = raw.advance;
  out.pixels.assign(image.size(), 0);
  for (int y = 0; y < ph; y++) {
    // The vertical clip depends only on y, so it is worked out once per output row.
    int k0 = std::max(0, w - y);
    int k1 = std::min(2 * w, ph - 1 - y + w);
    for (int x = 0; x < pw; x++) {
      double acc = 0.0;
      for (int k = k0; k <= k1; k++) acc += taps[k] * across[static_cast<size_t>(y + k - w) * pw + x];
      double v = std::clamp(std::round(acc / sum), 0.0, 255.0);
      out.pixels[static_cast<size_t>(y) * pw + x] = static_cast<uint8_t>(v);
    }
  }
  return out;
}

std::vector<Placement> pack_shelves(std::span<const std::array<uint32_t, 2>> sizes, uint32_t side) {
  std::vector<Placement> out;
  out.reserve(sizes.size());
  // The shelf state is x, the next free column; y, the top of the current shelf; and row, the
  // tallest box on it so far. Starting at 1, with a gap of 1 after each box, keeps an empty texel
  // around every box.
  uint64_t x = 1, y = 1, row = 0;
  for (const auto& size : sizes) {
    uint64_t gw = size[0], gh = size[1];
    // When a box doesn't fit, a new shelf opens below the tallest box of the current one, with a
    // one-texel gap, and that box alone sets the new shelf's height.
    if (x + gw + 1 > side) {
      x = 1;
      y = y + row + 1;
      row = gh;
    } else {
      row = std::max(row, gh);
    }
    // A box too wide even for a fresh row fails too, so the caller grows the side.
    if (y + gh + 1 > side || x + gw + 1 > side) return {};
    out.push_back({static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
    x += gw + 1;
  }
  return out;
}

GlyphAtlas layout_atlas(std::span<const Font> fonts, double scale) {
  GlyphAtlas atlas;
  scale = std::min(scale, kMaxAtlasScale);
  atlas.scale = scale;
  // Rasterise and blur every level of every font.
  std::vector<AtlasBitmap> bitmaps;
  // The loop is bounded by both the spec table and the fonts given, so a shorter span simply
  // leaves out the later fonts.
  for (size_t f = 0; f < kFontSpecs.size() && f < fonts.size(); f++) {
    const FontSpec& spec = kFontSpecs[f];
    std::vector<AtlasBitmap> raw;
    raw.reserve(kSlotCount);
    for (uint32_t slot = 0; slot < kSlotCount; slot++)
      raw.push_back(raw_bitmap(rasterize(fonts[f], glyph_index(fonts[f], slot_char(slot)), spec.size * scale)));
    for (uint32_t level = 0; level < spec.levels; level++) {
      // The first radius is 0, so the first level is the raw bitmap unchanged. Bitmaps are pushed
      // in font, level, slot order; the copy loop below relies on that same order.
      double sigma = kBlurRadii[level] * scale;
      for (const AtlasBitmap& glyph : raw) bitmaps.push_back(blur_bitmap(glyph, sigma));
    }
  }
  std::vector<std::array<uint32_t, 2>> sizes;
  sizes.reserve(bitmaps.size());
  for (const AtlasBitmap& b : bitmaps) sizes.push_back({b.width, b.height});

  // Pack, doubling the side until everything fits.
  uint32_t side = scale > 1.5 ? 2048 : 1024;
  std::vector<Placement> places;
  while ((places = pack_shelves(sizes, side)).empty() && !sizes.empty()) side *= 2;
  // With no bitmaps, pack_shelves also returns an empty result, so the second test stops the loop
  // at the starting side.
  atlas.side = side;
  atlas.pixels.assign(static_cast<size_t>(side) * side, 0);

  // This index walks the bitmaps and their placements in the same font, level, slot order in which
  // they were pushed.
  size_t index = 0;
  const float fs = static_cast<float>(side);
  for (size_t f = 0; f < kFontSpecs.size() && f < fonts.size(); f++) {
    std::vector<GlyphLevel> levels(kFontSpecs[f].levels);
    for (GlyphLevel& level : levels) {
      for (uint32_t slot = 0; slot < kSlotCount; slot++, index++) {
        const AtlasBitmap& b = bitmaps[index];
        const Placement& p = places[index];
        // The bitmap is copied row by row because its stride is its width, while the atlas stride
        // is `side`.
        for (uint32_t row = 0; row < b.height; row++)
          std::copy_n(b.pixels.begin() + static_cast<ptrdiff_t>(row) * b.width, b.width,
                      atlas.pixels.begin() + static_cast<ptrdiff_t>(p.y + row) * side + p.x);
        GlyphEntry& e = level[slot];
        // The UV coordinates are normalised by the side: a box at x = 1 with width 10 in a side of
        // 1024 spans u from 1/1024 to 11/1024.
        e.u_min = static_cast<float>(p.x) / fs;
        e.v_min = static_cast<float>(p.y) / fs;
        e.u_max = static_cast<float>(p.x + b.width) / fs;
        e.v_max = static_cast<float>(p.y + b.height) / fs;
        e.offset_x = b.offset_x;
        e.offset_y = b.offset_y;
        e.width = static_cast<float>(b.width);
        e.height = static_cast<float>(b.height);
        e.advance = b.advance;
      }
    }
    atlas.glyphs.push_back(std::move(levels));
  }

  // Line metrics at the nominal size, independent of the scale.
  for (size_t f = 0; f < kFontSpecs.size() && f < fonts.size(); f++) {
    // Fonts without line metrics keep an ascent and descent of 0.
    if (!fonts[f].line_metrics) continue;
    // The nominal size is used, not the build scale, so the metrics come out in logical pixels.
    float px = static_cast<float>(kFontSpecs[f].size);
    float per_unit = px / static_cast<float>(fonts[f].units_per_em);
    atlas.ascent[f] = static_cast<float>(fonts[f].line_metrics->ascent) * per_unit;
    // Descent is negative in font units, so it is negated here to give a positive distance below
    // the baseline.
    atlas.descent[f] = -static_cast<float>(fonts[f].line_metrics->descent) * per_unit;
  }
  return atlas;
}

}  // namespace ui
