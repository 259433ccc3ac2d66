// Interface state and viewer input: stanza selection, bars, underlines, hit-testing, scrolling,
// drags and flings, clicks, links and the audio request rules.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/wake.h"
#include "ui/interface.h"
#include "ui/links.h"

using namespace ui;
using platform::WindowEvent;
using platform::WindowEventKind;

namespace {
// Scale factor 2 over 3024 x 1890 physical pixels gives the 1512 x 945 logical window. The
// fixture's viewport height, the wheel arithmetic and the click coordinates all assume it.
constexpr platform::WindowMetrics kWindow{2.0, 3024, 1890};  // 1512 x 945 logical

WindowEvent key(platform::Key k) {
  WindowEvent e;
  e.kind = WindowEventKind::KeyPressed;
  e.key = k;
  return e;
}
// Tests speak in logical pixels, and the event carries physical ones, so move_to(1310, 30) sends
// 2620, 60.
WindowEvent move_to(double x, double y) {  // logical pixels, sent as physical
  WindowEvent e;
  e.kind = WindowEventKind::CursorMoved;
  e.x = x * kWindow.scale_factor;
  e.y = y * kWindow.scale_factor;
  return e;
}
// The left button is the default; passing Right lets the click test check that other buttons are
// ignored.
WindowEvent button(bool down, platform::MouseButton b = platform::MouseButton::Left) {
  WindowEvent e;
  e.kind = down ? WindowEventKind::MousePressed : WindowEventKind::MouseReleased;
  e.button = b;
  return e;
}
// The unit decides how wheel_y is scaled: Lines counts lines, while Pixels counts physical pixels,
// so -90 is 45 logical pixels.
WindowEvent wheel(platform::WheelUnit unit, double y) {
  WindowEvent e;
  e.kind = WindowEventKind::Wheel;
  e.wheel_unit = unit;
  e.wheel_y = y;
  return e;
}
// The modifier state outlives this event, which is why KeySteps sends one before every key and
// Wheel clears Control again afterwards.
WindowEvent modifiers(bool shift, bool control) {
  WindowEvent e;
  e.kind = WindowEventKind::ModifiersChanged;
  e.modifiers = {shift, control};
  return e;
}

// An interface that has faded in, with link rectangles as a draw would leave them.
struct Fixture {
  // At time 3.0 the interface is fully faded in, since interface_opacity reaches 1 at 1.8, so the
  // links below can be hit. Each rectangle is id, x, y, width, height; the logo covers 24 to 68
  // across and 24 to 46 down.
  Interface ui = Interface::create(1.0);
  PointerWake wake;
  Scrub scrub;
  Fixture() {
    // Scroll steps are divided by this height, so it has to match the logical window height of
    // 945.
    scrub.viewport_height = 945;
    ui.time = 3.0;
    ui.links[0] = {kLogoLinkId, 24, 24, 44, 22};
    ui.links[1] = {kMailLinkId, 1300, 24, 188, 17};
    ui.links[2] = {kCreditLinkId, 1200, 904, 200, 17};
    ui.links[3] = {kSoundLinkId, 1466, 897, 28, 28};
  }
  // Every event shares the fixture's wake and scrub. `now` is the timestamp the drag velocity and
  // fling cut-off are measured against; `muted` decides whether sound is requested.
  EventOutcome send(const WindowEvent& e, double now, bool muted = false) {
    return ui.handle_event(e, wake, scrub, muted, kWindow, now);
  }
};

// Letters come out in line, word, letter order, so two copies of the same stanza line up index by
// index.
std::vector<const Letter*> letters_of(const Stanza& s) {
  std::vector<const Letter*> out;
  for (const Line& line : s)
    for (const Word& w : line)
      for (const Letter& l : w.letters) out.push_back(&l);
  return out;
}
}  // namespace

