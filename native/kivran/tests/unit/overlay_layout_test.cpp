// Overlay vertex generation and interface layout, checked on the processor (no GPU objects).
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/journey.h"
#include "ui/fonts.h"
#include "ui/interface.h"
#include "ui/overlay.h"

using namespace ui;

namespace {
// An overlay with its fonts and atlas but no GPU objects: enough to lay out and make vertices.
Overlay cpu_overlay(double width = 1512, double height = 945) {
  static std::vector<Font> fonts = load_fonts();
  Overlay o;
  o.fonts = fonts;
  o.atlas = layout_atlas(o.fonts, 1.0);
  o.begin_frame(width, height, 1.0);
  return o;
}

struct Quad {
  float x0, y0, x1, y1, u0, v0, alpha;
  std::array<float, 3> rgb;
};
std::vector<Quad> quads(const Overlay& o, size_t from = 0) {
  std::vector<Quad> out;
  for (size_t i = from; i + 6 <= o.vertices.size(); i += 6) {
    const Vertex& a = o.vertices[i];
    const Vertex& c = o.vertices[i + 2];
    out.push_back({a.position[0], a.position[1], c.position[0], c.position[1], a.uv[0], a.uv[1], a.color[3],
                   {a.color[0], a.color[1], a.color[2]}});
  }
  return out;
}

Journey journey_at(double position, double length = 100) {
  Journey j;
  j.specs = {PathSpec{0, 0, length, 0, 0}};
  j.position = position;
  return j;
}
}  // namespace

TEST(OverlayVertices, QuadCornersAndScale) {
  Overlay o = cpu_overlay();
  o.scale = 2.0;
  o.quad({1, 2}, {5, 2}, {5, 7}, {1, 7}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f});
  ASSERT_EQ(o.vertices.size(), 6u);
  // Triangles (c0, c1, c2) and (c0, c2, c3), positions in physical pixels.
  const float want[6][4] = {{2, 4, 0.1f, 0.2f}, {10, 4, 0.3f, 0.2f}, {10, 14, 0.3f, 0.4f},
                            {2, 4, 0.1f, 0.2f}, {10, 14, 0.3f, 0.4f}, {2, 14, 0.1f, 0.4f}};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(o.vertices[i].position[0], want[i][0]);
    EXPECT_EQ(o.vertices[i].position[1], want[i][1]);
    EXPECT_EQ(o.vertices[i].uv[0], want[i][2]);
    EXPECT_EQ(o.vertices[i].uv[1], want[i][3]);
    EXPECT_EQ(o.vertices[i].color[3], 0.8f);
  }
  o.begin_frame(100, 100, 1.0);
  EXPECT_TRUE(o.vertices.empty());
}

TEST(OverlayVertices, BlurLevels) {
  struct Case {
    uint32_t font;
    double blur;
    std::vector<uint32_t> levels;
    std::vector<float> alphas;
  } cases[] = {
      {1, 0.0, {0}, {1.0f}},         {1, 0.5, {0, 1}, {0.5f, 0.5f}}, {1, 1.5, {1, 2}, {0.5f, 0.5f}},
      {1, 3.0, {2, 3}, {0.5f, 0.5f}}, {1, 6.0, {3}, {1.0f}},         {1, -2.0, {0}, {1.0f}},
      {0, 3.0, {0}, {1.0f}},
  };
  for (const Case& c : cases) {
    Overlay o = cpu_overlay();
    double adv = o.glyph(c.font, 10, 20, U'W', {1, 1, 1, 1}, c.blur);
    EXPECT_EQ(adv, o.advance(c.font, U'W'));
    auto got = quads(o);
    ASSERT_EQ(got.size(), c.levels.size()) << "blur " << c.blur;
    for (size_t i = 0; i < got.size(); i++) {
      const GlyphEntry& e = o.atlas.glyphs[c.font][c.levels[i]][slot_of(U'W')];
      EXPECT_EQ(got[i].u0, e.u_min) << "blur " << c.blur;
      EXPECT_FLOAT_EQ(got[i].alpha, c.alphas[i]);
      EXPECT_EQ(got[i].x1 - got[i].x0, e.width);
    }
  }
  // A space draws nothing but still advances.
  Overlay o = cpu_overlay();
  EXPECT_GT(o.glyph(1, 0, 0, U' ', {}, 0.0), 0.0);
  EXPECT_TRUE(o.vertices.empty());
}

