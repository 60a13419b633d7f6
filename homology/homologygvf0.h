#pragma once
// Homology algorithm 0, the old reference reduction. At every kill it builds the increments of
// phi and pi from the identities of the field instead of the shortcut of algorithms 1 and 2: a
// cell x is corrected when u is in pi(x + phi(bd x) + bd phi[x]), phiAdd sends it to ch, and
// piAdd to pi of the new phi terms. piAdd is computed twice, in two separate passes, and the run
// stops with a report if the two versions differ. Two passes over all lower cells per kill, each
// with boundaries and map applications: meant for small complexes and for checking.

#include "homology/gvfframe.h"

namespace quarn::homology {

// The report when the two versions of piAdd differ; then the run stops.
template <class cell>
void reportwrongpi(int i, const cell& c, const cell& u, const chainmap<cell>& wrong,
                   const chainmap<cell>& correct) {
  textout << "ERROR: The computed two versions of the map pi are not the same!\n";
  textout << "i = " << i << ", c_i = " << c << ", u = " << u << ".\n";
  textout << "The wrong map piAdd:\n" << wrong;
  textout << "The correct map piAdd:\n" << correct;
  throw "Wrong map pi detected.\n";
}

template <class cell>
struct update0 {
  const filteredcomplex<cell>& K;
  chainmap<cell>& pi;
  chainmap<cell>& phi;

  void born(const cell&) {}
  void died(const cell&) {}

  // phi(bd x) + bd phi[x] + phiAdd(bd x) + bd phiAdd[x]: the chain whose pi is the pi increment.
  cellchain<cell> increment(const cell& x, const chainmap<cell>& phiAdd) const {
    const cellchain<cell> bdx = cellboundary(x);
    cellchain<cell> s;
    addchain(s, phi.apply(bdx));
    addchain(s, chainboundary(phi.imageof(x)));
    addchain(s, phiAdd.apply(bdx));
    addchain(s, chainboundary(phiAdd.imageof(x)));
    return s;
  }

  void kill(int i, const cell& c, const cellchain<cell>& ch, const cellchain<cell>&,
            const cell& u) {
    chainmap<cell> phiAdd;
    chainmap<cell> piAdd;
    for (int j = 0; j < i; ++j) {
      const cell& x = K.cell(j);
      cellchain<cell> a;
      togglecell(a, x);
      addchain(a, phi.apply(cellboundary(x)));
      addchain(a, chainboundary(phi.imageof(x)));
      if (!pi.apply(a).contains(u)) continue;
      phiAdd.add(x, ch);
      piAdd.add(x, pi.apply(increment(x, phiAdd)));  // creates x's entry even for an empty image
    }
    chainmap<cell> second;
    for (int j = 0; j < i; ++j) {
      const cell& l = K.cell(j);
      cellchain<cell> r = chainboundary(phi.imageof(l));
      addchain(r, phi.apply(cellboundary(l)));
      togglecell(r, l);
      if (!pi.apply(r).contains(u)) continue;
      second.add(l, pi.apply(increment(l, phiAdd)));
    }
    if (!(piAdd == second)) reportwrongpi(i, c, u, piAdd, second);
    phi.add(phiAdd);
    pi.add(piAdd);
  }
};

// Fills H, pi, incl and phi (expected empty) with a homology gradient vector field of K.
template <class cell>
void homologygvf0(const filteredcomplex<cell>& K, hashset<cell>& H, chainmap<cell>& pi,
                  chainmap<cell>& incl, chainmap<cell>& phi) {
  update0<cell> step{K, pi, phi};
  gvfframe(K, H, pi, incl, phi, step, true);
}

}  // namespace quarn::homology
