// The overlay renderer: the screen-space interface as textured quads in one pass over a frame.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gpu/handle.h"
#include "gpu/shader.h"
#include "gpu/uniforms.h"
#include "ui/atlas.h"
#include "ui/color.h"
#include "ui/font.h"
#include "ui/metrics.h"
#include "util/png.h"

namespace ui {

// One overlay vertex: physical pixels (y down), texture coordinates, straight-alpha colour.
// u < -0.5 draws the colour alone, u >= 2 the logo at (u - 2, v), anything else a glyph.
struct Vertex {
  float position[2];
  float uv[2];
  float color[4];
};
static_assert(sizeof(Vertex) == 32);

// The texture rectangles of solid shapes and of the logo.
struct UvRect {
  float u_min, v_min, u_max, v_max;
};
inline constexpr UvRect kSolid{-1, -1, -1, -1};
inline constexpr UvRect kLogoRect{2, 0, 3, 1};

struct Point {
  double x = 0, y = 0;
};

// The overlay shader's WGSL source, compiled under the label "overlay".
extern const std::string_view kOverlayShader;

struct Overlay {
  gpu::UniformBuffer uniforms;
  std::vector<Font> fonts;  // in kFontSpecs order
  GlyphAtlas atlas;
  std::vector<Vertex> vertices;  // this frame's quads
  std::vector<float> upload;     // the vertices flattened for the upload, reused
  gpu::Texture logo;
  gpu::TextureView logo_view;
  gpu::Shader shader;
  gpu::RenderPipeline pipeline;
  gpu::BindGroup bind_group;
  gpu::Sampler sampler;
  double scale = 1.0;  // physical per logical pixel, this frame
  double width = 0.0;  // logical size of this frame
  double height = 0.0;
  gpu::Buffer vertex_buffer;
  uint32_t capacity = 0;  // vertices the buffer holds
  uint32_t logo_width = 1;
  uint32_t logo_height = 1;

  // Loads the fonts (fatal when one is missing or unreadable), the shader, the pipeline for
  // `format`, the sampler, the logo with its mipmaps and the atlas at scale 1.
  static Overlay create(WGPUTextureFormat format);

  // Starts a frame at a logical size; rebuilds the atlas when the scale it is built at (the
  // frame's, at most kMaxAtlasScale) moved by over 0.01.
  void begin_frame(double width, double height, double scale);
  // Corners top-left, top-right, bottom-right, bottom-left in logical pixels.
  void quad(Point c0, Point c1, Point c2, Point c3, UvRect uv, Color color);
  // An axis-aligned quad from (x0, y0) to (x1, y1).
  void rect(double x0, double y0, double x1, double y1, UvRect uv, Color color);
  // One character with its pen on the baseline, blurred by `blur` logical pixels (the poem font
  // cross-fades between its pre-blurred levels); returns the advance.
  double glyph(uint32_t font, double x, double y, char32_t c, Color color, double blur);
  // A sharp, kerned UTF-8 text; returns its width (the same as `measure`).
  double text(uint32_t font, double x, double y, std::string_view text, Color color);
  // Records the overlay pass into `encoder` over the contents of `target`; nothing when empty.
  void render(WGPUCommandEncoder encoder, WGPUTextureView target);
  // Rebuilds the bind group "overlay" from the uniforms, sampler, atlas view and logo view.
  void rebind();
  // Makes the logo texture from a decoded image (none: unreadable) with its mipmaps; the 1 x 1
  // transparent fallback when there is no image or a side exceeds the GPU's texture limit.
  void set_logo(const std::optional<RgbaImage>& image);

  double advance(uint32_t font, char32_t c) const { return advance_of(atlas, font, c); }
  float kerning(uint32_t font, std::optional<char32_t> previous, char32_t c) const {
    return kerning_of(fonts, atlas, font, previous, c);
  }
  double measure(uint32_t font, std::string_view text) const { return measure_text(fonts, atlas, font, text); }
};

// The glyph atlas of the fonts at a scale, uploaded as the texture "overlay-atlas".
GlyphAtlas build_atlas(std::span<const Font> fonts, double scale);

// Which pre-blurred levels draw a blur of the poem font: level `g` with weight 1 - t and the
// next level with weight t (font 0 is always level 0, t = 0).
struct BlurMix {
  uint32_t level = 0;
  double t = 0.0;
};
BlurMix blur_mix(uint32_t font, double blur);

}  // namespace ui
