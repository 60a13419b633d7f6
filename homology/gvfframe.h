#pragma once
// The frame shared by homology algorithms 0, 1 and 2. It walks the complex once in increasing
// filter order. Each cell c gets the chain ch = c + phi(bd c). If bd ch is empty, c becomes a
// critical cell (it creates a homology class). Otherwise c kills the critical cell u that comes
// first in q = pi(bd ch), and the algorithm's update step corrects phi and pi of every cell whose
// pi image contains u. The algorithms differ only in that update step.
//
// The result, over Z_2, is a homology gradient vector field: the generators H and the maps pi,
// incl and phi with phi bd phi = phi, bd phi bd = bd, phi phi = 0, incl pi = id + bd phi + phi bd,
// pi incl = id_H, pi phi = 0 and phi incl = 0.
//
// Everything runs on cell numbers: the complex is any type with the members listed in
// numberedcomplex.h, and its cells are looked up only for the debugging lines.
//
// The update object provides:
//   born(c)                 c has just become critical (after incl and pi got their entries);
//   kill(i, ch, q, u)       the update step for the cell with filter number i;
//   died(u)                 u has just left the critical cells and incl.

#include <cstdint>

#include "containers/compactchain.h"
#include "homology/numbermap.h"
#include "support/reporter.h"
#include "support/stopwatch.h"

namespace quarn::homology {

// chain += the boundary of every cell of `cells`, cell by cell in element order, faces in face
// order.
template <class complex>
void addchainboundary(const complex& K, const numberchain& cells, numberchain& chain) {
  for (const std::uint32_t x : cells)
    for (const std::uint32_t f : K.boundary(static_cast<int>(x))) chain.toggle(f);
}

// The boundary of cell x as a chain.
template <class complex>
numberchain cellboundaryof(const complex& K, std::uint32_t x) {
  numberchain b;
  for (const std::uint32_t f : K.boundary(static_cast<int>(x))) b.toggle(f);
  return b;
}

// Puts x into the set unless it is there, as `hashset::insert` does.
inline void insertinto(numberchain& set, std::uint32_t x) {
  if (!set.contains(x)) set.toggle(x);
}

// Runs the frame with the given update step. With `timefirst` the timing line is written before
// the surviving critical cells go into H (the order of the reference algorithm).
template <class complex, class update>
void gvfframe(const complex& K, numberchain& H, numbermap& pi, numbermap& incl, numbermap& phi,
              update& step, bool timefirst, const reporter& report) {
  const int n = K.size();
  if (n == 0) return;
  report.messages << "Computing a homology gradient vector field...\n";
  stopwatch watch;
  numberchain critical;
  numberchain ch, bdch, q;  // reused from cell to cell
  for (int i = 0; i < n; ++i) {
    if (i % 17 == 0) report.showprogress(i, n);
    const std::uint32_t c = static_cast<std::uint32_t>(i);
    // phi's images hold only cells below i, so toggling phi(bd c) straight behind c gives the
    // order of c followed by the separately formed sum.
    ch.clear();
    ch.toggle(c);
    phi.applyto(K.boundary(i), ch);
    bdch.clear();
    addchainboundary(K, ch, bdch);
    if (bdch.empty()) {
      critical.toggle(c);
      incl.image(c) = ch;  // a new entry: the copy has ch's order
      pi.add(c, c);
      step.born(c);
      continue;
    }
    q.clear();
    pi.applyto(bdch, q);
    if (q.empty()) {
      report.debug << "Debug: c = " << K.cell(i) << ".\n";
      report.debug << "Debug: bd_c = " << written(K, cellboundaryof(K, c)) << ".\n";
      report.debug << "Debug: ch = " << written(K, ch) << ".\n";
      report.debug << "Debug: bd_ch = " << written(K, bdch) << ".\n";
      throw "Empty boundary in the homology algorithm.";
    }
    const std::uint32_t u = q[0];
    step.kill(i, ch, q, u);
    if (critical.contains(u)) critical.toggle(u);
    incl.remove(u);
    step.died(u);
  }
  auto timing = [&] { report.messages << "Homology gvf computed in " << watch << ".\n"; };
  if (timefirst) timing();
  for (const std::uint32_t x : critical) insertinto(H, x);
  if (!timefirst) timing();
}

}  // namespace quarn::homology