// The first stanza fades in with delay 1.6 times phase plus 0.3, so a letter of phase 0 starts at
// 0.3 s. The check that the first delay is under 0.35 requires some letter with phase below
// 0.03125.
TEST(InterfaceState, CreationSelectsStanzaZero) {
  Interface ui = Interface::create(1.0);
  EXPECT_EQ(ui.stanza, 0u);
  EXPECT_EQ(ui.links[0].id, kLogoLinkId);
  EXPECT_EQ(ui.links[1].id, kMailLinkId);
  EXPECT_EQ(ui.links[2].id, kCreditLinkId);
  EXPECT_EQ(ui.links[3].id, kSoundLinkId);
  EXPECT_EQ(ui.underlines[0].id, kMailLinkId);
  EXPECT_EQ(ui.underlines[1].id, kCreditLinkId);
  double first = 10;
  for (const Letter* l : letters_of(ui.stanzas[0])) {
    EXPECT_EQ(l->tween.to, 1.0);
    EXPECT_DOUBLE_EQ(l->tween.delay, 1.6 * l->phase + 0.3);
    EXPECT_EQ(l->tween.duration, 1.6);
    EXPECT_EQ(l->tween.y1, kLetterIn.y1);
    EXPECT_EQ(l->tween.value_at(0.3), 0.0);  // nothing shows before 0.3 s
    first = std::min(first, l->tween.delay);
    EXPECT_EQ(l->tween.value_at(1.6 * l->phase + 0.3 + 1.6), 1.0);
  }
  EXPECT_LT(first, 0.35);
  for (size_t s = 1; s < ui.stanzas.size(); s++)
    for (const Letter* l : letters_of(ui.stanzas[s])) EXPECT_EQ(l->tween.to, 0.0);
}

TEST(InterfaceState, SelectStanzaRetargetsOnlyWhatMustChange) {
  for (double motion : {1.0, 0.35}) {
    Interface ui = Interface::create(motion);
    ui.time = 1.0;
    // The copy is taken before select_stanza(0), so the comparison is against tweens nothing has
    // touched.
    Interface again = ui;
    again.select_stanza(0);  // already current: nothing moves
    for (size_t s = 0; s < ui.stanzas.size(); s++) {
      auto a = letters_of(ui.stanzas[s]);
      auto b = letters_of(again.stanzas[s]);
      for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(a[i]->tween.start, b[i]->tween.start);
        EXPECT_EQ(a[i]->tween.from, b[i]->tween.from);
      }
    }
    std::vector<double> before;
    // Values are sampled at time 1.0, the switch time, so each outgoing tween must start from
    // exactly these.
    for (const Letter* l : letters_of(ui.stanzas[0])) before.push_back(l->tween.value_at(1.0));
    ui.select_stanza(3);
    EXPECT_EQ(ui.stanza, 3u);
    auto old = letters_of(ui.stanzas[0]);
    for (size_t i = 0; i < old.size(); i++) {
      const Tween& t = old[i]->tween;
      EXPECT_EQ(t.to, 0.0);
      EXPECT_EQ(t.start, 1.0);
      EXPECT_EQ(t.from, before[i]);  // no jump
      EXPECT_EQ(t.duration, motion < 1 ? 0.4 : 0.8);
      EXPECT_DOUBLE_EQ(t.delay, 0.4 * old[i]->phase);
    }
    for (const Letter* l : letters_of(ui.stanzas[3])) {
      EXPECT_EQ(l->tween.to, 1.0);
      EXPECT_EQ(l->tween.duration, motion < 1 ? 0.6 : 1.6);
      EXPECT_DOUBLE_EQ(l->tween.delay, motion < 1 ? 0.4 * l->phase : 1.6 * l->phase + 0.3);
    }
    for (const Letter* l : letters_of(ui.stanzas[5])) EXPECT_EQ(l->tween.start, 0.0);  // untouched
    // An index of 11 leaves stanza 0 current.
    ui.select_stanza(11);
    EXPECT_EQ(ui.stanza, 0u);
  }
}

