// The application record: the window-mode options and, once the first resume has run, the
// interactive state (window, surface, canvas, overlay, interface, player).
#pragma once
#include <optional>
#include <string>

#include "entry.h"
#include "platform/event_loop.h"

struct App {
  std::optional<std::string> screenshot;
  double after = 5.0;
  bool reduced_motion = false;
  bool running = false;
  int exit_code = 0;

  static App create(const WindowOptions& options);
};

// Runs the event loop with the app as its handler; the loop's error text when it fails.
std::optional<std::string> run_app(App& app, platform::EventLoop& loop);
int app_exit_code(const App& app);