TEST(OverlayVertices, GlyphsLandOnWholePixelsAndTextMatchesMeasure) {
  // The pen snaps to whole physical pixels; the atlas's bitmaps, built at scale 1, are drawn
  // magnified to the frame's scale (as beyond the largest scale an atlas is built at).
  Overlay o = cpu_overlay();
  o.scale = 1.5;
  o.glyph(0, 10.2, 20.45, U'H', {}, 0.0);
  const GlyphEntry& e = o.atlas.glyphs[0][0][slot_of(U'H')];
  EXPECT_FLOAT_EQ(o.vertices[0].position[0], std::round(10.2 * 1.5) + e.offset_x * 1.5);
  EXPECT_FLOAT_EQ(o.vertices[0].position[1], std::round(20.45 * 1.5) + e.offset_y * 1.5);
  EXPECT_FLOAT_EQ(o.vertices[1].position[0] - o.vertices[0].position[0], e.width * 1.5);
  EXPECT_FLOAT_EQ(o.vertices[2].position[1] - o.vertices[1].position[1], e.height * 1.5);
  Overlay t = cpu_overlay();
  for (uint32_t font : {0u, 1u})
    for (std::string_view s : {"AV", "Olvaten \xE2\x80\x94 caf\xC3\xA9", "x\xE2\x98\x83y", ""}) {
      EXPECT_DOUBLE_EQ(t.text(font, 3.0, 30.0, s, {}), t.measure(font, s)) << s;
    }
}

TEST(InterfaceLayout, FadesAndLogo) {
  struct Case {
    double time;
    bool intro;
    float intro_alpha;
  } cases[] = {{0.0, true, 1.0f}, {0.6, true, -1}, {1.2, false, 0}, {3.0, false, 0}};
  for (const Case& c : cases) {
    Interface ui = Interface::create(1.0);
    ui.time = c.time;
    Overlay o = cpu_overlay();
    o.logo_width = 200;
    o.logo_height = 100;
    ui.draw(o, journey_at(0));
    auto q = quads(o);
    ASSERT_FALSE(q.empty());
    size_t first = 0;
    if (c.intro) {
      EXPECT_EQ(q[0].u0, -1.0f);
      EXPECT_EQ(q[0].x1, 1512.0f);
      EXPECT_EQ(q[0].y1, 945.0f);
      EXPECT_EQ(q[0].rgb, (std::array<float, 3>{0, 0, 0}));
      if (c.intro_alpha >= 0) {
        EXPECT_EQ(q[0].alpha, c.intro_alpha);
      }
      first = 1;
    }
    // The logo follows: 44 x 22 for a 200 x 100 image, at the interface opacity.
    EXPECT_EQ(q[first].u0, 2.0f);
    EXPECT_EQ(q[first].x0, 24.0f);
    EXPECT_EQ(q[first].x1, 68.0f);
    EXPECT_EQ(q[first].y1, 46.0f);
    EXPECT_FLOAT_EQ(q[first].alpha, static_cast<float>(interface_opacity(c.time)));
    EXPECT_EQ(ui.links[0].width, 44.0);
    EXPECT_EQ(ui.links[0].height, 22.0);
  }
  Interface ui = Interface::create(1.0);
  Overlay o = cpu_overlay();  // the 1 x 1 fallback is drawn 22 x 22
  ui.draw(o, journey_at(0));
  EXPECT_EQ(ui.links[0].width, 22.0);
  EXPECT_FALSE(ui.link_at(30, 30));  // t = 0: nothing can be hovered
}

