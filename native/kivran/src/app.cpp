// The application record. The interactive window is not built yet: the first resume ends the loop.
#include "app.h"

App App::create(const WindowOptions& options) {
  App app;
  app.screenshot = options.screenshot;
  app.after = options.after;
  app.reduced_motion = options.reduced_motion;
  return app;
}

namespace {
void resumed(void* context, platform::EventLoop& loop) { platform::exit_loop(loop); }
void window_event(void*, platform::EventLoop&, const platform::WindowEvent&) {}
void about_to_wait(void*, platform::EventLoop&) {}
}  // namespace

std::optional<std::string> run_app(App& app, platform::EventLoop& loop) {
  platform::LoopHandler handler{&app, resumed, window_event, about_to_wait};
  return platform::run_event_loop(loop, handler);
}

int app_exit_code(const App& app) { return app.exit_code; }
