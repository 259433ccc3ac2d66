// Viewer input: keys and the wheel scroll the journey, drags scroll with a fling, the pointer
// and clicks reach the canvas's wake, links open and the sound icon toggles the sound.
#include <algorithm>
#include <cmath>

#include "audio/player.h"
#include "canvas/wake.h"
#include "settings.h"
#include "ui/interface.h"
#include "ui/links.h"
#include "util/clock.h"

namespace ui {

namespace {
// The step codes go unchanged to Scrub::nudge; Shift turns Space's 0 into 1. Keys without a code
// return nothing.
std::optional<int> key_step(platform::Key key, const platform::Modifiers& modifiers) {
  switch (key) {
    case platform::Key::Space: return modifiers.shift ? 1 : 0;
    case platform::Key::ArrowDown: return 2;
    case platform::Key::ArrowUp: return 3;
    case platform::Key::PageDown: return 4;
    case platform::Key::PageUp: return 5;
    default: return std::nullopt;
  }
}
}  // namespace

// Maps the logical pointer to -1..1 with y up. In an 800 x 600 logical window, (0, 0) becomes (-1,
// 1) and (400, 300) becomes (0, 0).
std::array<double, 2> Interface::pointer_ndc(const platform::WindowMetrics& window) const {
  double lw = window.inner_width / window.scale_factor;
  double lh = window.inner_height / window.scale_factor;
  return {2.0 * pointer[0] / lw - 1.0, 1.0 - 2.0 * pointer[1] / lh};
}

EventOutcome Interface::handle_event(const platform::WindowEvent& event, PointerWake& wake, Scrub& scrub, bool muted,
                                     const platform::WindowMetrics& window, double now) {
  using Kind = platform::WindowEventKind;
  EventOutcome out;
  const double distance = settings::current().scroll_distance;
  // Kept at least 1 so the scroll conversions never divide by zero.
  const double viewport = std::max(scrub.viewport_height, 1.0);
  switch (event.kind) {
    case Kind::CloseRequested:
      out.keep_running = false;
      break;
    case Kind::KeyPressed:
      if (auto step = key_step(event.key, modifiers)) scrub.nudge(*step);
      // Every key press asks for audio output while unmuted, mapped or not.
      out.ensure_output = !muted;
      break;
    case Kind::ModifiersChanged:
      modifiers = event.modifiers;
      break;
    case Kind::CursorMoved: {
      pointer = {event.x / window.scale_factor, event.y / window.scale_factor};
      inside = true;
      auto ndc = pointer_ndc(window);
      wake.rawX = ndc[0];
      wake.rawY = ndc[1];
      wake.inside = 1.0;
      wake.idle = 0.0;
      if (scrub.dragging) {
        double y = pointer[1];
        // Dragging up advances the position; a full viewport of drag moves 1.6 x distance. With
        // distance 1 and viewport 800, a 100 px drag gives 0.2.
        double d = distance / viewport * (scrub.last_y - y) * 1.6;
        // Velocity follows d / dt through exponential smoothing with a 0.06 s time constant, and
        // dt is floored at 1 ms. A 16 ms step gives k of about 0.23.
        double dt = std::max(now - scrub.last_time, 0.001);
        double k = 1.0 - std::exp(-dt / 0.06);
        scrub.velocity += (d / dt - scrub.velocity) * k;
        scrub.last_time = now;
        scrub.last_y = y;
        scrub.position += d;
      }
      break;
    }
    case Kind::CursorLeft:
      inside = false;
      wake.inside = 0.0;
      break;
    case Kind::Wheel: {
      if (modifiers.control) break;
      // Pixel deltas become logical pixels. Line deltas count as three 16-pixel lines, so wheel_y
      // = -1 gives d = 48. Either way, positive wheel_y scrolls back.
      double d = event.wheel_unit == platform::WheelUnit::Pixels ? -event.wheel_y / window.scale_factor
                                                                 : event.wheel_y * 3.0 * -16.0;
      if (scrub.enabled) {
        // The wheel cancels any fling and moves the position directly, without the drag's 1.6
        // factor.
        scrub.velocity = 0.0;
        scrub.position += d * distance / viewport;
      }
      break;
    }
    case Kind::MousePressed:
      if (event.button != platform::MouseButton::Left) break;
      // A press on a link only remembers the link. Elsewhere it records the press point for the
      // click test and, if scrubbing is enabled, starts a drag.
      pressed = link_at(pointer[0], pointer[1]);
      if (!pressed) {
        press = pointer;
        if (scrub.enabled) {
          scrub.last_time = now;
          scrub.last_y = scrub.start_y = pointer[1];
          scrub.dragging = true;
          scrub.velocity = 0.0;
        }
      }
      break;
    case Kind::MouseReleased: {
      if (event.button != platform::MouseButton::Left) break;
      std::optional<uint8_t> p = pressed;
      pressed.reset();
      if (p) {
        if (link_at(pointer[0], pointer[1]) != p) break;  // slid off the link
        if (*p == kSoundLinkId) {
          out.toggle_mute = true;
          break;
        }
        out.open = *p;
        out.ensure_output = !muted;
        break;
      }
      double moved = std::hypot(pointer[0] - press[0], pointer[1] - press[1]);
      if (scrub.dragging) {
        scrub.dragging = false;
        // If the pointer rested for over 80 ms before release, there is no fling. Otherwise the
        // smoothed velocity carries on, limited to ±40.
        double v = now - scrub.last_time > 0.08 ? 0.0 : scrub.velocity;
        scrub.velocity = std::clamp(v, -40.0, 40.0);
      }
      // Releases within 6 logical px of the press count as a click on the wake, even after a drag.
      if (moved <= 6.0) {
        auto ndc = pointer_ndc(window);
        wake.click = true;
        wake.clickX = ndc[0];
        wake.clickY = ndc[1];
      }
      out.ensure_output = !muted;
      break;
    }
    default:
      break;
  }
  return out;
}

// Reads the clock once, lets handle_event decide, then applies the side effects it asked for and
// reports whether to keep running.
bool Interface::window_event(const platform::WindowEvent& event, PointerWake& wake, Scrub& scrub, Player& player,
                             const platform::WindowMetrics& window) {
  const double now = seconds();
  EventOutcome out = handle_event(event, wake, scrub, player.muted, window, now);
  if (out.open) open_link(link_target(*out.open));
  if (out.toggle_mute) player.toggle_mute();
  if (out.ensure_output) player.ensure_output();
  return out.keep_running;
}

}  // namespace ui