// The stanza follows the counter in the third argument, not the scene in the second. Going from
// counter 0 to 1 selects scene 4's stanza. Time adds each dt: 0.5 plus 0.5 gives 1.0.
TEST(InterfaceState, StanzaFollowsTheSceneChangeCounter) {
  Interface ui = Interface::create(1.0);
  ui.update(0.5, 4, 0, false, false);
  EXPECT_EQ(ui.stanza, 0u);  // same counter: no change even though the scene differs
  ui.update(0.5, 4, 1, false, false);
  EXPECT_EQ(ui.stanza, 4u);
  EXPECT_EQ(ui.scene_changes, 1u);
  EXPECT_DOUBLE_EQ(ui.time, 1.0);
}

// The fourth update argument is muted and the fifth is playing. Reduced motion with sound playing
// holds every bar at 0.7.
TEST(InterfaceState, Bars) {
  Interface ui = Interface::create(0.35);
  ui.update(0.016, 0, 0, false, true);
  for (double b : ui.bars) EXPECT_EQ(b, 0.7);  // reduced motion, playing
  ui.update(0.1, 0, 0, true, true);            // muted: sink toward 0.2 at rate 8
  // Starting from 0.7, one 0.1 s step at rate 8 leaves 0.2 plus 0.5 times e^-0.8, about 0.425.
  for (double b : ui.bars) EXPECT_NEAR(b, 0.2 + 0.5 * std::exp(-0.8), 1e-12);
  for (int i = 0; i < 100; i++) ui.update(0.1, 0, 0, false, false);
  for (double b : ui.bars) EXPECT_NEAR(b, 0.2, 1e-9);

  Interface live = Interface::create(1.0);
  std::array<double, 4> lo{1, 1, 1, 1}, hi{0, 0, 0, 0};
  // Two seconds of live bars at full motion must swing each bar from about 0.2 up to about 1.0.
  for (int i = 0; i < 200; i++) {
    live.update(0.01, 0, 0, false, true);
    for (size_t j = 0; j < 4; j++) {
      lo[j] = std::min(lo[j], live.bars[j]);
      hi[j] = std::max(hi[j], live.bars[j]);
    }
  }
  for (size_t j = 0; j < 4; j++) {
    EXPECT_NEAR(lo[j], 0.2, 0.01);
    EXPECT_NEAR(hi[j], 1.0, 0.01);
  }
  // Bar 0 at time 0.45 is at w = 0.5 of the symmetric bar curve; bar 1 leads it by 0.45 s.
  Interface at = Interface::create(1.0);
  at.update(0.45, 0, 0, false, true);
  EXPECT_NEAR(at.bars[0], 0.6, 1e-9);
  EXPECT_NEAR(at.bars[1], 1.0, 1e-9);
}

TEST(InterfaceState, HoverUnderlinesAndCursor) {
  Fixture f;
  f.send(move_to(1310, 30), 0);
  // The cursor icon comes from frame, and hovered and the underline tween are only checked after
  // it.
  auto cursor = f.ui.frame(0.0, 0, 0, f.scrub, false, false);
  EXPECT_EQ(f.ui.hovered, kMailLinkId);
  EXPECT_EQ(cursor, platform::CursorIcon::Pointer);
  const Tween& mail = f.ui.underlines[0].tween;
  EXPECT_EQ(mail.to, 1.0);
  EXPECT_EQ(mail.duration, 0.6);
  EXPECT_EQ(mail.start, 3.0);
  EXPECT_EQ(mail.x1, kUnderline.x1);
  EXPECT_EQ(f.ui.underlines[1].tween.to, 0.0);
  // Advancing 0.1 s leaves the 0.6 s underline tween partway, so the leave below can show it
  // starting from there.
  f.ui.update(0.1, 0, 0, false, false);
  double partway = mail.value_at(f.ui.time);
  EXPECT_GT(partway, 0.0);
  EXPECT_LT(partway, 1.0);
  f.send(move_to(700, 400), 0);
  EXPECT_EQ(f.ui.frame(0.0, 0, 0, f.scrub, false, false), platform::CursorIcon::Grab);
  EXPECT_EQ(mail.to, 0.0);
  EXPECT_EQ(mail.from, partway);  // leaves from wherever it was
  // An active drag turns the open-hand cursor into the closed one.
  f.scrub.dragging = true;
  EXPECT_EQ(f.ui.frame(0.0, 0, 0, f.scrub, false, false), platform::CursorIcon::Grabbing);
  // Outside the window nothing is hovered.
  f.send(move_to(1310, 30), 0);
  WindowEvent left;
  left.kind = WindowEventKind::CursorLeft;
  f.send(left, 0);
  f.ui.update(0, 0, 0, false, false);
  EXPECT_FALSE(f.ui.hovered);
  // CursorLeft also zeroes the wake's inside value.
  EXPECT_EQ(f.wake.inside, 0.0);
  // Reduced motion: underlines move in 0.01 s.
  Interface reduced = Interface::create(0.35);
  reduced.time = 3;
  reduced.links[1] = {kMailLinkId, 0, 0, 10, 10};
  // With inside and pointer set directly, update alone retargets the underline, and under reduced
  // motion it takes 0.01 s.
  reduced.inside = true;
  reduced.pointer = {5, 5};
  reduced.update(0, 0, 0, false, false);
  EXPECT_EQ(reduced.underlines[0].tween.duration, 0.01);
}

