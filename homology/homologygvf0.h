#pragma once
// Homology algorithm 0, the old reference reduction. At every kill it builds the increments of
// phi and pi from the identities of the field instead of the shortcut of algorithms 1 and 2: a
// cell x is corrected when u is in pi(x + phi(bd x) + bd phi[x]), phiAdd sends it to ch, and
// piAdd to pi of the new phi terms. piAdd is computed twice, in two separate passes, and the run
// stops with a report if the two versions differ. Two passes over all lower cells per kill, each
// with boundaries and map applications: meant for small complexes and for checking.
//
// Every sum is formed as a chain of its own and then added, as the formulas read: the element
// orders of the results, and with them the later choices of u, depend on it.

#include <type_traits>

#include "homology/gvfframe.h"
#include "homology/watchedstep.h"

namespace quarn::homology {

// The report when the two versions of piAdd differ; then the run stops.
template <class complex>
void reportwrongpi(const complex& K, int i, std::uint32_t c, std::uint32_t u,
                   const numbermap& wrong, const numbermap& correct, const reporter& report) {
  report.messages << "ERROR: The computed two versions of the map pi are not the same!\n";
  report.messages << "i = " << i << ", c_i = " << K.cell(static_cast<int>(c))
                  << ", u = " << K.cell(static_cast<int>(u)) << ".\n";
  report.messages << "The wrong map piAdd:\n" << written(K, wrong);
  report.messages << "The correct map piAdd:\n" << written(K, correct);
  throw "Wrong map pi detected.\n";
}

template <class complex>
struct update0 {
  const complex& K;
  numbermap& pi;
  numbermap& phi;
  const reporter& report;

  void born(std::uint32_t) {}
  void died(std::uint32_t) {}

  numberchain boundaryof(const numberchain& x) const {
    numberchain b;
    addchainboundary(K, x, b);
    return b;
  }

  // phi(bd x) + bd phi[x] + phiAdd(bd x) + bd phiAdd[x]: the chain whose pi is the pi increment.
  numberchain increment(std::uint32_t x, const numbermap& phiAdd) const {
    const auto bdx = K.boundary(static_cast<int>(x));
    numberchain s;
    s.add(phi.apply(bdx));
    s.add(boundaryof(phi.imageof(x)));
    s.add(phiAdd.apply(bdx));
    s.add(boundaryof(phiAdd.imageof(x)));
    return s;
  }

  void kill(int i, const numberchain& ch, const numberchain&, std::uint32_t u) {
    numbermap phiAdd;
    numbermap piAdd;
    for (int j = 0; j < i; ++j) {
      poll();
      const std::uint32_t x = static_cast<std::uint32_t>(j);
      numberchain a;
      a.toggle(x);
      a.add(phi.apply(K.boundary(j)));
      a.add(boundaryof(phi.imageof(x)));
      if (!pi.apply(a).contains(u)) continue;
      phiAdd.add(x, ch);
      piAdd.add(x, pi.apply(increment(x, phiAdd)));  // creates x's entry even for an empty image
    }
    numbermap second;
    for (int j = 0; j < i; ++j) {
      poll();
      const std::uint32_t l = static_cast<std::uint32_t>(j);
      numberchain r = boundaryof(phi.imageof(l));
      r.add(phi.apply(K.boundary(j)));
      r.toggle(l);
      if (!pi.apply(r).contains(u)) continue;
      second.add(l, pi.apply(increment(l, phiAdd)));
    }
    if (!(piAdd == second))
      reportwrongpi(K, i, static_cast<std::uint32_t>(i), u, piAdd, second, report);
    phi.add(phiAdd);
    pi.add(piAdd);
  }
};

// Fills H, pi, incl and phi (expected empty) with a homology gradient vector field of K, telling
// `watch` of every birth and kill (homology/watchedstep.h).
template <class complex, class watcher = nowatch>
void homologygvf0(const complex& K, numberchain& H, numbermap& pi, numbermap& incl, numbermap& phi,
                  const reporter& report, watcher&& watch = watcher()) {
  update0<complex> update{K, pi, phi, report};
  watchedstep<decltype(update), std::remove_reference_t<watcher>> step{update, watch};
  gvfframe(K, H, pi, incl, phi, step, true, report);
}

}  // namespace quarn::homology
