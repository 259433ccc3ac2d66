// The application record: start-up on the first resume, window events, resize, and the frame
// driver that the event loop's about-to-wait callback runs.
#include "app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame.h"
#include "settings.h"
#include "util/clock.h"
#include "util/fatal.h"

// Copies only the window-mode options; `running` stays empty until the first resume, so each
// handler that touches the window checks it first.
App App::create(const WindowOptions& options) {
  App app;
  app.screenshot = options.screenshot;
  app.after = options.after;
  app.reduced_motion = options.reduced_motion;
  return app;
}

namespace {
// The size requested from create_window; every later size is read back from the window through
// drawable_size.
constexpr uint32_t window_width = 1512;  // logical pixels
constexpr uint32_t window_height = 945;

// The sound is live when an output stream exists and is neither paused nor off for good.
bool live(const Player& p) { return p.stream.has_value() && !p.paused && !p.silent; }

// Any handle kind other than Wayland or Win32 is reported to the GPU as Xlib, and every handle
// field is copied whatever the kind.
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

// The window's inner size as far as the GPU can draw it: a side larger than the device's largest
// texture is clamped to it (the surface and every target derive from this size).
platform::Size drawable_size(const platform::Window& window) {
  platform::Size s = platform::inner_size(window);
  // Example: a window 9000 pixels wide on a device whose limit is 8192 yields a drawable width of
  // 8192, with the height unchanged.
  const uint32_t side = gpu::gpu().limits.maxTextureDimension2D;
  return {std::min(s.width, side), std::min(s.height, side)};
}
}  // namespace

// The order matters: window, then GPU surface, then the surface target at the drawable size, then
// a canvas sized from the target (at least 1 x 1), and finally everything moved into one Running
// record.
void App::resumed(platform::EventLoop& loop) {
  // Start-up runs once; a later resume returns here because the record already exists.
  if (running) return;
  platform::Window window;
  if (auto error = platform::create_window(window, "Kivran - Olvaten", window_width, window_height))
    fatal("Couldn't open a window: " + *error);
  platform::centre_on_monitor(window);

  platform::NativeHandles handles = platform::native_handles(window);
  std::optional<gpu::Surface> surface;
  // Without native handles no surface is created, so the check below ends in fatal_no_gpu.
  if (handles.kind != platform::NativeHandles::Kind::None) {
    gpu::NativeWindow native = gpu_window(handles);
    surface = gpu::init(&native);
  }
  // An empty optional and a surface that tests false both stop the program here.
  if (!surface || !*surface) fatal_no_gpu();

  platform::Size inner = drawable_size(window);
  SurfaceTarget target = SurfaceTarget::create(std::move(*surface), inner.width, inner.height);
  // Reduced motion scales movement to 0.35, and the canvas and the interface share this one
  // factor.
  double motion = reduced_motion ? 0.35 : 1.0;
  WGPUTextureFormat format = gpu::gpu().surface_format;
  Canvas canvas = Canvas::create(format, false, motion, target.width, target.height);
  double scale = platform::scale_factor(window);
  ui::Overlay overlay = ui::Overlay::create(format);
  double start = seconds();
  canvas.fadeTarget = 1.0;
  platform::focus(window);
  ui::Interface interface = ui::Interface::create(motion);
  Player player = Player::create();

  Scrub scrub;
  // The scrub works in logical pixels: for example, 1890 physical rows at scale 2 give 945.
  scrub.viewport_height = double(inner.height) / scale;
  // last_frame starts at start-up, so the first frame's interval is measured from here.
  running.reset(new Running{
      .window = std::move(window),
      .surface_target = std::move(target),
      .player = std::move(player),
      .canvas = std::move(canvas),
      .overlay = std::move(overlay),
      .interface = std::move(interface),
      .scrub = scrub,
      .last_frame = start,
      .start_time = start,
  });
}

