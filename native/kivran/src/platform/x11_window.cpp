// Watching the piece's X window. SDL opens Xlib by its name, so the error handler set through
// the same library is the one its display meets; a handler set before (SDL's own) keeps every
// error that does not concern the dead window.
#include "platform/x11_window.h"

#include <atomic>

#if defined(__linux__)
#include <X11/Xlib.h>

#include "platform/library.h"

namespace platform {
namespace {
std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_gone{false};
XErrorHandler g_previous = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  const unsigned long window = g_window.load();
  if (window != 0 && error->resourceid == window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable))
    g_gone = true;
  // Once the window is gone, what was made for it (graphics contexts, images, properties)
  // fails in its own ways; none of that is worth ending the run for.
  if (g_gone) return 0;
  return g_previous ? g_previous(display, error) : 0;
}
}  // namespace

void watch_x_window(unsigned long window) {
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  static const auto set =
      reinterpret_cast<SetErrorHandler>(library_symbol(open_library("libX11.so.6"), "XSetErrorHandler"));
  static bool installed = false;
  if (!set) return;
  g_window = window;
  g_gone = false;
  if (!installed) g_previous = set(on_x_error);
  installed = true;
}

void x_window_destroyed(unsigned long window) {
  if (window != 0 && window == g_window.load()) g_gone = true;
}

bool x_window_gone() { return g_gone.load(); }

}  // namespace platform
#else
namespace platform {
void watch_x_window(unsigned long) {}
void x_window_destroyed(unsigned long) {}
bool x_window_gone() { return false; }
}  // namespace platform
#endif
