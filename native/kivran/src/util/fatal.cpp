// Fatal report and invariant breaks.
#include "util/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

void fatal(std::string_view message) {
  std::string line(message);
  line += '\n';
  // The line reaches standard error before the box, so it stays even if the box cannot be shown.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  platform::show_error_box("Kivran", message);
  // _Exit ends the process at once, without atexit handlers, static destructors or stream flushes.
  std::_Exit(1);
}

void fatal_no_gpu() { fatal("This piece needs a GPU with WebGPU support."); }

void panic(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // abort raises SIGABRT instead of exiting with a code.
  std::abort();
}