TEST(InterfaceState, LinkAtEdgesAndFadeIn) {
  Fixture f;
  struct Case {
    double x, y;
    std::optional<uint8_t> want;
  } cases[] = {
      {24, 24, kLogoLinkId},   {67.99, 45.99, kLogoLinkId}, {68, 30, std::nullopt}, {30, 46, std::nullopt},
      {23.99, 30, std::nullopt}, {1300, 24, kMailLinkId},   {1466, 897, kSoundLinkId}, {1494, 900, std::nullopt},
  };
  // Rectangles include their left and top edges and exclude their right and bottom edges: 67.99
  // hits the logo, 68 and y 46 miss. The sound icon ends at 1466 + 28 = 1494.
  for (const Case& c : cases) EXPECT_EQ(f.ui.link_at(c.x, c.y), c.want) << c.x << "," << c.y;
  // At 0.6 s interface_opacity is still 0, and hidden links are never hit.
  f.ui.time = 0.6;  // u = 0: still invisible
  EXPECT_FALSE(f.ui.link_at(30, 30));
  EXPECT_EQ(Interface::create(1.0).link_at(0, 0), std::nullopt);  // empty rectangles hit nothing
}

TEST(Fades, IntroOpacityAndExit) {
  EXPECT_EQ(intro_fade(0), 0.0);
  EXPECT_EQ(intro_fade(1.2), 1.0);
  EXPECT_LT(intro_fade(1.19), 1.0);
  EXPECT_EQ(interface_opacity(0.6), 0.0);
  EXPECT_GT(interface_opacity(0.7), 0.0);
  EXPECT_EQ(interface_opacity(1.8), 1.0);
  EXPECT_NEAR(interface_opacity(1.2), 0.8024, 1e-4);
  // exit_progress ramps from 0 at -22 to 1 at -4, with -13 halfway. At -21.99 the progress is 0.01
  // / 18, about 0.00056, which rounds up to 0.001.
  EXPECT_EQ(exit_progress(-30), 0.0);
  EXPECT_EQ(exit_progress(-22), 0.0);
  EXPECT_EQ(exit_progress(-4), 1.0);
  EXPECT_EQ(exit_progress(10), 1.0);
  EXPECT_EQ(exit_progress(-13), 0.5);
  EXPECT_EQ(exit_progress(-21.99), 0.001);  // to the nearest thousandth
}

