// The overlay renderer on the real GPU: text coverage, premultiplied solids, the logo, the vertex
// buffer's growth and atlas rebuilds on a scale change.
#include <gtest/gtest.h>

#include "gpu/gpu.h"
#include "gpu/resources.h"
#include "gpu/target.h"
#include "gpu_support.h"
#include "canvas/journey.h"
#include "ui/interface.h"
#include "ui/overlay.h"
#include "ui/still.h"
#include "util/png.h"
#include "util/resource.h"

using namespace ui;

namespace {
constexpr uint32_t kW = 160, kH = 90;

gpu::RenderTarget dark_target(uint32_t w = kW, uint32_t h = kH) {
  test::context();
  gpu::RenderTarget target = gpu::RenderTarget::create(w, h, WGPUTextureFormat_RGBA8Unorm, "overlay-test");
  gpu::CommandEncoder encoder = gpu::create_encoder();
  gpu::RenderPassEncoder pass =
      gpu::begin_render_pass(encoder.get(), gpu::ColorTarget{target.view.get(), WGPUColor{0.02, 0.02, 0.05, 1.0}});
  wgpuRenderPassEncoderEnd(pass.get());
  pass = {};
  gpu::submit(encoder);
  return target;
}

std::vector<uint8_t> draw(Overlay& overlay, const gpu::RenderTarget& target) {
  gpu::CommandEncoder encoder = gpu::create_encoder();
  overlay.render(encoder.get(), target.view.get());
  gpu::submit(encoder);
  auto pixels = gpu::read_texture(target.texture.get(), target.width, target.height);
  EXPECT_TRUE(pixels.has_value());
  return pixels.value_or(std::vector<uint8_t>{});
}

Overlay& shared_overlay() {
  test::context();
  static Overlay overlay = Overlay::create(WGPUTextureFormat_RGBA8Unorm);
  return overlay;
}

const uint8_t* at(const std::vector<uint8_t>& px, uint32_t w, uint32_t x, uint32_t y) { return &px[(y * w + x) * 4]; }
}  // namespace

TEST(OverlayGpu, TextCoverageWhereTheGlyphsAre) {
  Overlay& o = shared_overlay();
  gpu::RenderTarget target = dark_target();
  o.begin_frame(kW, kH, 1.0);
  double width = o.text(0, 10, 30, "Kivran Olvaten", {1, 1, 1, 1});
  ASSERT_GT(width, 60);
  auto px = draw(o, target);
  ASSERT_EQ(px.size(), kW * kH * 4);
  // Bright texels only inside the text's box (baseline 30, ascent above, descent below).
  uint32_t inside = 0, outside = 0;
  const double top = 30 - o.atlas.ascent[0] - 1, bottom = 30 + o.atlas.descent[0] + 1;
  for (uint32_t y = 0; y < kH; y++)
    for (uint32_t x = 0; x < kW; x++) {
      const uint8_t* p = at(px, kW, x, y);
      bool lit = p[0] > 100 && p[1] > 100 && p[2] > 100;
      bool in_box = x >= 9 && x <= 10 + width + 1 && y >= top && y <= bottom;
      (in_box ? inside : outside) += lit;
    }
  EXPECT_GT(inside, 80u);
  EXPECT_EQ(outside, 0u);
  // Untouched texels keep the dark clear colour.
  const uint8_t* corner = at(px, kW, 150, 80);
  EXPECT_EQ(corner[0], 5);
  EXPECT_EQ(corner[3], 255);
}

TEST(OverlayGpu, SolidsArePremultiplied) {
  Overlay& o = shared_overlay();
  gpu::RenderTarget target = dark_target();
  o.begin_frame(kW, kH, 1.0);
  o.rect(0, 0, 40, 40, kSolid, {1, 0, 0, 0.5f});
  o.rect(50, 0, 90, 40, kSolid, {1, 1, 1, 0.0f});  // zero alpha draws nothing whatever the colour
  auto px = draw(o, target);
  const uint8_t* red = at(px, kW, 20, 20);
  EXPECT_NEAR(red[0], 128 + 3, 2);  // 0.5 * 255 over 0.5 * 5
  EXPECT_NEAR(red[1], 3, 1);
  const uint8_t* none = at(px, kW, 70, 20);
  EXPECT_EQ(none[0], 5);
  EXPECT_EQ(none[1], 5);
}

