#pragma once
// Stopping a computation from outside: its long loops call `poll()` at their progress points,
// and a caller that wants to be able to stop it installs a check on the current thread for the
// length of the computation. The check runs at most once per interval of wall time (by a steady
// clock) and stops the computation by throwing; whatever it throws unwinds the computation to the
// caller, which is the only one that catches it. Without a check installed (the programs) `poll`
// costs a thread-local load and a branch.
//
// The state is thread-local: a check installed on one thread never runs on another, so two
// computations in two threads are stopped each on its own.

#include <chrono>

namespace quarn::homology {

class stopcheck {
 public:
  using function = void (*)(void* data);
  using clock = std::chrono::steady_clock;

  // Installs `check` (called with `data`) on the current thread until this object goes, at most
  // once every `interval`; the previous check, if any, is put back then.
  stopcheck(function check, void* data,
            clock::duration interval = std::chrono::milliseconds(50)) noexcept
      : check(check), data(data), interval(interval), previous(installed) {
    installed = this;
  }
  ~stopcheck() { installed = previous; }
  stopcheck(const stopcheck&) = delete;
  stopcheck& operator=(const stopcheck&) = delete;

  // A poll point after `work` steps of a few microseconds each: reads the clock once `pollsteps`
  // steps have added up since the last reading, and runs the check when the interval has passed.
  // May throw only what the check throws.
  static void poll(int work) {
    stopcheck* s = installed;
    if (s && (s->countdown -= work) <= 0) s->slowpoll();
  }

  // Steps between two readings of the clock.
  static constexpr int pollsteps = 32;

 private:
  void slowpoll() {
    countdown = pollsteps;
    const clock::time_point now = clock::now();
    if (now - last < interval) return;
    last = now;
    check(data);
  }

  static inline thread_local stopcheck* installed = nullptr;

  function check;
  void* data;
  clock::duration interval;
  stopcheck* previous;
  int countdown = 1;  // the first poll reads the clock
  clock::time_point last = clock::now();
};

// A poll point of a long loop; see `stopcheck`. A loop whose steps take a few microseconds polls
// at every step, or every k-th step with work = k; one whose steps take far longer (a batch, a
// generator) passes `stopcheck::pollsteps`, so that the clock is read at every step. Constant
// time unless the check runs.
inline void poll(int work = 1) { stopcheck::poll(work); }

}  // namespace quarn::homology
