// Interface layout and drawing: intro fade, logo, mail and credit links, the sound icon and the
// poem stanzas with their letters appearing, lifting and dissolving into blur.
#include <algorithm>
#include <cmath>

#include "canvas/journey.h"
#include "ui/interface.h"
#include "ui/overlay.h"

namespace ui {

namespace {
// The one colour of all interface text and of the sound bars; grey() changes only its alpha.
constexpr float kGrey = 0.949f;
Color grey(double alpha) { return {kGrey, kGrey, kGrey, static_cast<float>(alpha)}; }

// Returns the first of the four entries whose id matches; when none matches, entry 0 is returned
// and is the one that gets overwritten.
Link& link_slot(std::array<Link, 4>& links, uint8_t id) {
  for (Link& link : links)
    if (link.id == id) return link;
  return links[0];
}

// Lets a stanza that is no longer current keep drawing until every one of its letters' tweens has
// reached zero at `time`.
bool still_visible(const Stanza& stanza, double time) {
  for (const Line& line : stanza)
    for (const Word& word : line)
      for (const Letter& letter : word.letters)
        if (letter.tween.value_at(time) > 0.0) return true;
  return false;
}

// One stanza: words placed on 16-pixel rows wrapping at `wrap`, the block's bottom at H - 24.
void draw_stanza(Overlay& overlay, const Stanza& stanza, double exit, double time, double u, bool reduced,
                 double wrap) {
  // Font 1 is the poem font. Its space advance separates the words on a row.
  const double space = overlay.advance(1, U' ');
  const double asc = overlay.atlas.ascent[1], desc = overlay.atlas.descent[1];
  // Offset of the baseline from the top of a 16-pixel row, centring ascent plus descent in the
  // row. For example, ascent 10 and descent 2 give (16 - 12) / 2 + 10 = 12.
  const double b0 = (16.0 - asc - desc) / 2.0 + asc;
  struct Placed {
    const Word* word;
    double x;
    size_t row;
  };
  // Layout runs as a separate pass before drawing, because the top of the block depends on the
  // total row count.
  std::vector<Placed> placed;
  size_t row = 0;
  for (const Line& line : stanza) {
    double pen = 0.0;
    for (size_t i = 0; i < line.size(); i++) {
      double width = 0.0;
      for (const Letter& letter : line[i].letters) width += overlay.advance(1, letter.character);
      double x = 0.0;
      // The first word of each line always sits at x = 0, even if it is wider than `wrap`. A later
      // word moves to a new row when it would cross `wrap`: with pen 250, space 5 and width 60
      // against a wrap of 300, 315 > 300, so it wraps.
      if (i > 0) {
        x = pen + space;
        if (x + width > wrap) {
          row++;
          x = 0.0;
        }
      }
      placed.push_back({&line[i], x, row});
      pen = x + width;
    }
    // Each Line closes its row, so the next line always starts on a fresh row.
    row++;
  }
  // `row` now counts all rows, so the last row ends at H - 24. For example, H = 800 with 3 rows
  // gives top = 800 - 24 - 48 = 728.
  const double top = overlay.height - 24.0 - 16.0 * static_cast<double>(row);
  for (const Placed& p : placed) {
    double pen = 24.0 + p.x;
    const double y0 = top + 16.0 * static_cast<double>(p.row) + b0;
    for (const Letter& letter : p.word->letters) {
      const double shown = letter.tween.value_at(time);
      // Per-letter exit with a staggered start. With exit 0.5 and phase 0.3, e = 0.7 and the
      // letter keeps 30% of its appearance. A higher phase leaves later.
      const double e = std::clamp(2.0 * exit - letter.phase, 0.0, 1.0);
      const double a = (1.0 - e) * shown;
      // Letters too faint to see are skipped, but the pen still advances, so the following letters
      // keep their places.
      if (a > 0.001) {
        double y = y0, blur = 0.0;
        // Under reduced motion the letters only fade. Otherwise a letter rises from 3 px low as it
        // appears, lifts up to 6 px as it exits, and blurs up to 4 px as its alpha falls.
        if (!reduced) {
          y = y0 + 3.0 * (1.0 - shown) - 6.0 * e;
          blur = 4.0 * (1.0 - a);
        }
        const double alpha = a * u;
        // Glowing words get a faint layer beneath them whose blur is at least 2 px: blur 0 gives
        // 2, and blur 3 gives about 3.6.
        if (p.word->glowing) overlay.glyph(1, pen, y, letter.character, grey(0.35 * alpha), std::sqrt(blur * blur + 4.0));
        overlay.glyph(1, pen, y, letter.character, grey(alpha), blur);
      }
      // The advance here has no kerning, which matches the word widths summed in the layout pass.
      pen += overlay.advance(1, letter.character);
    }
  }
}
}  // namespace

// Draws the text with its top at y, so the baseline sits one ascent lower. The underline grows
// from the left while its tween heads to 1 and shrinks toward the right edge otherwise. The
// underline is 1 px thick just above baseline + descent. The returned box is the link's hit area.
Link Interface::draw_link(Overlay& overlay, uint8_t id, std::string_view text, double x, double y, Color color) {
  const double asc = overlay.atlas.ascent[0], desc = overlay.atlas.descent[0];
  const double baseline = y + asc;
  const double m = overlay.text(0, x, baseline, text, color);
  for (const UnderlineSlot& slot : underlines) {
    if (slot.id != id) continue;
    const double o = slot.tween.value_at(time);
    if (o > 0.001) {
      const double left = slot.tween.to > 0.5 ? x : x + (1.0 - o) * m;
      overlay.rect(left, baseline + desc - 1.0, left + o * m, baseline + desc, kSolid, color);
    }
  }
  return {id, x, y, m, asc + desc};
}

void Interface::draw(Overlay& overlay, const Journey& journey) {
  const double W = overlay.width, H = overlay.height;
  const double f = intro_fade(time);
  const double u = interface_opacity(time);
  const double line0 = overlay.atlas.ascent[0] + overlay.atlas.descent[0];

  // The black intro cover is the first quad, so it darkens the scene while the interface drawn
  // after it stays on top.
  if (f < 1.0) overlay.rect(0, 0, W, H, kSolid, {0, 0, 0, static_cast<float>(1.0 - f)});

  // The logo is 22 px tall with its width kept in proportion: a 200 x 50 image gives lw = 88.
  const double lw = 22.0 * overlay.logo_width / overlay.logo_height;
  overlay.rect(24, 24, 24 + lw, 46, kLogoRect, {1, 1, 1, static_cast<float>(u)});
  link_slot(links, kLogoLinkId) = {kLogoLinkId, 24, 24, lw, 22};

  const double m1 = overlay.measure(0, kMailText);
  link_slot(links, kMailLinkId) = draw_link(overlay, kMailLinkId, kMailText, W - 24 - m1, 24, grey(u));

  const double m2 = overlay.measure(0, kCreditText);
  // The bottom row is at least 16 px tall. The credit line is centred in it, and it ends at W - 56
  // so the 28-pixel sound box from W - 46 to W - 18 fits beside it.
  const double R = std::max(line0, 16.0);
  link_slot(links, kCreditLinkId) =
      draw_link(overlay, kCreditLinkId, kCreditText, W - 56 - m2, H - 24 - R + (R - line0) / 2, grey(u));

  // by centres the icon's 16 px in the bottom row, and the 28-pixel hit box reaches 6 px beyond it
  // on each side.
  const double bx = W - 46, by = H - 24 - R + (R - 16) / 2 - 6;
  link_slot(links, kSoundLinkId) = {kSoundLinkId, bx, by, 28, 28};
  for (size_t j = 0; j < bars.size(); j++) {
    const double x = bx + 7 + 4 * static_cast<double>(j);
    // Each bar is 2 px wide, 4 px apart and grows up from by + 20. A level of 1 spans by + 8 to by
    // + 20.
    overlay.rect(x, by + 20 - 12 * bars[j], x + 2, by + 20, kSolid, grey(u));
  }

  // How far the journey has gone past the end of its current segment. The index wraps modulo the
  // spec count, and the value stays 0 without specs.
  double beyond = 0.0;
  if (!journey.specs.empty())
    beyond = journey.position - (journey.segmentBase + journey.specs[journey.segment % journey.specs.size()].length);
  const double exit = exit_progress(beyond);
  // Words wrap short of the right-hand column: the 24-pixel margins plus the mail width or the
  // credit width plus 32, whichever is wider. For W = 1000, m1 = 150 and m2 = 140, wrap = 1000 -
  // 48 - 172 = 780.
  const double wrap = W - 48 - std::max(m1, m2 + 32);
  const bool reduced = motion < 1.0;
  for (size_t s = 0; s < stanzas.size(); s++) {
    // Only the current stanza exits with the journey. Earlier stanzas that are still visible fade
    // by their own tweens alone.
    if (s == stanza)
      draw_stanza(overlay, stanzas[s], exit, time, u, reduced, wrap);
    else if (still_visible(stanzas[s], time))
      draw_stanza(overlay, stanzas[s], 0.0, time, u, reduced, wrap);
  }
}

}  // namespace ui