TEST(OverlayGpu, LogoDrawsWithItsOwnColours) {
  Overlay& o = shared_overlay();
  ASSERT_EQ(o.logo_width, 256u);
  ASSERT_EQ(o.logo_height, 64u);
  gpu::RenderTarget target = dark_target();
  o.begin_frame(kW, kH, 1.0);
  o.rect(0, 0, 128, 32, kLogoRect, {1, 1, 1, 1});
  auto px = draw(o, target);
  uint32_t lit = 0;
  for (uint32_t y = 0; y < 32; y++)
    for (uint32_t x = 0; x < 128; x++) lit += at(px, kW, x, y)[0] > 60;
  EXPECT_GT(lit, 50u);
  for (uint32_t x = 0; x < kW; x++) EXPECT_EQ(at(px, kW, x, 60)[0], 5);
}

// A logo with a side past the GPU's 2-D texture limit is replaced by the transparent 1 x 1
// fallback, as an unreadable one is: the overlay keeps drawing, with no GPU error.
TEST(OverlayGpu, LogoPastTheTextureLimitFallsBack) {
  Overlay& o = shared_overlay();
  const uint32_t limit = gpu::gpu().limits.maxTextureDimension2D;
  struct Case {
    uint32_t width, height;
    bool kept;
  } cases[] = {{limit + 1, 1, false}, {1, limit + 1, false}, {limit, 1, true}};
  gpu::RenderTarget target = dark_target();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const uint64_t errors = gpu::error_count();
    o.set_logo(RgbaImage{c.width, c.height, std::vector<uint8_t>(size_t{c.width} * c.height * 4, 255)});
    EXPECT_EQ(o.logo_width, c.kept ? c.width : 1u);
    EXPECT_EQ(o.logo_height, c.kept ? c.height : 1u);
    o.begin_frame(kW, kH, 1.0);
    o.rect(0, 0, 128, 32, kLogoRect, {1, 1, 1, 1});
    auto px = draw(o, target);
    EXPECT_EQ(gpu::error_count(), errors);
    EXPECT_EQ(at(px, kW, 10, 10)[0], c.kept ? 255 : 5);  // white, or the dark target through it
  }
  o.set_logo(load_png(resource("olvaten.png")));
  EXPECT_EQ(o.logo_width, 256u);
}

TEST(OverlayGpu, VertexBufferGrowsByDoublingAndNeverShrinks) {
  Overlay& o = shared_overlay();
  gpu::RenderTarget target = dark_target();
  auto frame = [&](int quads) {
    o.begin_frame(kW, kH, 1.0);
    for (int i = 0; i < quads; i++) o.rect(i % 100, 0, i % 100 + 1, 1, kSolid, {1, 1, 1, 0.01f});
    gpu::CommandEncoder encoder = gpu::create_encoder();
    o.render(encoder.get(), target.view.get());
    gpu::submit(encoder);
  };
  o.vertex_buffer = {};
  o.capacity = 0;
  frame(0);
  EXPECT_FALSE(o.vertex_buffer);  // nothing drawn: no buffer, no pass
  frame(100);
  EXPECT_EQ(o.capacity, 1200u);
  EXPECT_EQ(wgpuBufferGetSize(o.vertex_buffer.get()), 38400u);
  frame(1000);
  EXPECT_EQ(o.capacity, 12000u);
  EXPECT_EQ(wgpuBufferGetSize(o.vertex_buffer.get()), 12000u * 32);
  WGPUBuffer big = o.vertex_buffer.get();
  frame(10);
  EXPECT_EQ(o.capacity, 12000u);
  EXPECT_EQ(o.vertex_buffer.get(), big);
  gpu::wait_idle();
}

