// The application record: start-up on the first resume, window events, resize, and the frame
// driver that the event loop's about-to-wait callback runs.
#include "app.h"

#include <cstdio>

#include "frame.h"
#include "settings.h"
#include "util/clock.h"
#include "util/fatal.h"

App App::create(const WindowOptions& options) {
  App app;
  app.screenshot = options.screenshot;
  app.after = options.after;
  app.reduced_motion = options.reduced_motion;
  return app;
}

namespace {
constexpr uint32_t window_width = 1512;  // logical pixels
constexpr uint32_t window_height = 945;

gpu::NativeWindow gpu_window(const platform::NativeHandles& h) {
  gpu::NativeWindow w;
  switch (h.kind) {
    case platform::NativeHandles::Kind::Wayland: w.system = gpu::NativeWindow::System::Wayland; break;
    case platform::NativeHandles::Kind::Win32: w.system = gpu::NativeWindow::System::Windows; break;
    default: w.system = gpu::NativeWindow::System::Xlib; break;
  }
  w.display = h.display;
  w.window = h.window;
  w.surface = h.surface;
  w.hinstance = h.hinstance;
  w.hwnd = h.hwnd;
  return w;
}
}  // namespace

void App::resumed(platform::EventLoop& loop) {
  if (running) return;
  platform::Window window;
  if (auto error = platform::create_window(window, "Kivran - Olvaten", window_width, window_height))
    fatal("Couldn't open a window: " + *error);
  platform::centre_on_monitor(window);

  platform::NativeHandles handles = platform::native_handles(window);
  std::optional<gpu::Surface> surface;
  if (handles.kind != platform::NativeHandles::Kind::None) {
    gpu::NativeWindow native = gpu_window(handles);
    surface = gpu::init(&native);
  }
  if (!surface || !*surface) fatal_no_gpu();

  platform::Size inner = platform::inner_size(window);
  SurfaceTarget target = SurfaceTarget::create(std::move(*surface), inner.width, inner.height);
  double motion = reduced_motion ? 0.35 : 1.0;
  double scale = platform::scale_factor(window);
  double start = seconds();
  platform::focus(window);
  ui::Interface interface = ui::Interface::create(motion);

  auto r = std::make_unique<Running>();
  r->window = std::move(window);
  r->surface_target = std::move(target);
  r->interface = std::move(interface);
  r->scrub.viewport_height = double(inner.height) / scale;
  r->last_frame = start;
  r->start_time = start;
  running = std::move(r);
}

void App::window_event(platform::EventLoop& loop, const platform::WindowEvent& event) {
  if (!running) return;
  switch (event.kind) {
    case platform::WindowEventKind::Resized:
    case platform::WindowEventKind::ScaleFactorChanged: resize(); break;
    case platform::WindowEventKind::Occluded: running->occluded = event.occluded; break;
    default: break;
  }
  Running& r = *running;
  ui::EventOutcome out =
      r.interface.handle_event(event, r.wake, r.scrub, false, platform::metrics(r.window), seconds());
  if (out.open) ui::open_link(ui::link_target(*out.open));
  if (!out.keep_running) platform::exit_loop(loop);
}

void App::resize() {
  Running& r = *running;
  platform::Size s = platform::inner_size(r.window);
  if (s.width == 0 || s.height == 0) return;
  if (s.width == r.surface_target.width && s.height == r.surface_target.height) return;
  r.surface_target.reconfigure(s.width, s.height);
  r.scrub.viewport_height = double(s.height) / platform::scale_factor(r.window);
}

void App::steer_audio(double dt) {}  // the sound arrives with the player

void App::no_frame(platform::EventLoop& loop, double now, double dt, double wait) {
  Running& r = *running;
  r.rendered = false;
  steer_audio(dt);
  if (screenshot && frame::screenshot_given_up(now, r.start_time, after)) {
    std::fputs("The window never came on screen: no screenshot.\n", stderr);
    exit_code = 1;
    platform::exit_loop(loop);
    return;
  }
  platform::wait_until(loop, seconds() + wait);
}

void App::about_to_wait(platform::EventLoop& loop) {
  if (QUIT.load(std::memory_order_relaxed)) {
    platform::exit_loop(loop);
    return;
  }
  if (!running || loop.exit_requested) return;
  Running& r = *running;
  double now = seconds();
  if (now < r.next_deadline) {
    platform::wait_until(loop, seconds() + (r.next_deadline - now));
    return;
  }
  double interval = now - r.last_frame;
  r.last_frame = now;
  double dt = frame::capped_dt(interval);
  platform::set_cursor(r.window, r.interface.frame(dt, 0, 0, r.scrub, false, false));

  if (platform::is_minimized(r.window)) {
    if (!r.hidden) r.hidden = true;
    no_frame(loop, now, dt, frame::hidden_retry);
    return;
  }
  bool visible = platform::is_visible(r.window);
  if (!visible != r.hidden) {
    r.hidden = !visible;
    if (!visible) {
      no_frame(loop, now, dt, frame::hidden_retry);
      return;
    }
  }
  if (!visible || r.occluded) {
    no_frame(loop, now, dt, frame::hidden_retry);
    return;
  }
  resize();
  if (now < r.next_acquire) {
    no_frame(loop, now, dt, frame::no_frame_retry);
    return;
  }
  double t0 = seconds();
  if (!r.surface_target.acquire()) {
    r.next_acquire = frame::next_acquire_after_failure(t0, seconds(), r.next_acquire);
    no_frame(loop, now, dt, frame::no_frame_retry);
    return;
  }
  frame::fling(r.scrub.position, r.scrub.velocity, r.scrub.dragging, dt);

  bool end_after = false;
  if (screenshot && frame::screenshot_due(now, r.start_time, after)) {
    if (!r.surface_target.save_screenshot(*screenshot)) exit_code = 1;
    end_after = true;
  }
  r.surface_target.present();
  gpu::poll();
  r.rendered = true;

  frame::Pacing p = frame::pace(frame::refresh_interval(platform::monitor_refresh_millihertz(r.window)),
                                seconds() - now);
  if (!p.poll) r.next_deadline = seconds() + p.wait;
  if (end_after)
    platform::exit_loop(loop);
  else if (p.poll)
    platform::poll_next(loop);
  else
    platform::wait_until(loop, seconds() + p.wait);
}

namespace {
void on_resumed(void* context, platform::EventLoop& loop) { static_cast<App*>(context)->resumed(loop); }
void on_window_event(void* context, platform::EventLoop& loop, const platform::WindowEvent& event) {
  static_cast<App*>(context)->window_event(loop, event);
}
void on_about_to_wait(void* context, platform::EventLoop& loop) { static_cast<App*>(context)->about_to_wait(loop); }
}  // namespace

std::optional<std::string> run_app(App& app, platform::EventLoop& loop) {
  platform::LoopHandler handler{&app, on_resumed, on_window_event, on_about_to_wait};
  return platform::run_event_loop(loop, handler);
}

int app_exit_code(const App& app) { return app.exit_code; }
