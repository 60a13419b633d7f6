#pragma once
// Homology algorithm 1, the new reduction without additional optimisation: at every kill it tests
// every cell with a lower filter number for u in its pi image (read in place). Time quadratic in
// the number of cells.

#include <type_traits>

#include "homology/gvfframe.h"
#include "homology/watchedstep.h"

namespace quarn::homology {

// After a correction: a cell whose pi image became empty is never corrected again (no critical
// cell is in its image any more), so its phi and pi images are final and give back their spare
// room.
inline void settle(numbermap& pi, numbermap& phi, std::uint32_t e) {
  numberchain& p = pi.image(e);
  if (!p.empty()) return;
  p.shrink();
  phi.image(e).shrink();
}

struct update1 {
  numbermap& pi;
  numbermap& phi;

  void born(std::uint32_t) {}
  void kill(int i, const numberchain& ch, const numberchain& q, std::uint32_t u) {
    poll(1 + (i >> 10));  // the loop below is a scan of i cells: a step per thousand
    for (int j = 0; j < i; ++j) {
      const std::uint32_t b = static_cast<std::uint32_t>(j);
      if (pi.imageof(b).contains(u)) {
        phi.add(b, ch);
        pi.add(b, q);
        settle(pi, phi, b);
      }
    }
  }
  void died(std::uint32_t) {}
};

// Fills H, pi, incl and phi (expected empty) with a homology gradient vector field of K, telling
// `watch` of every birth and kill (homology/watchedstep.h).
template <class complex, class watcher = nowatch>
void homologygvf1(const complex& K, numberchain& H, numbermap& pi, numbermap& incl, numbermap& phi,
                  const reporter& report, watcher&& watch = watcher()) {
  update1 update{pi, phi};
  watchedstep<decltype(update), std::remove_reference_t<watcher>> step{update, watch};
  gvfframe(K, H, pi, incl, phi, step, false, report);
}

}  // namespace quarn::homology
