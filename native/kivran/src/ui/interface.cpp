// Interface state: construction, stanza selection, the per-frame update and hit-testing.
#include "ui/interface.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// The ease curve over a clamped progress, with the exact ends a tween has.
double ease_progress(double p) {
  // The ends are pinned to exactly 0 and 1, whatever the curve gives there.
  if (p <= 0.0) return 0.0;
  if (p >= 1.0) return 1.0;
  return curve_at(kEase, p);
}

void retarget(Tween& tween, double now, double to, const Curve& curve, double delay, double duration) {
  // The tween restarts from its current value at `now`, so retargeting it mid-flight doesn't make
  // it jump.
  tween.from = tween.value_at(now);
  tween.start = now;
  tween.to = to;
  tween.set_curve(curve);
  tween.delay = delay;
  tween.duration = duration;
}
}  // namespace

// The intro fades in over the first 1.2 s. The interface opacity starts rising at 0.6 s and is
// full at 1.8 s.
double intro_fade(double time) { return ease_progress(std::clamp(time / 1.2, 0.0, 1.0)); }
double interface_opacity(double time) { return ease_progress(std::clamp((time - 0.6) / 1.2, 0.0, 1.0)); }

double exit_progress(double beyond_end) {
  // Progress is 0 up to beyond_end = -22 and 1 from -4 on; for example, -13 gives 0.5. The result
  // is rounded to three decimals.
  double x = std::clamp((beyond_end + 22.0) / 18.0, 0.0, 1.0);
  return std::round(x * 1000.0) / 1000.0;
}

Interface Interface::create(double motion) {
  Interface ui;
  ui.stanzas = poem_lines();
  ui.links[0].id = kLogoLinkId;
  ui.links[1].id = kMailLinkId;
  ui.links[2].id = kCreditLinkId;
  ui.links[3].id = kSoundLinkId;
  ui.underlines[0].id = kMailLinkId;
  ui.underlines[1].id = kCreditLinkId;
  ui.motion = motion;
  // This runs at time 0, so every letter of stanza 0 starts its fade-in from the interface's first
  // moment.
  ui.select_stanza(0);
  return ui;
}

void Interface::select_stanza(size_t scene) {
  stanza = scene % kStanzaCount;
  const bool reduced = motion < 1.0;
  const double now = time;
  for (size_t s = 0; s < stanzas.size(); s++) {
    const bool current = s == stanza;
    for (Line& line : stanzas[s])
      for (Word& word : line)
        for (Letter& letter : word.letters) {
          Tween& t = letter.tween;
          if (current) {
            // A letter already heading for its target is skipped, so reselecting a stanza doesn't
            // restart its animation.
            if (t.to == 1.0) continue;
            if (reduced)
              retarget(t, now, 1.0, kEase, 0.4 * letter.phase, 0.6);
            else
              retarget(t, now, 1.0, kLetterIn, 1.6 * letter.phase + 0.3, 1.6);
          } else {
            if (t.to == 0.0) continue;
            retarget(t, now, 0.0, kEase, 0.4 * letter.phase, reduced ? 0.4 : 0.8);
          }
        }
  }
}

void Interface::update(double dt, size_t scene, uint64_t scene_change_count, bool muted, bool live) {
  time += dt;
  // The stanza changes only when the count changes, so reselecting the same scene index still
  // retargets the letters.
  if (scene_change_count != scene_changes) {
    scene_changes = scene_change_count;
    select_stanza(scene);
  }
  // Hover is tracked only while the pointer is inside the window.
  hovered = inside ? link_at(pointer[0], pointer[1]) : std::nullopt;

  const bool reduced = motion < 1.0;
  const double d = reduced ? 0.01 : 0.6;
  for (UnderlineSlot& slot : underlines) {
    double target = hovered == slot.id ? 1.0 : 0.0;
    // The tween is retargeted only when its target changes; retargeting every frame would keep
    // restarting it.
    if (slot.tween.to != target) retarget(slot.tween, time, target, kUnderline, 0.0, d);
  }

  // This is frame-rate independent smoothing. At dt = 1/60, k ≈ 0.125, so the bars cover about an
  // eighth of the remaining distance each frame.
  const double k = 1.0 - std::exp(-8.0 * dt);
  const bool playing = live && !muted;
  constexpr std::array<double, 4> kOffsets{0.0, 0.45, 0.2, 0.7};
  for (size_t j = 0; j < bars.size(); j++) {
    if (!playing) {
      bars[j] += (0.2 - bars[j]) * k;
    } else if (reduced) {
      bars[j] = 0.7;
    } else {
      // Each bar follows a 1.8 s triangle wave, rising over 0.9 s and then falling, offset per
      // bar. The negative-remainder guard covers a negative time.
      double q = std::fmod(time + kOffsets[j], 1.8);
      if (q < 0.0) q += 1.8;
      q /= 0.9;
      double w = std::clamp(q < 1.0 ? q : 2.0 - q, 0.0, 1.0);
      bars[j] = 0.2 + 0.8 * curve_at(kBar, w);
    }
  }
}

platform::CursorIcon Interface::frame(double dt, size_t scene, uint64_t scene_change_count, const Scrub& scrub,
                                      bool muted, bool live) {
  update(dt, scene, scene_change_count, muted, live);
  // While a scrub drag is in progress, the grabbing cursor wins over any hover.
  if (scrub.dragging) return platform::CursorIcon::Grabbing;
  return hovered ? platform::CursorIcon::Pointer : platform::CursorIcon::Grab;
}

std::optional<uint8_t> Interface::link_at(double x, double y) const {
  // Links stay inert until the interface is faintly visible, which is from just after 0.6 s.
  if (interface_opacity(time) < 0.01) return std::nullopt;
  // The rectangles are half-open, and the first link in array order wins where two overlap.
  for (const Link& link : links)
    if (link.x <= x && x < link.x + link.width && link.y <= y && y < link.y + link.height) return link.id;
  return std::nullopt;
}

}  // namespace ui
