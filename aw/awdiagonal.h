#pragma once
// The Alexander-Whitney diagonal of simplicial chains over Z_2 (no signs arise):
//   AW(v0 ... vd) = sum over i = 0 .. d of (v0 ... vi) x (vi ... vd),
// the front face of dimension i times the back face of dimension d - i, in the order i = 0 .. d.
// The diagonal of a chain is the sum of its simplices' diagonals in the chain's order; pairs made
// twice cancel.

#include <vector>

#include "aw/tensorchain.h"
#include "cells/simplex.h"
#include "homology/cellchain.h"

namespace quarn::homology {

// The diagonal of one simplex: d + 1 pairs; the empty simplex gives the empty chain.
inline tensorchain<simplex> awdiagonal(const simplex& s) {
  tensorchain<simplex> T;
  const int d = s.dim();
  if (d < 0) return T;
  std::vector<int> v(d + 1);
  for (int i = 0; i <= d; ++i) v[i] = s[i];
  for (int i = 0; i <= d; ++i) togglepair(T, simplex(i, v.data()), simplex(d - i, v.data() + i));
  return T;
}

// The diagonal of a chain of simplices.
inline tensorchain<simplex> awdiagonal(const hashset<simplex>& C) {
  tensorchain<simplex> T;
  for (int k = 0; k < C.size(); ++k) addtensorchain(T, awdiagonal(C.element(k)));
  return T;
}

}  // namespace quarn::homology