void App::window_event(platform::EventLoop& loop, const platform::WindowEvent& event) {
  if (!running) return;
  switch (event.kind) {
    case platform::WindowEventKind::Resized:
    // Both kinds change the drawable size, so both take the same path.
    case platform::WindowEventKind::ScaleFactorChanged: resize(); break;
    // Occlusion is only recorded here; about_to_wait reads it to skip drawing.
    case platform::WindowEventKind::Occluded: running->occluded = event.occluded; break;
    default: break;
  }
  Running& r = *running;
  // Every event, including the ones handled above, reaches the interface; a false answer ends the
  // loop as Close.
  if (!r.interface.window_event(event, r.canvas.wake, r.scrub, r.player, platform::metrics(r.window)))
    end(loop, Stop::Close);
}

// A zero side, as with a minimised window, is skipped, so the surface keeps its last size. An
// unchanged size is also skipped, because about_to_wait calls this on every drawn frame. Otherwise
// the surface, the canvas and the scrub viewport are updated in that order.
void App::resize() {
  Running& r = *running;
  platform::Size s = drawable_size(r.window);
  if (s.width == 0 || s.height == 0) return;
  if (s.width == r.surface_target.width && s.height == r.surface_target.height) return;
  r.surface_target.reconfigure(s.width, s.height);
  r.canvas.resize(s.width, s.height);
  r.scrub.viewport_height = double(s.height) / platform::scale_factor(r.window);
}

void App::steer_audio(double dt) {
  Running& r = *running;
  const Journey& j = r.canvas.journey;
  // The distance left in the current segment: with segmentBase 10, length 4 and position 12.5,
  // remaining is 1.5.
  double remaining = j.segmentBase + j.specs[j.segment].length - j.position;
  frame::Steering steering = frame::steering_at(remaining, settings::current().portal_cutoff_floor);
  r.player.cutoff = steering.cutoff;
  r.player.sync();
  bool sounding = live(r.player);
  // While the player is not live, t stays 0 and no whoosh is sent, but the scene-change check
  // still runs with sounding false.
  double t = sounding ? r.player.time() : 0.0;
  if (sounding) r.player.send(AudioCommand::whoosh(steering.whoosh_frequency, steering.whoosh_gain, t));
  if (frame::scene_change_trigger(r.last_scene_name, r.crossing_cooldown, r.canvas.scenes[j.segment].name, sounding,
                                  dt))
    r.player.send(AudioCommand::trigger(t + frame::trigger_lead));
}

void App::draw_overlay(WGPUTextureView view) {
  Running& r = *running;
  double w = r.surface_target.width, h = r.surface_target.height;
  double lw = std::round(w / platform::scale_factor(r.window));
  // s is the physical-to-logical ratio: w 3024 at scale 2 gives lw 1512 and s 2. The max keeps a
  // logical width that rounds to 0 from dividing by zero.
  double s = w / std::max(lw, 1.0);
  gpu::CommandEncoder encoder = gpu::create_encoder();
  r.overlay.begin_frame(w / s, h / s, s);
  r.interface.draw(r.overlay, r.canvas.journey);
  // Without a view the interface is still drawn and the encoder submitted, but nothing is
  // rendered.
  if (view) r.overlay.render(encoder.get(), view);
  gpu::submit(encoder);
}

void App::no_frame(platform::EventLoop& loop, double now, double dt, double wait) {
  Running& r = *running;
  // Clearing this makes the next drawn frame reset quality instead of ticking it with an interval
  // that spans idle time.
  r.rendered = false;
  // Audio is steered on skipped passes too.
  steer_audio(dt);
  if (screenshot && frame::screenshot_given_up(now, r.start_time, after)) {
    end(loop, Stop::GiveUp);
    return;
  }
  platform::wait_until(loop, seconds() + wait);
}

