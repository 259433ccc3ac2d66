// The event loop on SDL2: SDL events become WindowEvents, the wake-up proxy is a pushed user
// event, waiting until a deadline is SDL_WaitEventTimeout. SDL2 has no occlusion event. An X
// window destroyed by another client ends the loop as a close request does.
#include "platform/event_loop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>

#include "platform/x11_window.h"
#include "util/clock.h"

namespace platform {

std::optional<std::string> create_event_loop(EventLoop& loop) {
  // Interrupts belong to the piece's own "ctrl-c" thread, not to SDL.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Without a Wayland display there is nothing for SDL's Wayland driver to find: go to X11 directly.
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::string(SDL_GetError());
  // The GPU surface needs a real window system; SDL's framebuffer-only drivers won't do.
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  if (name != "x11" && name != "wayland" && name != "windows") {
    SDL_Quit();
    return "no window system is available" + (name.empty() ? std::string() : " (video driver '" + name + "')");
  }
  // X's own events, for the window's DestroyNotify.
  if (name == "x11") SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  uint32_t type = SDL_RegisterEvents(1);
  if (type == uint32_t(-1)) return std::string("no user event type is left");
  loop.user_event = type;
  return std::nullopt;
}

WakeProxy make_wake_proxy(const EventLoop& loop) { return WakeProxy{loop.user_event}; }

bool WakeProxy::send() const {
  if (user_event == 0) return false;
  SDL_Event e{};
  e.type = user_event;
  return SDL_PushEvent(&e) == 1;
}

void wait_until(EventLoop& loop, double deadline_seconds) {
  loop.poll = false;
  loop.deadline = deadline_seconds;
}
void poll_next(EventLoop& loop) { loop.poll = true; }
void exit_loop(EventLoop& loop) { loop.exit_requested = true; }

namespace {
Key key_of(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_DOWN: return Key::ArrowDown;
    case SDL_SCANCODE_UP: return Key::ArrowUp;
    default: return Key::Other;
  }
}

Modifiers modifiers_of(uint16_t mod) { return Modifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0}; }

MouseButton button_of(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    default: return MouseButton::Other;
  }
}

// Pixel coordinates of SDL are in window points; physical pixels scale by the drawable ratio.
double pixel_ratio(uint32_t window_id) {
  SDL_Window* w = SDL_GetWindowFromID(window_id);
  if (!w) return 1.0;
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  SDL_GetWindowSizeInPixels(w, &dw, &dh);
  return ww > 0 ? double(dw) / double(ww) : 1.0;
}

// Translates one SDL event and hands it on; the modifier state is reported as its own event
// whenever it changes, before the event that changed it.
void dispatch(EventLoop& loop, const LoopHandler& h, const SDL_Event& e, Modifiers& mods) {
  auto send = [&](const WindowEvent& ev) { h.window_event(h.context, loop, ev); };
  auto update_mods = [&](uint16_t state) {
    Modifiers now = modifiers_of(state);
    if (!(now == mods)) {
      mods = now;
      WindowEvent ev;
      ev.kind = WindowEventKind::ModifiersChanged;
      ev.modifiers = now;
      send(ev);
    }
  };
  WindowEvent ev;
  switch (e.type) {
    case SDL_QUIT: ev.kind = WindowEventKind::CloseRequested; send(ev); break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: ev.kind = WindowEventKind::CloseRequested; send(ev); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: ev.kind = WindowEventKind::Resized; send(ev); break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: ev.kind = WindowEventKind::ScaleFactorChanged; send(ev); break;
        case SDL_WINDOWEVENT_LEAVE: ev.kind = WindowEventKind::CursorLeft; send(ev); break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      update_mods(e.key.keysym.mod);
      ev.kind = e.type == SDL_KEYDOWN ? WindowEventKind::KeyPressed : WindowEventKind::KeyReleased;
      ev.key = key_of(e.key.keysym.scancode);
      ev.repeat = e.key.repeat != 0;
      ev.modifiers = mods;
      send(ev);
      break;
    case SDL_MOUSEMOTION: {
      double r = pixel_ratio(e.motion.windowID);
      ev.kind = WindowEventKind::CursorMoved;
      ev.x = e.motion.x * r;
      ev.y = e.motion.y * r;
      send(ev);
      break;
    }
    case SDL_MOUSEWHEEL:
      update_mods(uint16_t(SDL_GetModState()));
      ev.kind = WindowEventKind::Wheel;
      ev.wheel_unit = WheelUnit::Lines;
      ev.wheel_y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
      send(ev);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::MousePressed : WindowEventKind::MouseReleased;
      ev.button = button_of(e.button.button);
      send(ev);
      break;
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWMEVENT:
      if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11 && e.syswm.msg->msg.x11.event.type == DestroyNotify)
        x_window_destroyed(e.syswm.msg->msg.x11.event.xdestroywindow.window);
      break;
#endif
    default: break;  // user events only wake the loop
  }
}

// The window's end by another client, reported once as the close request it stands for.
void report_gone_window(EventLoop& loop, const LoopHandler& h, bool& reported) {
  if (reported || !x_window_gone()) return;
  reported = true;
  WindowEvent ev;
  ev.kind = WindowEventKind::CloseRequested;
  if (h.window_event) h.window_event(h.context, loop, ev);
}
}  // namespace

std::optional<std::string> run_event_loop(EventLoop& loop, const LoopHandler& h) {
  Modifiers mods{};
  bool gone_reported = false;
  if (h.resumed) h.resumed(h.context, loop);
  while (!loop.exit_requested) {
    SDL_Event e;
    int got = 0;
    if (loop.poll) {
      got = SDL_PollEvent(&e);
    } else {
      double wait = loop.deadline - seconds();
      int ms = wait > 0 ? int(std::ceil(std::min(wait, 3600.0) * 1000.0)) : 0;
      got = ms > 0 ? SDL_WaitEventTimeout(&e, ms) : SDL_PollEvent(&e);
    }
    while (got) {
      if (h.window_event) dispatch(loop, h, e, mods);
      if (loop.exit_requested) break;
      got = SDL_PollEvent(&e);
    }
    if (!loop.exit_requested) report_gone_window(loop, h, gone_reported);
    if (loop.exit_requested) break;
    if (h.about_to_wait) h.about_to_wait(h.context, loop);
  }
  return std::nullopt;
}

}  // namespace platform
