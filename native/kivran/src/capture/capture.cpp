// The capture sub-commands; they arrive with the canvas and the audio engine.
#include "capture/capture.h"

#include "capture/crossing.h"
#include "util/fatal.h"

int run_render(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[1] == "crossing") {
    run_crossing_render(args);
    return 0;
  }
  fatal("The render command isn't built yet.");
}
int run_bench(const std::vector<std::string>&) { fatal("The bench command isn't built yet."); }
