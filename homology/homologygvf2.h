#pragma once
// Homology algorithm 2, the default: the same reduction as algorithm 1, but the cells whose pi
// image contains the dying cell u are read from piInv, the transpose of pi, kept up to date
// instead of found by a scan. A kill costs the length of u's piInv chain times the length of q.

#include <type_traits>

#include "homology/gvfframe.h"
#include "homology/homologygvf1.h"
#include "homology/watchedstep.h"

namespace quarn::homology {

struct update2 {
  numbermap& pi;
  numbermap& phi;
  numbermap piInv;  // critical cell g -> the cells e whose pi image contains g

  void born(std::uint32_t c) { piInv.add(c, c); }
  void kill(int, const numberchain& ch, const numberchain& q, std::uint32_t u) {
    const numberchain L = piInv.imageof(u);  // taken before this step changes it
    for (const std::uint32_t e : L) {
      poll();
      phi.add(e, ch);
      pi.image(e).add(q);
      // Toggling e in the chain of every g of q keeps piInv the transpose of pi, whether g was
      // in pi(e) before or not.
      for (const std::uint32_t g : q) piInv.add(g, e);
      settle(pi, phi, e);
    }
  }
  void died(std::uint32_t u) { piInv.remove(u); }
};

// Fills H, pi, incl and phi (expected empty) with a homology gradient vector field of K, telling
// `watch` of every birth and kill (homology/watchedstep.h).
template <class complex, class watcher = nowatch>
void homologygvf2(const complex& K, numberchain& H, numbermap& pi, numbermap& incl, numbermap& phi,
                  const reporter& report, watcher&& watch = watcher()) {
  update2 update{pi, phi, numbermap()};
  watchedstep<decltype(update), std::remove_reference_t<watcher>> step{update, watch};
  gvfframe(K, H, pi, incl, phi, step, false, report);
}

}  // namespace quarn::homology
