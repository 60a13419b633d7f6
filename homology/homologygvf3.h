#pragma once
// Homology algorithm 3: a homology gradient vector field from the Smith normal form. The complex
// becomes a chain complex with one generator per cell (coefficients in Z_2, every face with
// coefficient 1). Every boundary matrix is reduced to at most one entry per row and column while
// the changes of basis are recorded: per level, `generators` (columns: the current basis in
// cells) and `basischange` (its inverse). In the reduced basis a vector whose column and whose
// row in the next matrix are empty is a homology generator: its `generators` column is its cycle
// and its `basischange` row lists the cells whose expansion contains it; that gives incl and pi.
// psi sends a reduced vector r of level q-1 back to the vector k of level q whose boundary it is,
// and phi = generators . psi . basischange carries that homotopy back to the cells.
//
// The first cell read must have the highest dimension of the complex: it sets the top level.
//
// Naming: a generator is named by a cell of its cycle, the first one by per-level number that
// does not name another generator of its dimension. When the first cells of two cycles coincide,
// the later generator takes its next cell, and only if all of them are taken are names moved
// along an augmenting path; independent cycles always have distinct representatives (Hall), so
// the names of one dimension stay distinct and every identity of the field holds.

#include <vector>

#include "algebra/chain.h"
#include "algebra/chaincomplex.h"
#include "algebra/modint.h"
#include "algebra/sparsematrix.h"
#include "containers/hashset.h"
#include "containers/multitable.h"
#include "homology/chainmap.h"
#include "homology/filteredcomplex.h"
#include "support/stopwatch.h"
#include "support/teestream.h"

namespace quarn::homology {

namespace detail {

// Distinct names for independent cycles, as per-level numbers: each cycle (a chain of per-level
// numbers) gets a cell of its own, the first free one in its order, or one freed by moving
// earlier names along an augmenting path. Throws if no system of distinct names exists.
class cyclenames {
 public:
  explicit cyclenames(const std::vector<const chain*>& cycles)
      : cycles(cycles), names(cycles.size(), -1) {
    for (int v = 0; v < static_cast<int>(cycles.size()); ++v) {
      const chain& c = *cycles[v];
      for (int i = 0; i < c.size() && names[v] < 0; ++i)
        if (owner.find(c.num(i)) < 0) take(v, c.num(i));
      if (names[v] >= 0) continue;
      visited = hashset<int>(0);
      if (!augment(v)) throw "Cannot name the homology generators.";
    }
  }
  int name(int v) const { return names[v]; }

 private:
  bool augment(int v) {
    const chain& c = *cycles[v];
    for (int i = 0; i < c.size(); ++i) {
      const int u = c.num(i);
      if (visited.contains(u)) continue;
      visited.insert(u);
      const int k = owner.find(u);
      if (k < 0 || augment(ownerof[k])) {
        take(v, u);
        return true;
      }
    }
    return false;
  }
  void take(int v, int u) {
    int k = owner.insert(u);
    if (k == static_cast<int>(ownerof.size())) ownerof.push_back(v);
    ownerof[k] = v;
    names[v] = u;
  }

  const std::vector<const chain*>& cycles;
  std::vector<int> names;
  hashset<int> owner;        // the per-level numbers in use as names
  std::vector<int> ownerof;  // the cycle that each of them names
  hashset<int> visited;
};

}  // namespace detail

// Fills H, pi, incl and phi (expected empty) with a homology gradient vector field of K.
template <class cell>
void homologygvf3(const filteredcomplex<cell>& K, hashset<cell>& H, chainmap<cell>& pi,
                  chainmap<cell>& incl, chainmap<cell>& phi) {
  if (K.empty()) return;
  stopwatch whole;

  textout << "Constructing the chain complex of K...\n";
  stopwatch phase;
  setmodulus(2);
  const modint one(1);
  const int n = K.size();
  const int top = K.cell(n - 1).dim();
  chaincomplex complex(top, true, true);
  multitable<hashset<cell>> levelcells(0);  // per dimension, the cells in increasing filter order
  for (int i = 0; i < n; ++i) {
    const cell& c = K.cell(i);
    const int d = c.dim();
    hashset<cell>& level = levelcells[d];
    const int k = level.size();
    level.insert(c);
    const int faces = c.facecount();
    for (int j = 0; j < faces; ++j)
      complex.addboundary(d, levelcells[d - 1].find(c.face(j)), k, one);
  }
  for (int q = 0; q <= top; ++q) complex.definelevel(q, levelcells[q].size());
  textout << "The chain complex created in " << phase << ".\n";

  textout << "Computing the SNF of the boundary operator...\n";
  stopwatch reduction;
  complex.reduce(false);
  textout << "The SNF computed in " << reduction << ".\n";

  textout << "Composing a homology gradient vector field from the SNF...\n";
  stopwatch composing;
  multitable<sparsematrix> psi(0);
  for (int q = 0; q <= top; ++q) {
    const sparsematrix& D = complex.boundary(q);
    const sparsematrix& G = complex.generators(q);
    const sparsematrix& B = complex.basischange(q);
    const hashset<cell>& level = levelcells[q];
    if (q > 0) psi[q - 1].define(level.size(), levelcells[q - 1].size());
    std::vector<int> found;  // reduced basis vectors that are homology generators
    for (int k = 0; k < level.size(); ++k) {
      if (!D.column(k).empty()) {
        if (q == 0) throw "Negative psi index.";
        psi[q - 1].addentry(k, D.column(k).num(0), one);
      } else if (q < top && !complex.boundary(q + 1).row(k).empty()) {
        // vector k is a boundary
      } else {
        found.push_back(k);
      }
    }
    std::vector<const chain*> cycles;
    for (int k : found) cycles.push_back(&G.column(k));
    const detail::cyclenames names(cycles);
    for (int v = 0; v < static_cast<int>(found.size()); ++v) {
      const cell& h = level.element(names.name(v));
      H.insert(h);
      const chain& g = *cycles[v];
      for (int t = 0; t < g.size(); ++t) incl.add(h, level.element(g.num(t)));
      const chain& b = B.row(found[v]);
      for (int t = 0; t < b.size(); ++t) pi.add(level.element(b.num(t)), h);
    }
  }

  textout << "Transferring the computed gvf to the original basis...\n";
  for (int q = 1; q <= top; ++q) {
    const sparsematrix& B = complex.basischange(q - 1);
    const sparsematrix& P = psi[q - 1];
    const sparsematrix& G = complex.generators(q);
    const hashset<cell>& lower = levelcells[q - 1];
    const hashset<cell>& upper = levelcells[q];
    for (int k = 0; k < B.numcolumns(); ++k) {
      chain s;
      const chain& b = B.column(k);
      for (int t = 0; t < b.size(); ++t)
        if (b.num(t) < P.numcolumns()) s.addmultiple(P.column(b.num(t)), one);
      chain y;
      for (int t = 0; t < s.size(); ++t)
        if (s.num(t) < G.numcolumns()) y.addmultiple(G.column(s.num(t)), one);
      for (int t = 0; t < y.size(); ++t) phi.add(lower.element(k), upper.element(y.num(t)));
    }
  }
  textout << "Homology gvf composed from the SNF in " << composing << ".\n";
  textout << "Homology gvf computed in " << whole << ".\n";
}

}  // namespace quarn::homology
