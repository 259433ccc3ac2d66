// Process entry and console interrupt.
#include "entry.h"

#include <cmath>
#include <exception>

#include "app.h"
#include "capture/capture.h"
#include "capture/options.h"
#include "platform/event_loop.h"
#include "platform/platform.h"
#include "util/fatal.h"
#include "util/number.h"

// Written with a relaxed store from the interrupt handler; the flag carries no other data, so no
// ordering is needed.
std::atomic<bool> QUIT{false};

// args[0] is the program name, so the mode is the first real argument; any other word, or no
// argument, selects the window.
Command command_of(const std::vector<std::string>& args) {
  if (args.size() >= 2) {
    if (args[1] == "render") return Command::Render;
    if (args[1] == "bench") return Command::Bench;
  }
  return Command::Window;
}

namespace {
// The argument after the first occurrence of `flag` among arguments 1 .. n-2.
const std::string* value_after(const std::vector<std::string>& args, const char* flag) {
  // The loop stops one short of the end, so a flag given last, with no value after it, counts as
  // absent.
  for (size_t i = 1; i + 1 < args.size(); i++)
    if (args[i] == flag) return &args[i + 1];
  return nullptr;
}

// The wake is sent after the store, so a loop woken by it already sees QUIT set. context must be
// the WakeProxy registered with install_console_interrupt.
void on_console_interrupt(void* context) {
  QUIT.store(true, std::memory_order_relaxed);
  static_cast<platform::WakeProxy*>(context)->send();
}
}  // namespace

WindowOptions parse_window_options(const std::vector<std::string>& args, std::optional<bool> (*animations_on)()) {
  WindowOptions o;
  if (auto* shot = value_after(args, "--screenshot")) {
    o.screenshot = *shot;
    // A faulty path becomes the error first; the --after check below sets its own line only while
    // no error is set, so the --screenshot problem wins.
    o.error = capture::path_fault({"--screenshot", *shot});
  }
  if (auto* after = value_after(args, "--after")) {
    // A value that doesn't parse becomes 0.0 and is not refused (for example "abc" means at once);
    // only an infinite or NaN result is an error.
    o.after = parse_f64(*after).value_or(0.0);
    if (!o.error && !std::isfinite(o.after))
      o.error = "Option '--after' must be a finite number of seconds, not " + capture::quote(*after) + ".";
  }
  bool flag = false;
  // Every argument is scanned, including values, so "--after --reduced-motion" also turns reduced
  // motion on.
  for (size_t i = 1; i < args.size(); i++)
    if (args[i] == "--reduced-motion") flag = true;
  if (flag) {
    o.reduced_motion = true;
  } else {
    bool on = true;  // preset: animations on
    // With no callback, or a callback that returns none, on stays true and motion is not reduced.
    if (animations_on)
      if (auto answer = animations_on()) on = *answer;
    o.reduced_motion = !on;
  }
  return o;
}

namespace {
// What std::terminate runs: an exception that nothing caught, on any thread, or a call of
// terminate itself, ends through the fatal report with a line instead of an abort.
[[noreturn]] void on_terminate() {
  std::string what = "the program was stopped without an exception";
  // current_exception is null when terminate was called directly, so the preset line stands.
  if (std::exception_ptr error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "an exception of unknown type";
    }
  }
  fatal("Kivran stopped on an unexpected error: " + what);
}
}  // namespace

void install_terminate_handler() { std::set_terminate(on_terminate); }

int kivran_main(const std::vector<std::string>& args) {
  switch (command_of(args)) {
    // The sub-commands get the arguments without the program name, so their own args[0] is
    // "render" or "bench".
    case Command::Render: return run_render(std::vector<std::string>(args.begin() + 1, args.end()));
    case Command::Bench: return run_bench(std::vector<std::string>(args.begin() + 1, args.end()));
    case Command::Window: break;
  }
  WindowOptions options = parse_window_options(args, platform::client_area_animation);
  if (options.error) fatal(*options.error);
  platform::EventLoop loop;
  if (auto error = create_event_loop(loop)) fatal("Couldn't start the event loop: " + *error);
  // Static, so the pointer handed to the interrupt handler stays valid for the rest of the
  // process, whenever the interrupt arrives.
  static platform::WakeProxy proxy = platform::make_wake_proxy(loop);
  // The result is ignored: without the handler the window still runs, only the console interrupt
  // doesn't end the loop.
  platform::install_console_interrupt(on_console_interrupt, &proxy);  // failure: run without it
  int code = 0;
  {
    App app = App::create(options);
    if (auto error = run_app(app, loop)) fatal("The event loop failed: " + *error);
    code = app.finish();
  }
  return code;
}
