#pragma once
// Homology algorithm 1, the new reduction without additional optimisation: at every kill it tests
// every cell with a lower filter number for u in (a copy of) its pi image. Time quadratic in the
// number of cells.

#include "homology/gvfframe.h"

namespace quarn::homology {

template <class cell>
struct update1 {
  const filteredcomplex<cell>& K;
  chainmap<cell>& pi;
  chainmap<cell>& phi;

  void born(const cell&) {}
  void kill(int i, const cell&, const cellchain<cell>& ch, const cellchain<cell>& q,
            const cell& u) {
    for (int j = 0; j < i; ++j) {
      const cell& b = K.cell(j);
      if (pi.imageof(b).contains(u)) {
        phi.add(b, ch);
        pi.add(b, q);
      }
    }
  }
  void died(const cell&) {}
};

// Fills H, pi, incl and phi (expected empty) with a homology gradient vector field of K.
template <class cell>
void homologygvf1(const filteredcomplex<cell>& K, hashset<cell>& H, chainmap<cell>& pi,
                  chainmap<cell>& incl, chainmap<cell>& phi) {
  update1<cell> step{K, pi, phi};
  gvfframe(K, H, pi, incl, phi, step, false);
}

}  // namespace quarn::homology