// Steps are in multiples of 13: Space is 0.7 times 13 (9.1), the page keys 1.05 times 13, the
// arrows 0.35 times 13. Shift reverses Space.
TEST(Scrolling, KeySteps) {
  Fixture f;
  struct Case {
    platform::Key key;
    bool shift;
    double want;
  } cases[] = {
      {platform::Key::Space, false, 9.1},
      {platform::Key::Space, true, -9.1},
      {platform::Key::PageDown, false, 13.649999999999999},
      {platform::Key::PageUp, false, -13.649999999999999},
      {platform::Key::ArrowDown, false, 0.35 * 13},
      {platform::Key::ArrowUp, false, -0.35 * 13},
      {platform::Key::Other, false, 0.0},
  };
  for (const Case& c : cases) {
    f.scrub.position = 0;
    f.scrub.velocity = 5;
    // A modifier event goes before every key so that Shift from one case does not carry into the
    // next.
    f.send(modifiers(c.shift, false), 0);
    EventOutcome out = f.send(key(c.key), 0);
    EXPECT_EQ(f.scrub.position, c.want);
    if (c.key != platform::Key::Other) {
      EXPECT_EQ(f.scrub.velocity, 0.0);  // a key stops the fling
    }
    EXPECT_TRUE(out.ensure_output);  // every key press asks for the sound
    EXPECT_TRUE(out.keep_running);
    // The muted second press still scrolls; only its request for sound is checked here.
    EXPECT_FALSE(f.send(key(c.key), 0, true).ensure_output);  // unless muted
  }
  f.scrub.position = 0;
  WindowEvent release = key(platform::Key::Space);
  release.kind = WindowEventKind::KeyReleased;
  EXPECT_FALSE(f.send(release, 0).ensure_output);
  EXPECT_EQ(f.scrub.position, 0.0);
  // A disabled scrub ignores keys entirely.
  f.scrub.enabled = false;
  f.send(key(platform::Key::PageDown), 0);
  EXPECT_EQ(f.scrub.position, 0.0);
}

TEST(Scrolling, Wheel) {
  Fixture f;
  EventOutcome out = f.send(wheel(platform::WheelUnit::Lines, 1), 0);
  // One line is 48 logical pixels, turned into scrub units by 13 over the viewport height. A
  // positive wheel_y scrolls backwards.
  EXPECT_DOUBLE_EQ(f.scrub.position, -48.0 * 13.0 / 945.0);
  EXPECT_NEAR(f.scrub.position, -0.66, 0.005);
  EXPECT_FALSE(out.ensure_output);  // the wheel never starts the sound
  f.scrub.position = 0;
  f.scrub.velocity = 3;
  f.send(wheel(platform::WheelUnit::Pixels, -90), 0);  // 45 logical pixels down
  EXPECT_DOUBLE_EQ(f.scrub.position, 45.0 * 13.0 / 945.0);
  EXPECT_EQ(f.scrub.velocity, 0.0);
  f.scrub.position = 0;
  f.send(modifiers(false, true), 0);
  f.send(wheel(platform::WheelUnit::Lines, 3), 0);
  EXPECT_EQ(f.scrub.position, 0.0);  // Control + wheel does nothing
  f.send(modifiers(false, false), 0);
  // A viewport below 1 is treated as 1, so one line down moves 48 times 13, which is 624.
  f.scrub.viewport_height = 0.2;  // treated as 1
  f.send(wheel(platform::WheelUnit::Lines, -1), 0);
  EXPECT_DOUBLE_EQ(f.scrub.position, 48.0 * 13.0);
}

