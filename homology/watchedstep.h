#pragma once
// An update step of the frame of algorithms 0, 1 and 2 (homology/gvfframe.h) that tells a watcher
// what happens to each cell: watch.born(c) when cell c becomes critical, watch.killed(i, u) when
// the cell with filter number i kills u. The default watcher does nothing and costs nothing.

#include <cstdint>

#include "containers/compactchain.h"

namespace quarn::homology {

struct nowatch {
  void born(std::uint32_t) {}
  void killed(int, std::uint32_t) {}
};

template <class update, class watcher>
struct watchedstep {
  update& step;
  watcher& watch;

  void born(std::uint32_t c) {
    step.born(c);
    watch.born(c);
  }
  void kill(int i, const numberchain& ch, const numberchain& q, std::uint32_t u) {
    step.kill(i, ch, q, u);
    watch.killed(i, u);
  }
  void died(std::uint32_t u) { step.died(u); }
};

}  // namespace quarn::homology
