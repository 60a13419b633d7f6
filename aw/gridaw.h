#pragma once
// The A-W step on a voxel image. The grid has no cell objects, while the diagonals take cubical
// cells: so the cells that the step touches (the cycles of the 2-dimensional generators with
// their faces and the faces of those, and the 1-dimensional generators with their vertices) are
// made into a small numbered complex of cubical cells, and pi and incl are read from the grid's
// field on request, translated between places and its numbers. Its size follows the cycles, not
// the image.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "aw/awdecomposition.h"
#include "cells/cubecell.h"
#include "containers/compactchain.h"
#include "homology/filteredcomplex.h"
#include "homology/gridrun.h"
#include "homology/numberedcomplex.h"

namespace quarn::homology {

class gridawcomplex {
 public:
  // The complex of the cells that the A-W step reads from the result `r`, which must outlive it.
  explicit gridawcomplex(gridresult& r) : result(r), R(*r.reduced) {
    const gridcomplex& G = R.grid;
    std::vector<std::uint64_t> places, image;
    std::uint64_t x[maxspacedim];
    const auto withfaces = [&](std::uint64_t p, int depth) {
      places.push_back(p);
      std::vector<std::uint64_t> level{p}, next;
      for (int k = 0; k < depth; ++k) {
        next.clear();
        for (const std::uint64_t c : level) {
          G.coordinates(c, x);
          G.faces(c, x, [&](std::uint64_t f) { next.push_back(f); });
        }
        places.insert(places.end(), next.begin(), next.end());
        level.swap(next);
      }
    };
    for (const std::uint64_t g : r.generators) {
      poll();  // a stop may come between two generators
      const int q = G.dim(g);
      if (q == 1) withfaces(g, 1);
      if (q != 2) continue;
      twos.push_back(g);
      R.incl(g, image);
      for (const std::uint64_t c : image) withfaces(c, 2);
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    // Every cell listed, by non-increasing dimension: an order the closure always accepts.
    std::stable_sort(places.begin(), places.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return G.dim(a) > G.dim(b); });
    for (const std::uint64_t p : places) cells.add(cellat(p));
    cells.addboundaries();
    N.emplace(cells);
    placeof.resize(static_cast<std::size_t>(N->size()));
    for (const std::uint64_t p : places) {
      const auto n = static_cast<std::uint32_t>(N->complex().number(cellat(p)));
      placeof[n] = p;
      numberof.emplace(p, n);
    }
  }
  gridawcomplex(const gridawcomplex&) = delete;
  gridawcomplex& operator=(const gridawcomplex&) = delete;

  // The numbered complex of the cells touched.
  const numberedcomplex<cubecell>& complex() const { return *N; }
  // The 2-dimensional generators in the order of the algorithm, as numbers.
  numberchain generators() const {
    numberchain H;
    for (const std::uint64_t g : twos) H.toggle(numberof.at(g));
    return H;
  }

  // The maps as the A-W step reads them (see numberedmaps in aw/awdecomposition.h).
  static constexpr bool denseproducts = true;  // pi of an edge is long, as on any reduced field
  static constexpr bool cyclesums = false;     // no sums over flows: every cycle is formed
  const numberchain& incl(std::uint32_t h) {
    R.incl(placeof[h], image);
    cycle.clear();
    for (const std::uint64_t p : image) cycle.toggle(numberof.at(p));
    return cycle;
  }
  const std::vector<std::uint32_t>& pi(std::uint32_t x) {
    const auto found = pis.find(x);
    if (found != pis.end()) return found->second;
    R.pi(placeof[x], image);
    std::vector<std::uint32_t>& kept = pis[x];
    for (const std::uint64_t g : image) kept.push_back(numberof.at(g));
    return kept;
  }

 private:
  // The cubical cell of place p, in the input's coordinates, as the result prints it.
  cubecell cellat(std::uint64_t p) const {
    std::int64_t x[maxspacedim], y[maxspacedim];
    result.intervals(p, x, y);
    int a[maxspacedim], b[maxspacedim];
    const int d = R.grid.dimension();
    for (int k = 0; k < d; ++k) {
      a[k] = static_cast<int>(x[k]);
      b[k] = static_cast<int>(y[k]);
    }
    return cubecell(d, a, b);
  }

  const gridresult& result;
  gridreduction& R;
  std::vector<std::uint64_t> twos;
  filteredcomplex<cubecell> cells;
  std::optional<numberedcomplex<cubecell>> N;
  std::vector<std::uint64_t> placeof;
  std::unordered_map<std::uint64_t, std::uint32_t> numberof;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> pis;  // references stay valid
  std::vector<std::uint64_t> image;
  numberchain cycle;
};

// The A-W step on an image's result: `each` receives the result of every 2-dimensional
// generator, in the generators' order, with the cells of the returned complex.
template <class sink>
void gridawdecomposition(gridawcomplex& A, bool display, bool verify,
                         awdiagonalof<cubecell> diagonal, sink&& each) {
  awdecompositionwith(A.complex(), A.generators(), A, display, verify, diagonal, each);
}

}  // namespace quarn::homology
