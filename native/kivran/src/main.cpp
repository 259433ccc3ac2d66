// Kivran: an audio-visual journey through eleven particle scenes.
#include <string>
#include <vector>

#include "entry.h"
#include "platform/platform.h"
#include "util/resource.h"

int main(int argc, char** argv) {
  platform::note_inherited_descriptors();  // before anything of the program's own is opened
  install_terminate_handler();
#ifdef KIVRAN_INSTALLED
  mark_installed();
#endif
  std::vector<std::string> args(argv, argv + argc);
  return kivran_main(args);
}
