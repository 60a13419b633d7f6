#pragma once
// Homology algorithm 2, the default: the same reduction as algorithm 1, but the cells whose pi
// image contains the dying cell u are read from piInv, the transpose of pi, kept up to date
// instead of found by a scan. A kill costs the length of u's piInv chain times the length of q.

#include "homology/gvfframe.h"

namespace quarn::homology {

template <class cell>
struct update2 {
  chainmap<cell>& pi;
  chainmap<cell>& phi;
  chainmap<cell> piInv;  // critical cell g -> the cells e whose pi image contains g

  void born(const cell& c) { piInv.add(c, c); }
  void kill(int, const cell&, const cellchain<cell>& ch, const cellchain<cell>& q, const cell& u) {
    const cellchain<cell> L = piInv.imageof(u);  // taken before this step changes anything
    for (int k = 0; k < L.size(); ++k) {
      const cell& e = L.element(k);
      phi.add(e, ch);
      addchain(pi.image(e), q);
      // Toggling e in the chain of every g of q keeps piInv the transpose of pi, whether g was
      // in pi(e) before or not.
      for (int m = 0; m < q.size(); ++m) piInv.add(q.element(m), e);
    }
  }
  void died(const cell& u) { piInv.remove(u); }
};

// Fills H, pi, incl and phi (expected empty) with a homology gradient vector field of K.
template <class cell>
void homologygvf2(const filteredcomplex<cell>& K, hashset<cell>& H, chainmap<cell>& pi,
                  chainmap<cell>& incl, chainmap<cell>& phi) {
  update2<cell> step{pi, phi, chainmap<cell>()};
  gvfframe(K, H, pi, incl, phi, step, false);
}

}  // namespace quarn::homology
