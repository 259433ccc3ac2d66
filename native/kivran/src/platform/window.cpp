// The window on SDL2. Sizes and positions in SDL's window coordinates are turned into physical
// pixels by the drawable's pixel ratio; the frame comes from SDL's border sizes (zero without a
// window manager); the native handles come from SDL_GetWindowWMInfo.
#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cmath>
#include <utility>

#include "platform/x11_window.h"

namespace platform {

// The members start empty and are swapped, so other is left with a null handle and no cursors, and
// its destructor frees nothing.
Window::Window(Window&& other) noexcept { *this = std::move(other); }

// Swapping hands this object's previous window and cursors to other, which destroys them with
// itself.
Window& Window::operator=(Window&& other) noexcept {
  if (this != &other) {
    std::swap(handle, other.handle);
    std::swap(id, other.id);
    std::swap(cursor, other.cursor);
    std::swap(cursors, other.cursors);
  }
  return *this;
}

Window::~Window() {
  if (handle) {
    // The default cursor is set first, so none of the cursors freed below is still the one in use.
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_DestroyWindow(handle);
  }
  // Cursors are freed even when there is no window handle.
  for (SDL_Cursor* c : cursors)
    if (c) SDL_FreeCursor(c);
}

std::optional<std::string> create_window(Window& window, const char* title, uint32_t logical_width,
                                         uint32_t logical_height) {
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;  // no graphics-library context
  SDL_Window* w = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(logical_width),
                                   int(logical_height), flags);
  if (!w) return std::string(SDL_GetError());
  window.handle = w;
  window.id = SDL_GetWindowID(w);
  NativeHandles handles = native_handles(window);
  // Only an Xlib window is watched, so that errors about it after another client destroys it do
  // not end the process.
  if (handles.kind == NativeHandles::Kind::Xlib) watch_x_window(handles.window);
  return std::nullopt;
}

namespace {
struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

Borders borders_of(SDL_Window* w) {
  Borders b;
  // When the sizes cannot be read, for example without a window manager, all four are zero and
  // outer sizes equal the bare window.
  if (SDL_GetWindowBordersSize(w, &b.top, &b.left, &b.bottom, &b.right) != 0) return Borders{};
  return b;
}

// Non-positive lengths give 0 rather than wrapping in the unsigned cast. Example: 800 points at
// ratio 1.5 give 1200.
uint32_t scaled(int points, double ratio) {
  return points > 0 ? uint32_t(std::lround(double(points) * ratio)) : 0;
}
}  // namespace

double scale_factor(const Window& window) {
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window.handle, &ww, &wh);
  SDL_GetWindowSizeInPixels(window.handle, &dw, &dh);
  // Example: 800 logical wide, 1600 pixels wide gives 2.0. A zero width gives 1.0 instead of
  // dividing by zero.
  return ww > 0 && dw > 0 ? double(dw) / double(ww) : 1.0;
}

Size inner_size(const Window& window) {
  int dw = 0, dh = 0;
  SDL_GetWindowSizeInPixels(window.handle, &dw, &dh);
  // A minimized window reports 0 by 0, whatever the drawable says.
  if (SDL_GetWindowFlags(window.handle) & SDL_WINDOW_MINIMIZED) return Size{0, 0};
  return Size{uint32_t(dw > 0 ? dw : 0), uint32_t(dh > 0 ? dh : 0)};
}

Size outer_size(const Window& window) {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window.handle, &ww, &wh);
  Borders b = borders_of(window.handle);
  double r = scale_factor(window);
  // Borders are added in logical units, then scaled. Example: 800x600 with top 30 and other
  // borders 1 gives 802x631, which at 1.5 becomes 1203x947 (946.5 rounded away from zero).
  return Size{scaled(ww + b.left + b.right, r), scaled(wh + b.top + b.bottom, r)};
}

Point outer_position(const Window& window) {
  int x = 0, y = 0;
  SDL_GetWindowPosition(window.handle, &x, &y);
  Borders b = borders_of(window.handle);
  double r = scale_factor(window);
  return Point{int32_t(std::lround((x - b.left) * r)), int32_t(std::lround((y - b.top) * r))};
}

void set_outer_position(Window& window, Point position) {
  Borders b = borders_of(window.handle);
  double r = scale_factor(window);
  // This undoes outer_position: divide by the ratio, then add the borders back. Example: x 300 at
  // ratio 1.5 with left border 1 gives 201.
  SDL_SetWindowPosition(window.handle, int(std::lround(position.x / r)) + b.left,
                        int(std::lround(position.y / r)) + b.top);
}

std::optional<Rect> current_monitor_area(const Window& window) {
  int index = SDL_GetWindowDisplayIndex(window.handle);
  if (index < 0) return std::nullopt;
  SDL_Rect r{};
  if (SDL_GetDisplayBounds(index, &r) != 0) return std::nullopt;
  double s = scale_factor(window);
  // Display bounds are scaled by this window's ratio, so they are in the same units as outer_size
  // and outer_position.
  return Rect{int32_t(std::lround(r.x * s)), int32_t(std::lround(r.y * s)), scaled(r.w, s), scaled(r.h, s)};
}

