// The window shell's event loop: creation, a thread-safe wake-up proxy and the run loop that
// calls the application's handler. The handler is a small table of plain functions with a context
// pointer, the shape a platform callback takes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/events.h"

namespace platform {

struct EventLoop {
  uint32_t user_event = 0;  // the event type the wake-up proxy posts
  bool exit_requested = false;
  bool poll = true;         // true: look for the next frame at once; false: wait until `deadline`
  double deadline = 0.0;    // seconds on the program's clock
};

struct WakeProxy {
  uint32_t user_event = 0;
  // Posts one user event into the loop; false when the loop can no longer take it. Thread-safe.
  bool send() const;
};

struct LoopHandler {
  void* context = nullptr;
  void (*resumed)(void* context, EventLoop& loop) = nullptr;
  // `window_id` says which window the event is for (0 when it concerns none).
  void (*window_event)(void* context, EventLoop& loop, const WindowEvent& event) = nullptr;
  void (*about_to_wait)(void* context, EventLoop& loop) = nullptr;
};

// Starts the shell (video and events). The error text of the shell on failure.
std::optional<std::string> create_event_loop(EventLoop& loop);
WakeProxy make_wake_proxy(const EventLoop& loop);
// Runs until a handler sets `exit_requested`. Returns the loop's error text when it fails.
std::optional<std::string> run_event_loop(EventLoop& loop, const LoopHandler& handler);
// Waiting modes for the next round of the loop.
void wait_until(EventLoop& loop, double deadline_seconds);
void poll_next(EventLoop& loop);
void exit_loop(EventLoop& loop);

}  // namespace platform
