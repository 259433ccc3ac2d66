// The screen-space interface: poem captions, links, the sound icon and the viewer's input.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/events.h"
#include "platform/window.h"
#include "ui/color.h"
#include "ui/links.h"
#include "ui/poem.h"
#include "ui/scrub.h"
#include "ui/tween.h"

struct Journey;
struct Player;
struct PointerWake;

namespace ui {

struct Overlay;

// A clickable area of the interface, in logical pixels (top-left corner and size).
struct Link {
  uint8_t id = 0;
  double x = 0, y = 0, width = 0, height = 0;
};

struct UnderlineSlot {
  uint8_t id = 0;
  Tween tween;  // visible fraction 0 ... 1
};

// What an input event asks of the rest of the program beyond the interface and the scroll state.
struct EventOutcome {
  bool keep_running = true;             // false only for a close request
  bool ensure_output = false;           // ask the player to open the audio output
  bool toggle_mute = false;             // the sound icon was clicked
  std::optional<uint8_t> open;          // a link to open (credit, mail or logo)
};

struct Interface {
  std::vector<Stanza> stanzas;
  std::array<Link, 4> links{};  // hit-test order: logo, mail, credit, sound
  std::array<UnderlineSlot, 2> underlines{};
  double motion = 1.0;
  double time = 0.0;
  size_t stanza = 0;
  std::array<double, 4> bars{0.2, 0.2, 0.2, 0.2};
  std::array<double, 2> pointer{};  // logical pixels
  std::array<double, 2> press{};    // logical pixels
  uint64_t scene_changes = 0;
  platform::Modifiers modifiers{};
  bool inside = false;
  std::optional<uint8_t> hovered;
  std::optional<uint8_t> pressed;

  // The interface for a motion factor (1.0, or 0.35 with reduced motion), stanza 0 selected.
  static Interface create(double motion);

  // Makes stanza (scene mod 11) the current one and retargets every letter of the poem.
  void select_stanza(size_t scene);
  // Advances the clock, the stanza (on a new scene-change count), hover, underlines and bars.
  void update(double dt, size_t scene, uint64_t scene_change_count, bool muted, bool live);
  // update, then the cursor shape the window should show.
  platform::CursorIcon frame(double dt, size_t scene, uint64_t scene_change_count, const Scrub& scrub, bool muted,
                             bool live);

  // One window event: scrolling, pointer and click state for the canvas, links and the sound.
  // `now` is the clock at the start of the event; `muted` the player's state.
  EventOutcome handle_event(const platform::WindowEvent& event, PointerWake& wake, Scrub& scrub, bool muted,
                            const platform::WindowMetrics& window, double now);
  // handle_event at the clock's current reading, with its outcome applied: the link opened, the
  // sound toggled or its output requested. False only for a close request.
  bool window_event(const platform::WindowEvent& event, PointerWake& wake, Scrub& scrub, Player& player,
                    const platform::WindowMetrics& window);
  // The pointer in normalised device coordinates across the window.
  std::array<double, 2> pointer_ndc(const platform::WindowMetrics& window) const;

  // Lays out and draws the whole interface; writes the four link rectangles.
  void draw(Overlay& overlay, const Journey& journey);
  // A text link with its hover underline; returns its rectangle.
  Link draw_link(Overlay& overlay, uint8_t id, std::string_view text, double x, double y, Color color);
  // The link under a point (none while the interface is still invisible).
  std::optional<uint8_t> link_at(double x, double y) const;
};

// The intro fade f and the interface opacity u at an interface time.
double intro_fade(double time);
double interface_opacity(double time);
// Exit progress of the current scene from the distance travelled beyond its end.
double exit_progress(double beyond_end);

}  // namespace ui