TEST(InterfaceLayout, LinksAndSoundIcon) {
  Interface ui = Interface::create(1.0);
  ui.time = 3.0;
  Overlay o = cpu_overlay(1000, 600);
  ui.draw(o, journey_at(0));
  const double asc = o.atlas.ascent[0], desc = o.atlas.descent[0];
  const double m1 = o.measure(0, kMailText), m2 = o.measure(0, kCreditText);
  const double R = std::max(asc + desc, 16.0);
  const Link& mail = ui.links[1];
  EXPECT_EQ(mail.id, kMailLinkId);
  EXPECT_DOUBLE_EQ(mail.x, 1000 - 24 - m1);
  EXPECT_EQ(mail.y, 24);
  EXPECT_NEAR(mail.width, m1, 1e-9);
  EXPECT_DOUBLE_EQ(mail.height, asc + desc);
  const Link& credit = ui.links[2];
  EXPECT_DOUBLE_EQ(credit.x, 1000 - 56 - m2);
  EXPECT_DOUBLE_EQ(credit.y + R - (R - asc - desc) / 2, 600 - 24);  // the row's bottom at H - 24
  const Link& sound = ui.links[3];
  EXPECT_EQ(sound.x, 1000 - 46);
  EXPECT_DOUBLE_EQ(sound.y + 14, 600 - 24 - R / 2);  // centred on the credit row
  EXPECT_EQ(sound.width, 28);
  EXPECT_EQ(sound.height, 28);
  // The four bars stand on by + 20 at x = bx + 7, 11, 15, 19, 12 x level tall.
  size_t found = 0;
  for (const Quad& q : quads(o))
    if (q.u0 == -1.0f && q.x1 - q.x0 == 2.0f) {
      EXPECT_FLOAT_EQ(q.x0, static_cast<float>(sound.x + 7 + 4 * found));
      EXPECT_FLOAT_EQ(q.y1, static_cast<float>(sound.y + 20));
      EXPECT_NEAR(q.y1 - q.y0, 12 * 0.2, 1e-4);
      found++;
    }
  EXPECT_EQ(found, 4u);
  EXPECT_EQ(ui.link_at(mail.x, mail.y), kMailLinkId);
  EXPECT_EQ(ui.link_at(mail.x + mail.width, mail.y), std::nullopt);  // right edge is outside
  EXPECT_EQ(ui.link_at(mail.x, mail.y + mail.height), std::nullopt);
}

TEST(InterfaceLayout, Underline) {
  Interface ui = Interface::create(1.0);
  ui.time = 3.0;
  Overlay o = cpu_overlay();
  ui.draw(o, journey_at(0));
  size_t plain = o.vertices.size();
  ui.underlines[0].tween = {kUnderline.x1, kUnderline.y1, kUnderline.x2, kUnderline.y2, 0, 0, 0.5, 0, 1};
  o.begin_frame(1512, 945, 1.0);
  ui.draw(o, journey_at(0));
  ASSERT_EQ(o.vertices.size(), plain + 6);  // one more quad: the mail underline
  const Link& mail = ui.links[1];
  bool seen = false;
  for (const Quad& q : quads(o))
    if (q.u0 == -1.0f && q.y1 - q.y0 == 1.0f) {
      seen = true;
      EXPECT_FLOAT_EQ(q.x0, static_cast<float>(mail.x));
      EXPECT_FLOAT_EQ(q.x1 - q.x0, static_cast<float>(mail.width));
      EXPECT_FLOAT_EQ(q.y1, static_cast<float>(mail.y + o.atlas.ascent[0] + o.atlas.descent[0]));
    }
  EXPECT_TRUE(seen);
  // Shrinking (target 0): anchored at the right end.
  ui.underlines[0].tween = {kUnderline.x1, kUnderline.y1, kUnderline.x2, kUnderline.y2, 0, 0, 0.25, 0, 0};
  o.begin_frame(1512, 945, 1.0);
  ui.draw(o, journey_at(0));
  for (const Quad& q : quads(o))
    if (q.u0 == -1.0f && q.y1 - q.y0 == 1.0f) {
      EXPECT_FLOAT_EQ(q.x1, static_cast<float>(mail.x + mail.width));
      EXPECT_FLOAT_EQ(q.x1 - q.x0, static_cast<float>(0.25 * mail.width));
    }
}

namespace {
// The vertex count of a draw without any poem letters (the same frame otherwise).
size_t before_poem(Interface ui, Overlay o, const Journey& j) {
  for (Stanza& s : ui.stanzas)
    for (Line& l : s)
      for (Word& w : l) w.letters.clear();
  ui.draw(o, j);
  return o.vertices.size();
}
// The poem's quads in a fresh frame of the given width.
std::vector<Quad> poem(Interface& ui, const Journey& j, double width = 1512) {
  Overlay o = cpu_overlay(width, 945);
  size_t base = before_poem(ui, o, j);
  ui.draw(o, j);
  return quads(o, base);
}
std::pair<size_t, size_t> letters_and_halos(const Stanza& s) {
  size_t letters = 0, halos = 0;
  for (const Line& l : s)
    for (const Word& w : l) {
      letters += w.letters.size();
      halos += w.glowing ? w.letters.size() : 0;
    }
  return {letters, halos};
}
}  // namespace