TEST(Scrolling, DragAndFling) {
  Fixture f;
  f.send(move_to(700, 600), 10.0);
  f.send(button(true), 10.0);
  EXPECT_TRUE(f.scrub.dragging);
  EXPECT_EQ(f.scrub.start_y, 600);
  EXPECT_EQ(f.scrub.last_time, 10.0);
  // Ten samples 10 ms apart move 100 logical pixels up. Dragging applies a gain of 1.6, giving 100
  // times 13 / 945 times 1.6, about 2.2.
  for (int i = 1; i <= 10; i++) f.send(move_to(700, 600 - 10 * i), 10.0 + 0.01 * i);  // 100 px up
  EXPECT_NEAR(f.scrub.position, 13.0 / 945.0 * 100 * 1.6, 1e-9);
  EXPECT_NEAR(f.scrub.position, 2.2, 0.01);
  double speed = f.scrub.velocity;
  EXPECT_GT(speed, 0.0);
  EXPECT_LT(speed, 40.0);
  // The last sample came at 10.1, so this release is 0.05 s later and the velocity stays. The late
  // case releases 0.09 s after its last sample and loses the fling.
  f.send(button(false), 10.1 + 0.05);  // 0.05 s after the last sample: the fling survives
  EXPECT_FALSE(f.scrub.dragging);
  EXPECT_EQ(f.scrub.velocity, speed);
  EXPECT_FALSE(f.wake.click);  // moved more than 6 pixels

  Fixture late;
  late.send(move_to(700, 600), 0.0);
  late.send(button(true), 0.0);
  late.send(move_to(700, 500), 0.01);
  late.send(button(false), 0.1);  // 0.09 s after: no fling
  EXPECT_EQ(late.scrub.velocity, 0.0);

  Fixture flick;
  flick.send(move_to(700, 900), 0.0);
  flick.send(button(true), 0.0);
  // 900 pixels in under 1 ms gives a velocity above 40 while dragging. The release then clamps it
  // to exactly 40.
  flick.send(move_to(700, 0), 0.0);  // samples closer than 1 ms count as 1 ms apart
  EXPECT_GT(flick.scrub.velocity, 40.0);
  flick.send(button(false), 0.0);
  EXPECT_EQ(flick.scrub.velocity, 40.0);
}

TEST(Clicks, SceneClicksLinksAndTheSoundIcon) {
  Fixture f;
  // A click into the scene: within 6 pixels, outside the links.
  f.send(move_to(756, 472.5), 0);
  // 756, 472.5 is the window centre, whose normalised coordinates are 0, 0, so the wake reads
  // zero.
  EXPECT_EQ(f.wake.rawX, 0.0);
  EXPECT_EQ(f.wake.rawY, 0.0);
  EXPECT_EQ(f.wake.idle, 0.0);
  EXPECT_FALSE(f.send(button(true), 0).ensure_output);  // a press never starts the sound
  f.send(move_to(760, 476.5), 0);
  // The release is 4 pixels across and 4 down from the press, inside the 6-pixel click limit, so
  // it counts as a click. Normalised y is flipped: 1 - 2 * 476.5 / 945.
  EventOutcome out = f.send(button(false), 0);
  EXPECT_TRUE(f.wake.click);
  EXPECT_DOUBLE_EQ(f.wake.clickX, 2.0 * 760 / 1512 - 1);
  EXPECT_DOUBLE_EQ(f.wake.clickY, 1 - 2.0 * 476.5 / 945);
  EXPECT_TRUE(out.ensure_output);
  EXPECT_FALSE(out.open);

  // The same gesture on the credit line opens the store page.
  Fixture g;
  // 1250, 910 lies inside the credit rectangle, which covers 1200 to 1400 across and 904 to 921
  // down.
  g.send(move_to(1250, 910), 0);
  g.send(button(true), 0);
  EXPECT_FALSE(g.scrub.dragging);  // a press on a link starts no drag
  out = g.send(button(false), 0);
  EXPECT_EQ(out.open, kCreditLinkId);
  EXPECT_EQ(link_target(*out.open), kStoreUrl);
  EXPECT_TRUE(out.ensure_output);
  EXPECT_FALSE(g.wake.click);
  EXPECT_FALSE(g.send(button(true), 0, true).ensure_output);
  EXPECT_FALSE(g.send(button(false), 0, true).ensure_output);  // muted: the link opens, no sound

  // Press on the mail text, release elsewhere: nothing at all.
  Fixture h;
  // A press and release only open a link when both land on it, and a press on a link never starts
  // a drag to fall back on.
  h.send(move_to(1310, 30), 0);
  h.send(button(true), 0);
  h.send(move_to(700, 400), 0);
  out = h.send(button(false), 0);
  EXPECT_FALSE(out.open);
  EXPECT_FALSE(out.ensure_output);
  EXPECT_FALSE(out.toggle_mute);
  EXPECT_FALSE(h.scrub.dragging);
  EXPECT_FALSE(h.wake.click);
  EXPECT_EQ(h.scrub.position, 0.0);

  // The sound icon toggles the sound and asks for nothing else.
  Fixture s;
  // 1470, 900 is inside the 28-pixel sound icon. Releasing on it asks only for a mute toggle.
  s.send(move_to(1470, 900), 0);
  s.send(button(true), 0);
  out = s.send(button(false), 0);
  EXPECT_TRUE(out.toggle_mute);
  EXPECT_FALSE(out.ensure_output);
  EXPECT_FALSE(out.open);

  // Other buttons are ignored; before the fade-in a press on a link's place starts a drag.
  Fixture r;
  r.send(move_to(30, 30), 0);
  r.send(button(true, platform::MouseButton::Right), 0);
  EXPECT_FALSE(r.scrub.dragging);
  EXPECT_FALSE(r.send(button(false, platform::MouseButton::Right), 0).ensure_output);
  // At 0.5 s the links are not shown yet, so the same press on the logo's place starts a drag.
  r.ui.time = 0.5;
  r.send(button(true), 0);
  EXPECT_TRUE(r.scrub.dragging);
}

