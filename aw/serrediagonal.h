#pragma once
// The A-W diagonal of a cubical square by Serre's formula: the diagonal of an interval [a,b] is
// [a] x [a,b] + [a,b] x [b], and that of a product is the product of the diagonals. Only the part
// made of two 1-dimensional factors is formed, the front edge times the back edge:
//   [a0,b0]x[a1] x [b0]x[a1,b1] + [a0]x[a1,b1] x [a0,b0]x[b1]
// (bottom edge times right edge, then left edge times top edge). It does not depend on the order
// in which points were registered.

#include "aw/squarecorners.h"
#include "aw/tensorchain.h"
#include "cells/cubecell.h"

namespace quarn::homology::serre {

// The restricted diagonal of the 2-dimensional cube Q; fails for any other dimension.
inline tensorchain<cubecell> awdiagonal(const cubecell& Q) {
  const squarecorners s = cornersof(Q);
  tensorchain<cubecell> T;
  // Each edge registers its corners as it is made, so the edges are built in this order.
  const cubecell right = s.edge(2, 3);
  const cubecell bottom = s.edge(0, 2);
  togglepair(T, bottom, right);
  const cubecell top = s.edge(1, 3);
  const cubecell left = s.edge(0, 1);
  togglepair(T, left, top);
  return T;
}

}  // namespace quarn::homology::serre
