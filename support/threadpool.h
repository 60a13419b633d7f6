#pragma once
// A fixed set of worker threads for the parallel steps of one run, started by the first loop. The
// pool belongs to the run (made from --threads, or the Python call's threads=) and is handed to the
// steps that can use it; there is no global pool. A pool of one thread has no workers: every loop
// runs on the caller, in order, exactly as the sequential code does.
//
// Workers see nothing of the caller's thread-local state (computation context, stop check, error
// buffer). A task that needs per-thread state installs it itself; the caller takes blocks as well,
// so its stop check runs at the poll points of the blocks it does, and a stop or an error ends
// the loop: the blocks not yet started are skipped.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/errortext.h"

namespace quarn::homology {

class threadpool {
 public:
  // The most threads a pool has; more would only add switching.
  static constexpr int maxthreads = 1024;

  // A pool of `threads` threads, the caller's included (0: `available()`). Fails for a number
  // outside 0 .. maxthreads.
  explicit threadpool(int threads = 1) {
    if (threads < 0 || threads > maxthreads)
      throw errortext("The number of threads must be from 1 to " + std::to_string(maxthreads) +
                      ", or 0 for all cores.");
    wanted = threads == 0 ? available() : threads;
  }
  ~threadpool() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      closing = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
  }
  threadpool(const threadpool&) = delete;
  threadpool& operator=(const threadpool&) = delete;

  // The number of threads, the caller's included.
  int size() const { return wanted; }

  // The cores this process may run on: its CPU affinity mask, else the hardware's count; at
  // least 1.
  static int available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      const int n = CPU_COUNT(&set);
      if (n > 0) return std::min(n, maxthreads);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, maxthreads));
  }

  // Calls f(b, e) for the blocks [b, e) of `grain` indices (the last one shorter) that cover
  // [begin, end), on the workers and the caller, and returns when all are done. If blocks throw,
  // the blocks after the first that threw are skipped where they have not started, and the
  // exception of the first block in block order that threw is thrown here: the one a loop over
  // the blocks in order would throw. A thrown text is copied into the caller's error buffer, as
  // the worker's buffer is its own. Not to be called from inside a block.
  template <class function>
  void parallelfor(long long begin, long long end, long long grain, function&& f) {
    if (end <= begin) return;
    if (grain < 1) grain = 1;
    const long long blocks = (end - begin + grain - 1) / grain;
    if (blocks > 1) start();
    if (workers.empty() || blocks == 1) {
      for (long long b = begin; b < end; b += grain) f(b, std::min(end, b + grain));
      return;
    }
    loop state;
    state.blocks = blocks;
    state.failedat = blocks;
    state.failures.reserve(workers.size() + 1);  // one at most per thread: none allocates later
    state.run = [&](long long k) {
      const long long b = begin + k * grain;
      f(b, std::min(end, b + grain));
    };
    {
      const std::lock_guard<std::mutex> lock(mutex);
      current = &state;
      ++generation;
    }
    wake.notify_all();
    take(state);
    {
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [&] { return state.busy == 0 && joined == workers.size(); });
      current = nullptr;
      joined = 0;
    }
    if (state.failedat < blocks) {
      const failure* first = &state.failures.front();
      for (const failure& x : state.failures)
        if (x.block < first->block) first = &x;
      if (first->text) throw errortext(first->copy);
      std::rethrow_exception(first->error);
    }
  }

 private:
  struct failure {
    long long block = 0;
    bool text = false;
    std::string copy;  // a thrown text, copied on the thread that threw it
    std::exception_ptr error;
  };
  struct loop {
    std::function<void(long long)> run;
    long long blocks = 0;
    std::atomic<long long> next{0};
    std::atomic<long long> failedat{0};
    std::mutex failmutex;
    std::vector<failure> failures;
    int busy = 0;  // threads inside `take`, under the pool's mutex
  };

  // Starts the workers, at the first loop that can use them, so that a run that has nothing to
  // share (a small input) never makes a thread. A thread the system refuses (no memory for its
  // stack) leaves the work to those that started: the results are the same.
  void start() {
    if (started) return;
    started = true;
    try {
      workers.reserve(static_cast<std::size_t>(wanted - 1));
      for (int i = 1; i < wanted; ++i) workers.emplace_back([this] { work(); });
    } catch (...) {
    }
  }

  // Runs blocks of `state` until none is left or the rest follows a failure.
  static void take(loop& state) {
    for (;;) {
      const long long k = state.next.fetch_add(1);
      if (k >= state.blocks || k > state.failedat.load()) return;
      failure f;
      f.block = k;
      try {
        state.run(k);
        continue;
      } catch (const char* text) {
        try {
          f.copy = text ? text : "";
          f.text = true;
        } catch (...) {  // no memory for the copy: that failure instead
          f.error = std::current_exception();
        }
      } catch (...) {
        f.error = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(state.failmutex);
      state.failures.push_back(std::move(f));
      long long seen = state.failedat.load();
      while (k < seen && !state.failedat.compare_exchange_weak(seen, k)) {
      }
    }
  }

  void work() {
    unsigned long long seen = 0;
    for (;;) {
      loop* state = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return closing || generation != seen; });
        if (closing) return;
        seen = generation;
        state = current;
        ++state->busy;
      }
      take(*state);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        --state->busy;
        ++joined;
      }
      done.notify_all();
    }
  }

  int wanted = 1;
  bool started = false;
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  loop* current = nullptr;
  unsigned long long generation = 0;
  std::size_t joined = 0;  // workers that finished the current loop
  bool closing = false;
};

}  // namespace quarn::homology
