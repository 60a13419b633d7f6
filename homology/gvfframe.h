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
// The update object provides:
//   born(c)                 c has just become critical (after incl and pi got their entries);
//   kill(i, c, ch, q, u)    the update step for the cell c with filter number i;
//   died(u)                 u has just left the critical cells and incl.

#include "containers/hashset.h"
#include "homology/cellchain.h"
#include "homology/chainmap.h"
#include "homology/filteredcomplex.h"
#include "support/progress.h"
#include "support/stopwatch.h"
#include "support/teestream.h"

namespace quarn::homology {

// Runs the frame with the given update step. With `timefirst` the timing line is written before
// the surviving critical cells go into H (the order of the reference algorithm).
template <class cell, class update>
void gvfframe(const filteredcomplex<cell>& K, hashset<cell>& H, chainmap<cell>& pi,
              chainmap<cell>& incl, chainmap<cell>& phi, update& step, bool timefirst) {
  if (K.empty()) return;
  textout << "Computing a homology gradient vector field...\n";
  stopwatch watch;
  hashset<cell> critical(0);
  const int n = K.size();
  for (int i = 0; i < n; ++i) {
    if (i % 17 == 0) showprogress(i, n);
    const cell& c = K.cell(i);
    cellchain<cell> ch(c);
    addchain(ch, phi.apply(cellboundary(c)));
    cellchain<cell> bdch = chainboundary(ch);
    if (bdch.empty()) {
      critical.insert(c);
      incl.add(c, ch);
      pi.add(c, c);
      step.born(c);
      continue;
    }
    cellchain<cell> q = pi.apply(bdch);
    if (q.empty()) {
      textout << "Debug: c = " << c << ".\n";
      textout << "Debug: bd_c = " << cellboundary(c) << ".\n";
      textout << "Debug: ch = " << ch << ".\n";
      textout << "Debug: bd_ch = " << bdch << ".\n";
      throw "Empty boundary in the homology algorithm.";
    }
    const cell u = q.element(0);
    step.kill(i, c, ch, q, u);
    critical.erase(u);
    incl.remove(u);
    step.died(u);
  }
  auto timing = [&] { textout << "Homology gvf computed in " << watch << ".\n"; };
  if (timefirst) timing();
  for (int k = 0; k < critical.size(); ++k) H.insert(critical.element(k));
  if (!timefirst) timing();
}

}  // namespace quarn::homology