std::optional<uint32_t> monitor_refresh_millihertz(const Window& window) {
  int index = SDL_GetWindowDisplayIndex(window.handle);
  if (index < 0) return std::nullopt;
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0) return std::nullopt;
  // SDL reports whole hertz, so 60 becomes 60000; 0 means unknown.
  return uint32_t(mode.refresh_rate) * 1000u;
}

bool is_minimized(const Window& window) { return (SDL_GetWindowFlags(window.handle) & SDL_WINDOW_MINIMIZED) != 0; }

bool is_visible(const Window& window) {
  uint32_t f = SDL_GetWindowFlags(window.handle);
  return (f & SDL_WINDOW_SHOWN) != 0 && (f & SDL_WINDOW_HIDDEN) == 0;
}

void focus(Window& window) { SDL_RaiseWindow(window.handle); }

namespace {
// 16 x 16 hands: 'X' outline, '.' fill, ' ' transparent.
const char* const open_hand[16] = {
    "      XX        ", "   XX X..XXX    ", "  X..XX..X..X   ", "  X..XX..X..X X ",
    "   X..X..X..XX.X", "   X..X..X..X..X", " XX X.......X..X", "X..XX..........X",
    "X...X.........X ", " X............X ", "  X...........X ", "  X..........X  ",
    "   X.........X  ", "    X.......X   ", "     X......X   ", "     X......X   ",
};
const char* const closed_hand[16] = {
    "                ", "                ", "                ", "                ",
    "    XX XX XX    ", "   X..X..X..XX  ", "   X........X.X ", "    X.........X ",
    "   XX.........X ", "  X...........X ", "  X...........X ", "  X..........X  ",
    "   X.........X  ", "    X.......X   ", "     X......X   ", "     X......X   ",
};

// Each row takes two bytes, with the leftmost pixel in the high bit. Example: x 10, y 3 sets byte
// 7, bit 0x20. 'X' sets data and mask, '.' sets the mask only, and ' ' sets neither. The hot spot
// is the centre, 8,8.
SDL_Cursor* bitmap_cursor(const char* const rows[16]) {
  Uint8 data[32] = {}, mask[32] = {};
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      char c = rows[y][x];
      int byte = y * 2 + x / 8;
      Uint8 bit = Uint8(0x80 >> (x % 8));
      if (c == 'X') data[byte] |= bit;
      if (c != ' ') mask[byte] |= bit;
    }
  return SDL_CreateCursor(data, mask, 16, 16, 8, 8);
}

SDL_Cursor* make_cursor(CursorIcon icon) {
  switch (icon) {
    case CursorIcon::Default: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    case CursorIcon::Pointer: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    case CursorIcon::Grab: return bitmap_cursor(open_hand);
    case CursorIcon::Grabbing: return bitmap_cursor(closed_hand);
  }
  return nullptr;
}
}  // namespace

void set_cursor(Window& window, CursorIcon icon) {
  // A cursor that failed to be made stays null and is tried again on the next call. The shape is
  // recorded even if creation failed.
  if (icon == window.cursor && window.cursors[int(icon)]) return;
  SDL_Cursor*& c = window.cursors[int(icon)];
  if (!c) c = make_cursor(icon);
  if (c) SDL_SetCursor(c);
  window.cursor = icon;
}

NativeHandles native_handles(const Window& window) {
  NativeHandles h;
  SDL_SysWMinfo info;
  // The version must be filled in before the query. Subsystems whose driver is not compiled in
  // fall to the default and give Kind::None.
  SDL_VERSION(&info.version);
  if (!window.handle || !SDL_GetWindowWMInfo(window.handle, &info)) return h;
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      h.kind = NativeHandles::Kind::Xlib;
      h.display = info.info.x11.display;
      h.window = uint64_t(info.info.x11.window);
      break;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
      h.kind = NativeHandles::Kind::Wayland;
      h.display = info.info.wl.display;
      h.surface = info.info.wl.surface;
      break;
#endif
#if defined(_WIN32)
    case SDL_SYSWM_WINDOWS:
      h.kind = NativeHandles::Kind::Win32;
      h.hwnd = info.info.win.window;
      h.hinstance = info.info.win.hinstance;
      break;
#endif
    default: break;
  }
  return h;
}

Point centred_position(const Rect& monitor, Size outer) {
  // Halves truncate toward zero. Example: monitor 1920 wide, frame 1203 gives 358. A frame wider
  // than the monitor gives a negative offset, such as -3/2 = -1.
  int32_t dx = (int32_t(monitor.width) - int32_t(outer.width)) / 2;
  int32_t dy = (int32_t(monitor.height) - int32_t(outer.height)) / 2;
  return Point{monitor.x + dx, monitor.y + dy};
}

void centre_on_monitor(Window& window) {
  auto monitor = current_monitor_area(window);
  if (!monitor) return;
  set_outer_position(window, centred_position(*monitor, outer_size(window)));
}

WindowMetrics metrics(const Window& window) {
  Size s = inner_size(window);
  return WindowMetrics{scale_factor(window), s.width, s.height};
}

}  // namespace platform
