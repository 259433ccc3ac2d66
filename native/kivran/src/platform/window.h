// The piece's one window on SDL2: creation, placement, the queries the frame driver and the
// interface make, the cursor shape and the native handles a GPU surface is made from.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/events.h"

struct SDL_Window;
struct SDL_Cursor;

namespace platform {

enum class CursorIcon { Default, Grab, Grabbing, Pointer };

struct Window {
  SDL_Window* handle = nullptr;
  uint32_t id = 0;
  CursorIcon cursor = CursorIcon::Default;     // the shape last set
  SDL_Cursor* cursors[4] = {};                 // made on first use, one per CursorIcon

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  Window(Window&& other) noexcept;
  Window& operator=(Window&& other) noexcept;
  ~Window();
};

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Where a GPU surface for the window comes from; which fields count depends on `kind`.
struct NativeHandles {
  enum class Kind { None, Xlib, Wayland, Win32 };
  Kind kind = Kind::None;
  void* display = nullptr;    // Xlib: Display*; Wayland: wl_display*
  uint64_t window = 0;        // Xlib: the X Window id
  void* surface = nullptr;    // Wayland: wl_surface*
  void* hwnd = nullptr;       // Win32: HWND
  void* hinstance = nullptr;  // Win32: HINSTANCE
};

// Opens a resizable window with the given title and inner size in logical pixels, without a
// graphics-library context (the GPU draws through a surface made from the native handles).
// The shell's error text on failure.
std::optional<std::string> create_window(Window& window, const char* title, uint32_t logical_width,
                                         uint32_t logical_height);

// Physical pixels per logical pixel.
double scale_factor(const Window& window);
// The drawable area, and the area with the frame, in physical pixels.
Size inner_size(const Window& window);
Size outer_size(const Window& window);
// The top-left corner of the frame, in physical pixels.
Point outer_position(const Window& window);
void set_outer_position(Window& window, Point position);
// The full area of the monitor the window is on, in physical pixels; none when unknown.
std::optional<Rect> current_monitor_area(const Window& window);
// The refresh rate of the window's monitor in millihertz; none when the monitor reports none.
std::optional<uint32_t> monitor_refresh_millihertz(const Window& window);
bool is_minimized(const Window& window);
bool is_visible(const Window& window);
void focus(Window& window);
// Sets the cursor shape over the window; setting the shape already shown does nothing.
void set_cursor(Window& window, CursorIcon icon);
NativeHandles native_handles(const Window& window);

// The outer position that centres a frame of `outer` on `monitor`, halves truncated toward zero.
Point centred_position(const Rect& monitor, Size outer);
// Moves the window's frame to the centre of its current monitor (nothing when that is unknown).
void centre_on_monitor(Window& window);

// What the interface needs of the window while it handles an event.
WindowMetrics metrics(const Window& window);

}  // namespace platform
