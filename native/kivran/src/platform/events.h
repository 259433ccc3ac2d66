// The window events the piece reacts to, in the program's own terms (no SDL types).
#pragma once
#include <cstdint>

namespace platform {

// Keys by physical position on the keyboard; only the ones the piece uses are named.
enum class Key { Other, Space, PageDown, PageUp, ArrowDown, ArrowUp };

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool operator==(const Modifiers&) const = default;
};

enum class MouseButton { Left, Right, Middle, Other };

enum class WheelUnit { Lines, Pixels };

enum class WindowEventKind {
  CloseRequested,
  Resized,             // the inner size changed (read it from the window)
  ScaleFactorChanged,  // the scale factor changed
  Occluded,            // `occluded` holds the new state
  KeyPressed,          // `key`, `repeat`
  KeyReleased,         // `key`
  ModifiersChanged,    // `modifiers`
  CursorMoved,         // `x`, `y` in physical pixels of the inner area
  CursorLeft,
  Wheel,               // `wheel_unit`, `wheel_y` (positive: away from the viewer, "up")
  MousePressed,        // `button`
  MouseReleased,       // `button`
  Other,
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  Key key = Key::Other;
  bool repeat = false;
  Modifiers modifiers{};
  double x = 0.0;
  double y = 0.0;
  WheelUnit wheel_unit = WheelUnit::Lines;
  double wheel_y = 0.0;
  MouseButton button = MouseButton::Other;
  bool occluded = false;
};

// What the interface asks of the window while it handles an event.
struct WindowMetrics {
  double scale_factor = 1.0;
  uint32_t inner_width = 0;   // physical pixels
  uint32_t inner_height = 0;  // physical pixels
};

}  // namespace platform
