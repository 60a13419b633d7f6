#pragma once
// The tight representatives of an image's result (the grid path). The tight basis reads cells,
// so the members of the grid are made into a numbered complex of cubical cells for the purpose
// (as big as the complex of the list path: the price of --tight on an image), and pi and incl
// are read from the grid's field through it. The generators are the grid's, so the classes of
// the tight cycles name the generators that the grid run printed.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cells/cubecell.h"
#include "cells/limits.h"
#include "containers/compactchain.h"
#include "grid/gridcomplex.h"
#include "grid/gridhomology.h"
#include "homology/filteredcomplex.h"
#include "homology/gridrun.h"
#include "homology/numberedcomplex.h"
#include "support/stopcheck.h"
#include "tight/tightbasis.h"
#include "tight/tightresult.h"

namespace quarn::homology {

// The members of a result's grid as a numbered complex of cubical cells in the input's
// coordinates: listed by non-increasing dimension, then by place, so that the closure takes them
// as they are. `r` must outlive it.
class gridmembers {
 public:
  explicit gridmembers(const gridresult& r) : result(r) {
    const gridcomplex& G = r.grid();
    const int d = G.dimension();
    std::vector<std::vector<std::uint64_t>> bydimension(static_cast<std::size_t>(d + 1));
    std::uint64_t x[maxspacedim];
    for (std::uint64_t p = 0; p < G.places(); ++p) {
      if ((p & 0xFF) == 0) poll();
      G.coordinates(p, x);
      if (G.contains(x)) bydimension[static_cast<std::size_t>(G.dim(x))].push_back(p);
    }
    for (int q = d; q >= 0; --q)
      for (const std::uint64_t p : bydimension[static_cast<std::size_t>(q)]) {
        poll();
        cells.add(cellat(p));
      }
    cells.addboundaries();
    N.emplace(cells);
    places.resize(static_cast<std::size_t>(N->size()));
    for (int q = d; q >= 0; --q)
      for (const std::uint64_t p : bydimension[static_cast<std::size_t>(q)]) {
        poll();
        const auto n = static_cast<std::uint32_t>(N->complex().number(cellat(p)));
        places[n] = p;
        numbers.emplace(p, n);
      }
  }
  gridmembers(const gridmembers&) = delete;
  gridmembers& operator=(const gridmembers&) = delete;

  // The numbered complex of the members.
  const numberedcomplex<cubecell>& complex() const { return *N; }
  // The place of member n, and the member number of place p (which must be a member).
  std::uint64_t place(std::uint32_t n) const { return places[n]; }
  std::uint32_t number(std::uint64_t p) const { return numbers.at(p); }

 private:
  // The cubical cell of place p, as the result prints it.
  cubecell cellat(std::uint64_t p) const {
    std::int64_t x[maxspacedim], y[maxspacedim];
    result.intervals(p, x, y);
    int a[maxspacedim], b[maxspacedim];
    const int d = result.grid().dimension();
    for (int k = 0; k < d; ++k) {
      a[k] = static_cast<int>(x[k]);
      b[k] = static_cast<int>(y[k]);
    }
    return cubecell(d, a, b);
  }

  const gridresult& result;
  filteredcomplex<cubecell> cells;
  std::optional<numberedcomplex<cubecell>> N;
  std::vector<std::uint64_t> places;
  std::unordered_map<std::uint64_t, std::uint32_t> numbers;
};

// The tight basis of the result `r` (reduced, its generators computed) over its members `M`,
// with pi and incl of the grid's field.
inline tightresult gridtightbasis(gridresult& r, const gridmembers& M) {
  gridreduction& R = *r.reduced;
  numberchain H;
  for (const std::uint64_t g : r.generators) H.toggle(M.number(g));
  std::vector<std::uint64_t> places;
  const auto through = [&M, &places](std::vector<std::uint32_t>& out) {
    out.clear();
    for (const std::uint64_t p : places) out.push_back(M.number(p));
  };
  return tightbasis(
      M.complex(), H,
      [&](std::uint32_t x, std::vector<std::uint32_t>& out) {
        R.pi(M.place(x), places);
        through(out);
      },
      [&](std::uint32_t g, std::vector<std::uint32_t>& out) {
        R.incl(M.place(g), places);
        through(out);
      });
}

}  // namespace quarn::homology
