// POSIX form of the process-wide signal handling: the takeover of the ending signals, the names
// they remove, the steps they may not cut, and the console interrupt.
#ifndef _WIN32
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/signals.h"

// Where the program defines it (its tests do), called in the handler of every ending signal taken,
// `removing` for the one that removes the names, before it removes them.
extern "C" [[gnu::weak]] void kivran_ending_signal_taken(int sig, bool removing);

namespace platform {
namespace {

// A slot is free, taken by a holder, busy while its holder's step runs (every signal held back in
// that thread), or names a file to remove.
//
// The first ending signal's handler says the process is ending, so that no step begins after it
// looked, waits out a step under way, removes the names and ends the process with its signal's
// default action. A thread that takes another ending signal meanwhile, or begins a step, waits
// until the names are gone and ends the process too.
enum : int { kFree, kTaken, kBusy, kNamed };
struct Slot {
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
std::array<Slot, 16> slots;
std::atomic<int> ending{0};        // the first ending signal taken, once one is
std::atomic<bool> removed{false};  // the names of that ending are removed

void pause_briefly() {
  const timespec tenth_ms{0, 100000};
  ::nanosleep(&tenth_ms, nullptr);
}

sigset_t all_signals() {
  sigset_t all;
  sigfillset(&all);
  return all;
}

// Ends the process as `sig` ends it by default (every signal is held back in this thread).
[[noreturn]] void end_as(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  ::raise(sig);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);  // the signal is taken here, by its default action
  ::_exit(128 + sig);
}

// Waits until the first handler has removed the names, then ends the process.
[[noreturn]] void wait_for_the_end() {
  while (!removed.load()) pause_briefly();
  end_as(ending.load());
}

// The one handler of every signal taken over here.
void remove_names_and_end(int sig) {
  int first = 0;
  const bool removing = ending.compare_exchange_strong(first, sig);
  if (kivran_ending_signal_taken) kivran_ending_signal_taken(sig, removing);
  if (!removing) wait_for_the_end();
  for (Slot& slot : slots) {
    int state = kBusy;
    while ((state = slot.state.load()) == kBusy) pause_briefly();
    if (state == kNamed) ::unlinkat(slot.folder, slot.name, 0);
  }
  removed.store(true);
  end_as(sig);
}

// Gives `sig` to the handler above.
bool hand_over(int sig) {
  struct sigaction action {};
  action.sa_handler = remove_names_and_end;
  action.sa_mask = all_signals();
  return ::sigaction(sig, &action, nullptr) == 0;
}

bool ends_process(int sig) {
  for (int other : {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGCONT, SIGURG, SIGWINCH})
    if (sig == other) return false;
  return true;
}

// Takes over every signal whose default action ends the process and that still has it.
void take_over_ending_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig = 1; sig <= SIGRTMAX; sig++) {
      struct sigaction old {};
      if (ends_process(sig) && ::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
          old.sa_handler == SIG_DFL)
        hand_over(sig);
    }
  });
}

std::atomic<bool> interrupt_installed{false};

}  // namespace

RemovedOnEnd::RemovedOnEnd(int folder) {
  take_over_ending_signals();
  for (Slot& s : slots) {
    int free = kFree;
    if (!s.state.compare_exchange_strong(free, kTaken)) continue;
    s.folder = folder;
    slot_ = int(&s - slots.data());
    return;
  }
}

RemovedOnEnd::~RemovedOnEnd() {
  if (slot_ >= 0) slots[size_t(slot_)].state.store(kFree);
}

bool RemovedOnEnd::step(const char* name, const std::function<bool()>& step) {
  Slot& slot = slots[size_t(slot_)];
  const sigset_t all = all_signals();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &all, &previous);
  const int before = slot.state.exchange(kBusy);
  if (ending.load()) {  // a signal is ending the process: begin nothing more
    slot.state.store(before);
    wait_for_the_end();
  }
  std::strncpy(slot.name, name, sizeof slot.name - 1);
  const bool named = step();
  slot.state.store(named ? kNamed : kTaken);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return named;
}

// SIGINT and SIGTERM are held back in the calling thread (and the threads it starts from then on)
// and waited for in a thread of their own. The first calls `on_interrupt`; from then on both go to
// the ending handler in that thread, which takes the next one even while `on_interrupt` runs.
bool install_console_interrupt(InterruptHandler on_interrupt, void* context) {
  if (interrupt_installed.exchange(true)) return false;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
    interrupt_installed = false;
    return false;
  }
  try {
    std::thread([set, on_interrupt, context] {
      pthread_setname_np(pthread_self(), "ctrl-c");
      int sig = 0;
      while (sigwait(&set, &sig) != 0) {
      }
      hand_over(SIGINT);
      hand_over(SIGTERM);
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      on_interrupt(context);
      for (;;) ::pause();
    }).detach();
  } catch (...) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    interrupt_installed = false;
    return false;
  }
  return true;
}

}  // namespace platform
#endif
