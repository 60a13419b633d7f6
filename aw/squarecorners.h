#pragma once
// The four corners of a 2-dimensional cube, shared by both cubical diagonals. With j0 < j1 the two
// directions in which the left corner L and the right corner R differ, and a = L, b = R in those
// directions: V0 = (a0, a1), V1 = (a0, b1), V2 = (b0, a1), V3 = (b0, b1); in every other
// direction all four agree with L.

#include <array>
#include <vector>

#include "cells/cubecell.h"

namespace quarn::homology {

struct squarecorners {
  int n = 0;                          // space dimension
  std::array<std::vector<int>, 4> v;  // V0 .. V3
  // The cube edge from Vp to Vq: the cell with left corner Vp and right corner Vq.
  cubecell edge(int p, int q) const { return cubecell(n, v[p].data(), v[q].data()); }
};

// The corners of Q; fails with "A-W diagonal implemented for 2-dim cubes only." unless Q is
// 2-dimensional. Registers no point.
inline squarecorners cornersof(const cubecell& Q) {
  if (Q.dim() != 2) throw "A-W diagonal implemented for 2-dim cubes only.";
  squarecorners s;
  s.n = Q.spacedim();
  const int* L = Q.leftcorner();
  const int* R = Q.rightcorner();
  std::vector<int> left(L, L + s.n), right(R, R + s.n);
  int j[2], found = 0;
  for (int i = 0; i < s.n && found < 2; ++i)
    if (left[i] != right[i]) j[found++] = i;
  s.v = {left, left, left, right};
  s.v[1][j[1]] = right[j[1]];
  s.v[2][j[0]] = right[j[0]];
  return s;
}

}  // namespace quarn::homology