TEST(InterfaceLayout, PoemAppearsAndExits) {
  Interface ui = Interface::create(1.0);
  ui.time = 0.29;  // before any letter starts
  EXPECT_EQ(poem(ui, journey_at(0)).size(), 0u);
  ui.time = 10.0;  // every letter in: one sharp quad each, one more for the halo of glowing words
  auto [letters, halos] = letters_and_halos(ui.stanzas[0]);
  size_t drawn = poem(ui, journey_at(0)).size();  // 100 units before the end: X = 0
  EXPECT_EQ(drawn, letters + halos);
  EXPECT_EQ(poem(ui, journey_at(100 - 4)).size(), 0u);  // 4 units before the end: X = 1, all dissolved
  EXPECT_EQ(poem(ui, journey_at(100 - 22)).size(), drawn);
  size_t half = poem(ui, journey_at(100 - 13)).size();  // X = 0.5: low phases have gone, others blur
  EXPECT_GT(half, 0u);
  // The previous stanza keeps drawing while it fades out, with exit 0.
  ui.select_stanza(1);
  ui.time += 0.05;
  auto both = poem(ui, journey_at(100 - 4));
  EXPECT_GT(both.size(), 0u);
  ui.time += 2.0;  // faded out: only the new stanza, which has exit 1 here
  EXPECT_EQ(poem(ui, journey_at(100 - 4)).size(), 0u);
  ui.time += 5.0;
  auto [letters1, halos1] = letters_and_halos(ui.stanzas[1]);
  EXPECT_EQ(poem(ui, journey_at(0)).size(), letters1 + halos1);
}

TEST(InterfaceLayout, WrappingPushesTheBlockUp) {
  Interface ui = Interface::create(0.35);  // no rising or blur: exact rows
  ui.time = 10.0;
  auto extent = [&](double width) {
    float top = 1e9f, bottom = 0;
    for (const Quad& q : poem(ui, journey_at(0), width)) {
      top = std::min(top, q.y0);
      bottom = std::max(bottom, q.y1);
    }
    return std::pair{top, bottom};
  };
  auto [wide_top, wide_bottom] = extent(1512);
  // A narrow window leaves less than a line's width: lines wrap and the block rises 16 a row.
  auto [narrow_top, narrow_bottom] = extent(380);
  EXPECT_LT(narrow_top, wide_top - 15);
  // The first letter (the same glyph in both) moves up by whole rows.
  float rise = poem(ui, journey_at(0), 1512)[0].y0 - poem(ui, journey_at(0), 380)[0].y0;
  EXPECT_GE(rise, 16.0f);
  EXPECT_NEAR(std::fmod(rise, 16.0), 0.0, 1e-3);
  EXPECT_NEAR(narrow_bottom, wide_bottom, 0.01);  // the bottom row stays where it was
  EXPECT_LT(wide_bottom, 945 - 24 + 2);
  EXPECT_GT(wide_top, 945 - 24 - 4 * 16 - 8);  // four rows when nothing wraps
  // Every glyph starts at the left margin or beyond.
  for (const Quad& q : poem(ui, journey_at(0), 380)) EXPECT_GE(q.x0, 24 - 4);
}

TEST(InterfaceLayout, ReducedMotionKeepsHalosOnly) {
  Interface ui = Interface::create(0.35);
  ui.time = 10.0;
  Overlay o = cpu_overlay();
  auto [letters, halos] = letters_and_halos(ui.stanzas[0]);
  // Sharp letters are one quad each; a halo at blur 2 is level 2 alone (t = 1 toward it).
  auto quads_drawn = poem(ui, journey_at(0));
  EXPECT_EQ(quads_drawn.size(), letters + halos);
  for (const Quad& q : poem(ui, journey_at(100 - 13))) EXPECT_GT(q.alpha, 0.0f);  // no rising, no blur
  (void)o;
}