TEST(OverlayGpu, AtlasRebuildsOnlyOnARealScaleChange) {
  test::context();
  Overlay o = Overlay::create(WGPUTextureFormat_RGBA8Unorm);
  WGPUTexture first = o.atlas.texture.get();
  EXPECT_EQ(wgpuTextureGetWidth(first), 1024u);
  o.begin_frame(100, 100, 1.005);
  EXPECT_EQ(o.atlas.texture.get(), first);
  EXPECT_EQ(o.scale, 1.005);
  o.begin_frame(100, 100, 2.0);
  EXPECT_NE(o.atlas.texture.get(), first);
  EXPECT_EQ(o.atlas.scale, 2.0);
  EXPECT_EQ(wgpuTextureGetWidth(o.atlas.texture.get()), 2048u);
  EXPECT_TRUE(o.atlas.pixels.empty());  // the image lives on the GPU only
  // Beyond the largest scale the atlas is built at that one, once: frames at larger scales
  // draw its glyphs magnified instead of rebuilding it every frame.
  o.begin_frame(100, 100, kMaxAtlasScale + 2.0);
  WGPUTexture largest = o.atlas.texture.get();
  EXPECT_EQ(o.atlas.scale, kMaxAtlasScale);
  o.begin_frame(100, 100, kMaxAtlasScale + 1.0);
  EXPECT_EQ(o.atlas.texture.get(), largest);
  o.begin_frame(100, 100, 2.0);
  // Drawing still works with the new bind group.
  gpu::RenderTarget target = dark_target(80, 40);
  o.begin_frame(40, 20, 2.0);
  o.text(1, 2, 14, "Luz", {1, 1, 1, 1});
  auto px = draw(o, target);
  uint32_t lit = 0;
  for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 100;
  EXPECT_GT(lit, 20u);
}

// A sample sheet of both fonts, the blur levels and the logo, left in the test folder to look at.
TEST(OverlayGpu, SampleSheet) {
  Overlay& o = shared_overlay();
  const uint32_t w = 480, h = 200;
  gpu::RenderTarget target = dark_target(w, h);
  o.begin_frame(w, h, 1.0);
  o.rect(16, 12, 16 + 22.0 * o.logo_width / o.logo_height, 34, kLogoRect, {1, 1, 1, 1});
  o.text(0, 16, 56, "hello@olvaten.example \xE2\x80\x94 Ander Lumiq, Lumivasta", {0.949f, 0.949f, 0.949f, 1});
  double blurs[] = {0, 0.5, 1, 2, 3, 4};
  for (int i = 0; i < 6; i++) {
    double pen = 16, y = 84 + 18 * i;
    std::string_view line = "Na pedra funda dormem fios de Luz \xE2\x80\x9C\xC3\xA1gua\xE2\x80\x9D\xE2\x80\xA6";
    size_t k = 0;
    while (k < line.size())
      pen += o.glyph(1, pen, y, next_utf8(line.data(), line.size(), k), {0.949f, 0.949f, 0.949f, 1}, blurs[i]);
  }
  auto px = draw(o, target);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  EXPECT_TRUE(save_png("overlay-sample.png", w, h, px));
  uint32_t lit = 0;
  for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 100;
  EXPECT_GT(lit, 500u);
}

// The whole interface over a dark frame, as the render command's --interface draws it.
TEST(OverlayGpu, InterfaceStill) {
  Overlay& o = shared_overlay();
  Interface ui = Interface::create(1.0);
  Journey journey;
  journey.specs = {PathSpec{0, 0, 100, 0, 0}};
  const uint32_t w = 320, h = 180;
  gpu::RenderTarget target = dark_target(w, h);
  draw_interface_still(ui, o, journey, 0, 0, w, h, 0.5, target.view.get());  // 640 x 360 logical
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.scale, 0.5);
  EXPECT_EQ(ui.time, 10.0);
  for (double b : ui.bars) EXPECT_NEAR(b, 0.2, 1e-9);
  auto px = gpu::read_texture(target.texture.get(), w, h).value();
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  save_png("interface-still.png", w, h, px);
  auto lit_in = [&](const Link& l) {
    uint32_t lit = 0;
    for (uint32_t y = static_cast<uint32_t>(l.y * 0.5); y < (l.y + l.height) * 0.5; y++)
      for (uint32_t x = static_cast<uint32_t>(l.x * 0.5); x < (l.x + l.width) * 0.5; x++) lit += at(px, w, x, y)[0] > 40;
    return lit;
  };
  EXPECT_GT(lit_in(ui.links[0]), 5u);  // logo
  EXPECT_GT(lit_in(ui.links[1]), 5u);  // mail
  EXPECT_GT(lit_in(ui.links[2]), 5u);  // credit
  EXPECT_GT(lit_in(ui.links[3]), 2u);  // sound bars
  // The stanza: lit texels in the lower left, above the bottom margin.
  uint32_t poem = 0;
  for (uint32_t y = h - 12 - 40; y < h - 12; y++)
    for (uint32_t x = 12; x < 120; x++) poem += at(px, w, x, y)[0] > 60;
  EXPECT_GT(poem, 40u);
}
