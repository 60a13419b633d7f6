#pragma once
// The last step of the A-W programs. For every 2-dimensional generator h: take the cycle z that
// represents it, its A-W diagonal, keep the part made of products of two 1-dimensional cells, and
// express that part through the 1-dimensional generators by applying pi to both factors. Over
// Z_2 this is the cup product structure in degree (1, 1): how the cavity of h decomposes into
// products of cycles. Optionally the diagonal is printed cell by cell, and the restricted
// diagonal is checked to be a cycle of the tensor product under bd x bd.

#include "aw/tensorchain.h"
#include "containers/hashset.h"
#include "homology/cellchain.h"
#include "homology/chainmap.h"
#include "homology/jsonresults.h"
#include "support/teestream.h"

namespace quarn::homology {

// The diagonal of one cell, as each A-W program selects it.
template <class cell>
using awdiagonalof = tensorchain<cell> (*)(const cell&);

// The diagonal of a chain: the sum of its cells' diagonals, in the chain's order.
template <class cell>
tensorchain<cell> awdiagonalofchain(const hashset<cell>& C, awdiagonalof<cell> diagonal) {
  tensorchain<cell> T;
  for (int k = 0; k < C.size(); ++k) addtensorchain(T, diagonal(C.element(k)));
  return T;
}

// (bd x bd) T: the sum of bd a x bd b over the pairs (a, b) of T in order.
template <class cell>
tensorchain<cell> tensorboundary(const tensorchain<cell>& T) {
  tensorchain<cell> B;
  for (int k = 0; k < T.size(); ++k)
    addtensorproduct(B, cellboundary(T.element(k).first), cellboundary(T.element(k).second));
  return B;
}

// (f x f) T; a pair with a factor outside f's domain contributes nothing.
template <class cell>
tensorchain<cell> tensorimage(const chainmap<cell>& f, const tensorchain<cell>& T) {
  tensorchain<cell> P;
  for (int k = 0; k < T.size(); ++k) {
    const cellpair<cell>& p = T.element(k);
    cellchain<cell> a = f.imageof(p.first);
    cellchain<cell> b = f.imageof(p.second);
    addtensorproduct(P, a, b);
  }
  return P;
}

// The pairs of D whose two cells are 1-dimensional, in D's order.
template <class cell>
tensorchain<cell> restrictedto1(const tensorchain<cell>& D) {
  tensorchain<cell> R;
  for (int k = 0; k < D.size(); ++k) {
    const cellpair<cell>& p = D.element(k);
    if (p.first.dim() == 1 && p.second.dim() == 1) togglepair(R, p);
  }
  return R;
}

template <class cell>
void awdecomposition(const hashset<cell>& generators, const chainmap<cell>& pi,
                     const chainmap<cell>& incl, bool display, bool verify,
                     awdiagonalof<cell> diagonal) {
  for (int g = 0; g < generators.size(); ++g) {
    const cell& h = generators.element(g);
    if (h.dim() != 2) continue;
    const cellchain<cell> z = incl.imageof(h);
    const tensorchain<cell> D = awdiagonalofchain(z, diagonal);
    if (display) {
      textout << "A-W diagonal of the cycle corresponding to " << h << ":\n";
      for (int k = 0; k < z.size(); ++k)
        textout << z.element(k) << " -> "
                << awdiagonalofchain(cellchain<cell>(z.element(k)), diagonal) << "\n";
    }
    const tensorchain<cell> R = restrictedto1(D);
    tensorchain<cell> B;
    if (verify) B = tensorboundary(R);
    if (display) {
      textout << "restricted to 1-dim:\n" << R << "\n";
      if (verify) textout << "its boundary: " << B << "\n";
    }
    if (verify) {
      if (B.empty())
        textout << "Verified: bd AW " << h << " = 0.\n";
      else
        textout << "Failed to verify that bd AW " << h << " = 0.\n";
      if (resultsrecorder) resultsrecorder->addcheck("bd AW " + printedtext(h) + " = 0", B.empty());
    }
    const tensorchain<cell> decomposition = tensorimage(pi, R);
    textout << "A-W decomp of " << h << ": " << decomposition << "\n";
    recorddecomposition(h, decomposition);
  }
}

}  // namespace quarn::homology