void App::about_to_wait(platform::EventLoop& loop) {
  // The interrupt flag is checked before anything else, even before start-up has run.
  if (QUIT.load(std::memory_order_relaxed)) {
    end(loop, Stop::Interrupt);
    return;
  }
  if (!running || loop.exit_requested) return;
  Running& r = *running;
  double now = seconds();
  // A wake before the pacing deadline only waits out the rest of it.
  if (now < r.next_deadline) {
    platform::wait_until(loop, seconds() + (r.next_deadline - now));
    return;
  }
  double interval = now - r.last_frame;
  r.last_frame = now;
  // The raw interval goes to quality tracking; only the capped dt drives animation.
  double dt = frame::capped_dt(interval);
  // The interface advances on every pass, hidden or not, and returns the cursor to show.
  platform::set_cursor(r.window, r.interface.frame(dt, r.canvas.journey.segment, r.canvas.sceneChanges, r.scrub,
                                                   r.player.muted, live(r.player)));

  if (platform::is_minimized(r.window)) {
    // The player is paused only on entering the hidden state; hidden stays true, so the visibility
    // check below resumes it when the window returns.
    if (!r.hidden) {
      r.hidden = true;
      r.player.pause();
    }
    no_frame(loop, now, dt, frame::hidden_retry);
    return;
  }
  bool visible = platform::is_visible(r.window);
  // The player is paused or resumed only when visibility changes, not on every pass.
  if (!visible != r.hidden) {
    r.hidden = !visible;
    if (!visible) {
      r.player.pause();
      no_frame(loop, now, dt, frame::hidden_retry);
      return;
    }
    r.player.resume();
  }
  // Occlusion skips drawing but leaves the sound playing.
  if (!visible || r.occluded) {
    no_frame(loop, now, dt, frame::hidden_retry);
    return;
  }
  // Called each frame so that a size change without an event is still picked up before acquiring.
  resize();
  // After a failed acquire, next_acquire holds off further attempts.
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
  // The fling moves the scrub before rendering, and the journey is drawn journey_lead ahead of it.
  frame::fling(r.scrub.position, r.scrub.velocity, r.scrub.dragging, dt);
  WGPUTextureView view = r.surface_target.view ? r.surface_target.view->get() : nullptr;
  r.canvas.render(dt, r.scrub.position + frame::journey_lead, view, false);
  // Steered after rendering, so the remaining distance reflects this frame's journey.
  steer_audio(dt);
  draw_overlay(view);

  bool end_after = false;
  // The screenshot is read after the overlay is drawn and before present, which drops the texture
  // it needs.
  if (screenshot && frame::screenshot_due(now, r.start_time, after)) {
    screenshot_written = r.surface_target.save_screenshot(*screenshot);
    end_after = true;
  }
  r.surface_target.present();
  gpu::poll();
  // Quality is ticked only when the previous pass also drew; after any skipped pass it is reset
  // instead.
  if (r.rendered)
    r.canvas.tick_quality(interval);
  else
    r.canvas.quality.reset();
  r.rendered = true;

  // Pacing comes from the monitor refresh and the time this pass took.
  frame::Pacing p = frame::pace(frame::refresh_interval(platform::monitor_refresh_millihertz(r.window)),
                                seconds() - now);
  if (!p.poll) r.next_deadline = seconds() + p.wait;
  // Ending after present leaves the screenshot frame on screen too.
  if (end_after)
    end(loop, Stop::Screenshot);
  else if (p.poll)
    platform::poll_next(loop);
  else
    platform::wait_until(loop, seconds() + p.wait);
}

void App::end(platform::EventLoop& loop, Stop why) {
  // A later call cannot replace the first reason, but every call still asks the loop to exit.
  if (stop == Stop::None) stop = why;
  platform::exit_loop(loop);
}

// Returns 0 when no screenshot was asked for or one was written. A Screenshot stop prints nothing
// here, because save_screenshot has already reported its failure.
int App::finish() const {
  if (!screenshot || screenshot_written) return 0;
  switch (stop) {
    case Stop::Interrupt: std::fputs("Stopped before the screenshot: no screenshot.\n", stderr); break;
    case Stop::Close: std::fputs("Closed before the screenshot: no screenshot.\n", stderr); break;
    case Stop::GiveUp: std::fputs("The window never came on screen: no screenshot.\n", stderr); break;
    case Stop::Screenshot:
    case Stop::None: break;
  }
  return 1;
}

namespace {
// The context is the App given to run_app, which must outlive the loop.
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
