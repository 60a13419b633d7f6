#pragma once
// The A-W diagonal of a cubical square through its subdivision into two triangles along the
// diagonal from V0 to V3 (corners as in squarecorners.h). The triangles' vertices are the point
// numbers of the corners in the registry, so a vertex's place in a simplex, and with it the front
// and back faces of the simplicial diagonal, follows the order in which the points were first
// registered. Of the simplicial diagonal only the pairs of edges are kept and mapped back to cube
// edges; the triangles' common edge V0-V3 becomes the path V0-V1-V3.

#include <algorithm>

#include "aw/awdiagonal.h"
#include "aw/squarecorners.h"
#include "aw/tensorchain.h"
#include "cells/cubecell.h"
#include "cells/pointregistry.h"
#include "cells/simplex.h"
#include "homology/cellchain.h"

namespace quarn::homology::subdivision {

// The restricted diagonal of the 2-dimensional cube Q; fails for any other dimension. Registers
// the corners V0, V1, V2, V3 in this order (those that are new).
inline tensorchain<cubecell> awdiagonal(const cubecell& Q) {
  const squarecorners s = cornersof(Q);
  int N[4];
  for (int k = 0; k < 4; ++k) N[k] = pointnumber(s.n, s.v[k].data());
  auto triangle = [&](int p, int q, int r) {
    int v[3] = {N[p], N[q], N[r]};
    std::sort(v, v + 3);
    return simplex(2, v);
  };
  cellchain<simplex> S;
  togglecell(S, triangle(0, 1, 3));
  togglecell(S, triangle(0, 2, 3));
  const tensorchain<simplex> A = quarn::homology::awdiagonal(S);

  // The cube edges of a simplicial edge, given by its two vertex numbers.
  auto cubeedges = [&](const simplex& e) {
    int p = static_cast<int>(std::find(N, N + 4, e[0]) - N);
    int q = static_cast<int>(std::find(N, N + 4, e[1]) - N);
    if (p > q) std::swap(p, q);
    cellchain<cubecell> edges;
    if (p == 0 && q == 3) {
      togglecell(edges, s.edge(0, 1));
      togglecell(edges, s.edge(1, 3));
    } else {
      togglecell(edges, s.edge(p, q));
    }
    return edges;
  };
  tensorchain<cubecell> T;
  for (int k = 0; k < A.size(); ++k) {
    const cellpair<simplex>& pair = A.element(k);
    if (pair.first.dim() != 1 || pair.second.dim() != 1) continue;
    addtensorproduct(T, cubeedges(pair.first), cubeedges(pair.second));
  }
  return T;
}

}  // namespace quarn::homology::subdivision
