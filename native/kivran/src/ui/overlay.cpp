// The overlay's vertex generation: quads, pixel-snapped glyphs with blur cross-fades, kerned text.
#include <algorithm>
#include <cmath>

#include "ui/overlay.h"

namespace ui {

// Blur is clamped to 0..kBlurRadii[3] and interpolated linearly between neighbouring radii. A blur
// midway between kBlurRadii[1] and kBlurRadii[2] gives level 1 with t = 0.5.
BlurMix blur_mix(uint32_t font, double blur) {
  if (font == 0) return {0, 0.0};  // the link font has only its sharp level
  const double f = std::min(kBlurRadii[3], std::max(blur, 0.0));
  const uint32_t g = f <= kBlurRadii[1] ? 0 : f <= kBlurRadii[2] ? 1 : 2;
  return {g, (f - kBlurRadii[g]) / (kBlurRadii[g + 1] - kBlurRadii[g])};
}

// Two triangles, c0-c1-c2 and c0-c2-c3, with positions converted to physical pixels. The corners
// take the UV rectangle's min and max in turn.
void Overlay::quad(Point c0, Point c1, Point c2, Point c3, UvRect uv, Color color) {
  auto vertex = [&](Point c, float u, float v) {
    return Vertex{{static_cast<float>(c.x * scale), static_cast<float>(c.y * scale)},
                  {u, v},
                  {color.r, color.g, color.b, color.a}};
  };
  Vertex v0 = vertex(c0, uv.u_min, uv.v_min);
  Vertex v1 = vertex(c1, uv.u_max, uv.v_min);
  Vertex v2 = vertex(c2, uv.u_max, uv.v_max);
  Vertex v3 = vertex(c3, uv.u_min, uv.v_max);
  vertices.insert(vertices.end(), {v0, v1, v2, v0, v2, v3});
}

void Overlay::rect(double x0, double y0, double x1, double y1, UvRect uv, Color color) {
  quad({x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, uv, color);
}

double Overlay::glyph(uint32_t font, double x, double y, char32_t c, Color color, double blur) {
  const uint32_t slot = slot_of(c);
  const BlurMix mix = blur_mix(font, blur);
  // The pen is snapped to whole physical pixels, so glyph texels land on screen pixels.
  const double px = std::round(x * scale);
  const double py = std::round(y * scale);
  const auto& levels = atlas.glyphs[font];
  const double magnify = scale / atlas.scale;  // 1 unless the frame's scale is beyond the atlas's
  auto draw = [&](const GlyphEntry& e, double weight) {
    // Atlas offsets are in atlas pixels. They are scaled to the frame's pixels, then converted
    // back to logical pixels on top of the snapped pen.
    double left = (px + e.offset_x * magnify) / scale;
    double top = (py + e.offset_y * magnify) / scale;
    Color faded = color;
    faded.a = static_cast<float>(color.a * weight);
    rect(left, top, left + e.width / atlas.scale, top + e.height / atlas.scale, {e.u_min, e.v_min, e.u_max, e.v_max},
         faded);
  };
  const GlyphEntry& base = levels[mix.level][slot];
  // Each level draws only if its weight is noticeable and its entry has a width, so empty glyphs
  // such as spaces add no quads.
  if (1.0 - mix.t > 0.001 && base.width > 0) draw(base, 1.0 - mix.t);
  // The next level is clamped to the last one, which keeps `t` at the top radius from indexing
  // past the levels.
  const GlyphEntry& next = levels[std::min<size_t>(mix.level + 1, levels.size() - 1)][slot];
  if (mix.t > 0.001 && next.width > 0) draw(next, mix.t);
  return advance(font, c);
}

// Kerning is added before each glyph and its advance after, which is the same sum measure_text
// makes, so the returned width equals `measure`.
double Overlay::text(uint32_t font, double x, double y, std::string_view text, Color color) {
  double pen = x;
  std::optional<char32_t> previous;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = next_utf8(text.data(), text.size(), i);
    char32_t k = kerning_char(c);
    pen += static_cast<double>(kerning(font, previous, k)) / atlas.scale;
    pen += glyph(font, pen, y, c, color, 0.0);
    previous = k;
  }
  return pen - x;
}

}  // namespace ui
