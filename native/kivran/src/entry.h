// Process entry: the command line, the sub-command dispatch and the console interrupt.
#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <vector>

// Set by the console-interrupt thread; the frame driver ends the loop when it sees it.
extern std::atomic<bool> QUIT;

enum class Command { Window, Render, Bench };

struct WindowOptions {
  std::optional<std::string> screenshot;
  double after = 5.0;
  bool reduced_motion = false;
  // A screenshot that could never come (an empty --screenshot, a non-finite --after), as the
  // line that refuses it.
  std::optional<std::string> error;
};

// Which mode argument 1 selects (byte-exact "render" or "bench", else the window).
Command command_of(const std::vector<std::string>& args);
// The three window-mode options; other arguments are ignored. `animations_on` is asked only without --reduced-motion;
// it returns none when the system can't say (motion is then not reduced).
WindowOptions parse_window_options(const std::vector<std::string>& args, std::optional<bool> (*animations_on)());
// Makes every uncaught exception, on any thread, end through the fatal report with a line.
void install_terminate_handler();
// Runs the process: what main does, with the arguments collected.
int kivran_main(const std::vector<std::string>& args);
