// The application record: the window-mode options and, once the first resume has run, the
// interactive state (window, surface, canvas, overlay, interface, player) with the frame
// driver's bookkeeping. The event loop calls its three handler operations.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app_surface.h"
#include "entry.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "audio/player.h"
#include "canvas/canvas.h"
#include "ui/interface.h"
#include "ui/overlay.h"
#include "ui/scrub.h"

// The interactive state. Members are destroyed in reverse order of declaration, so the window
// is declared first (released last) and the interface last (released first).
struct Running {
  platform::Window window;
  SurfaceTarget surface_target;
  Player player;
  Canvas canvas;
  ui::Overlay overlay;
  ui::Interface interface;
  Scrub scrub;
  std::string last_scene_name;
  double crossing_cooldown = 0.0;
  double last_frame = 0.0;
  double start_time = 0.0;
  double next_acquire = 0.0;
  double next_deadline = 0.0;
  bool rendered = false;
  bool occluded = false;
  bool hidden = false;
};

struct App {
  std::optional<std::string> screenshot;
  double after = 5.0;
  bool reduced_motion = false;
  std::unique_ptr<Running> running;
  // Why the loop ends; the first reason given stands.
  enum class Stop { None, Interrupt, Close, Screenshot, GiveUp };
  Stop stop = Stop::None;
  bool screenshot_written = false;

  static App create(const WindowOptions& options);

  void resumed(platform::EventLoop& loop);
  void window_event(platform::EventLoop& loop, const platform::WindowEvent& event);
  void about_to_wait(platform::EventLoop& loop);
  void resize();
  void steer_audio(double dt);

  // The interface over the frame, in its own command buffer at the logical size.
  void draw_overlay(WGPUTextureView view);
  // A pass that draws nothing, then waits `wait` seconds (or gives the screenshot up).
  void no_frame(platform::EventLoop& loop, double now, double dt, double wait);
  // Asks the loop to exit for `why`.
  void end(platform::EventLoop& loop, Stop why);
  // Once the loop has ended: the exit code, 1 when a screenshot was asked for and none was
  // written, after the line that says why (a failed write has said so itself).
  int finish() const;
};

// Runs the event loop with the app as its handler; the loop's error text when it fails.
std::optional<std::string> run_app(App& app, platform::EventLoop& loop);