TEST(Events, CloseAndOthers) {
  Fixture f;
  WindowEvent close;
  close.kind = WindowEventKind::CloseRequested;
  // A close request is the only event here that stops the loop.
  EXPECT_FALSE(f.send(close, 0).keep_running);
  WindowEvent other;
  other.kind = WindowEventKind::Resized;
  EventOutcome out = f.send(other, 0);
  EXPECT_TRUE(out.keep_running);
  EXPECT_FALSE(out.ensure_output);
  // The bottom-left logical corner maps to -1, -1, since normalised y grows upwards.
  f.ui.pointer = {0, 945};
  auto ndc = f.ui.pointer_ndc(kWindow);
  EXPECT_EQ(ndc[0], -1.0);
  EXPECT_EQ(ndc[1], -1.0);
}

TEST(Links, CommandsAndTargets) {
  EXPECT_EQ(link_target(kMailLinkId), kMailUrl);
  EXPECT_EQ(link_target(kLogoLinkId), kSiteUrl);
  // The sound link has no target; it only toggles mute.
  EXPECT_TRUE(link_target(kSoundLinkId).empty());
  // Spaces and semicolons in the URL stay inside the single argument given to xdg-open.
  LinkCommand c = link_command("https://olvaten.example/a b;c");
  EXPECT_EQ(c.program, "xdg-open");
  EXPECT_EQ(c.args, (std::vector<std::string>{"https://olvaten.example/a b;c"}));  // one argument, no shell
}

// The command line cmd.exe gets on Windows: an empty title for start, then the URL with every
// character cmd acts on escaped and the ones that would end the argument percent-encoded.
TEST(Links, CommandInterpreterLineFollowsCmdRules) {
  struct Case {
    std::string_view url, line;
  } cases[] = {
      {kSiteUrl, R"(/C start "" https://olvaten.example/)"},
      {kMailUrl, R"(/C start "" mailto:hello@olvaten.example)"},
      {"https://a.example/?x=1&y=2|3", R"(/C start "" https://a.example/?x=1^&y=2^|3)"},
      {"https://a.example/%PATH%/^(x)!<y>", R"(/C start "" https://a.example/^%PATH^%/^^^(x^)^!^<y^>)"},
      {"https://a.example/a b\t\"c\"", R"(/C start "" https://a.example/a^%20b^%09^%22c^%22)"},
      {"https://a.example/\x01\x7f", R"(/C start "" https://a.example/^%01^%7F)"},
      {"https://a.example/caf\xc3\xa9;d,e", "/C start \"\" https://a.example/caf\xc3\xa9;d,e"},
  };
  // Each character cmd acts on gets a caret, including the caret and percent sign themselves, so
  // ^( becomes ^^^( and %PATH% cannot expand. Spaces, tabs, quotes and control bytes become
  // caret-escaped percent codes. UTF-8 bytes, semicolons and commas pass through unchanged.
  for (const Case& c : cases) EXPECT_EQ(cmd_start_arguments(c.url), c.line) << c.url;
}
