// Process-wide signal handling, in one place. Every signal whose default action ends the process
// (and that still has it when the first name is registered) is taken over by one handler: it
// removes the names registered here and then ends the process with that default action, also
// when further ending signals arrive meanwhile, in any thread. The console interrupt
// (platform.h) hands its signals to the same handler after the first one. POSIX form in
// signals_posix.cpp; on Windows nothing is registered and the console handler lives in
// platform_windows.cpp.
#pragma once
#include <functional>

namespace platform {

// A name in an open folder that an ending signal removes before the process ends, while it is
// registered. A few are kept process-wide; the folder stays open while one is held.
class RemovedOnEnd {
 public:
  explicit RemovedOnEnd(int folder);  // false when none is free
  ~RemovedOnEnd();                    // released: the name is left as it is
  RemovedOnEnd(const RemovedOnEnd&) = delete;
  RemovedOnEnd& operator=(const RemovedOnEnd&) = delete;
  explicit operator bool() const { return slot_ >= 0; }

  // Runs `step`, which makes, renames or removes the file called `name` in the folder and
  // returns whether that name then holds this process's file, where no ending signal cuts it: one
  // that arrives meanwhile ends the process after the step, one that is already ending it ends
  // it before. From then on the name is removed by an ending signal exactly when `step` said so.
  // Returns what `step` returned. Only for one that holds a name.
  bool step(const char* name, const std::function<bool()>& step);

 private:
  int slot_ = -1;
};

}  // namespace platform
