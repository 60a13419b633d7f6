#pragma once
// The Morse complex of a grid matching: its cells are the critical cells, numbered 32-bit in
// order of dimension and, within one dimension, of place (so every face comes first and the last
// cell is of the highest dimension), and the boundary of a critical cell c is f(bd c), summed
// over the gradient paths (grid/gridflow.h), its cells in increasing number.
//
// It is a model of the complex interface (cells/complexinterface.h), so the reduction of reduce/
// and the homology algorithms run on it as on any numbered complex. The grid and the matching must
// outlive it. It holds 8 bytes per critical cell for its place, 16 for its printable cell, and 4
// per boundary element; while it is built, also two bits a place: whether the projection of that
// place is known to be empty, and whether the cache holds it. Most are (on a random 128^3 set at p
// = 0.9, nine lower cells in ten), and a bit instead of a cache entry keeps them known for good:
// with them in the bounded cache, the long gradient paths over the walls left between cavities were
// walked again each time they were dropped. The bits and the cache are given back once the
// boundaries are known.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "cells/complexinterface.h"
#include "grid/gridcomplex.h"
#include "grid/gridflow.h"
#include "grid/gridmatching.h"
#include "grid/placecache.h"
#include "reduce/placedchain.h"
#include "support/stopcheck.h"

namespace quarn::homology {

class gridmorse {
 public:
  using celltype = gridcell;

  // Builds the Morse complex of M. `progress`, if given, is called with (cells done, all cells)
  // every 2^16 critical cells. Throws "Not enough memory for the reduction." when an allocation
  // fails, and "Too many critical cells for the reduction." beyond 2^32 - 2 of them.
  // `cachechains` bounds the projections kept at a time (see `projection`).
  explicit gridmorse(const gridmatching& M, const gridmatching::progressfunction& progress = {},
                     std::size_t cachechains = std::size_t{1} << 20)
      : M(M), G(M.grid()), paths(M), cache(cachechains, 4 * cachechains, G.places()) {
    try {
      emptyf.assign(static_cast<std::size_t>(G.places() / 64 + 1), 0);
      build(progress);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }
  gridmorse(const gridmorse&) = delete;
  gridmorse& operator=(const gridmorse&) = delete;

  // The complex interface.
  int size() const { return static_cast<int>(cells.size()); }
  int dim(int i) const { return dims[static_cast<std::size_t>(i)]; }
  facerange boundary(int i) const {
    const std::uint32_t* base = boundaries.data();
    return {base + starts[static_cast<std::size_t>(i)],
            base + starts[static_cast<std::size_t>(i) + 1]};
  }
  const gridcell& cell(int i) const { return cells[static_cast<std::size_t>(i)]; }

  // The place of Morse cell i, and the Morse number of a critical place (-1 for other places).
  std::uint64_t place(int i) const { return cells[static_cast<std::size_t>(i)].place; }
  std::int64_t number(std::uint64_t p) const { return number(p, G.dim(p)); }
  // The same for a place p of dimension dim.
  std::int64_t number(std::uint64_t p, int dim) const {
    const auto q = static_cast<std::size_t>(dim);
    const auto first = cells.begin() + static_cast<std::ptrdiff_t>(dimstart[q]);
    const auto last = cells.begin() + static_cast<std::ptrdiff_t>(dimstart[q + 1]);
    const auto at = std::lower_bound(
        first, last, p, [](const gridcell& c, std::uint64_t r) { return c.place < r; });
    if (at == last || at->place != p) return -1;
    return at - cells.begin();
  }

  // f(x) for the place x of a member cell, as Morse numbers in no particular order: x itself for
  // a critical cell, nothing for an upper cell, f(bd b + x) for the lower cell x of (x, b). The
  // chains of the lower cells met are kept in a bounded cache, its older half dropped when full
  // between calls, so the range is valid until the next call (which may empty it). Not thread-safe
  // (scratch space).
  facerange projection(std::uint64_t x) const {
    if (cache.full()) cache.age();
    if (M.critical(x)) {
      single = static_cast<std::uint32_t>(number(x));
      return {&single, &single + 1};
    }
    if (!M.lower(x)) return {};
    compute(x);
    if (empty(x)) return {};
    return cache.of(x);
  }
  const gridmatching& matching() const { return M; }
  const gridcomplex& grid() const { return G; }
  // The gradient paths, shared with the maps that compose back to the grid (not thread-safe).
  gridflow& flow() const { return paths; }

  // The most elements the cache of projections held during the build.
  std::size_t peakchains() const { return peak; }
  // Bytes held.
  std::size_t bytes() const {
    return cells.capacity() * sizeof(gridcell) + dims.capacity() + starts.capacity() * 8 +
           boundaries.capacity() * 4 + emptyf.capacity() * 8;
  }

 private:
  void build(const gridmatching::progressfunction& progress) {
    const int d = G.dimension();
    std::uint64_t total = 0;
    for (const std::int64_t c : M.criticalperdimension()) total += static_cast<std::uint64_t>(c);
    if (total >= (std::uint64_t{1} << 32) - 1) throw "Too many critical cells for the reduction.";
    cells.reserve(static_cast<std::size_t>(total));
    dims.reserve(static_cast<std::size_t>(total));
    // One sweep per dimension keeps the places of each in increasing order.
    std::vector<std::vector<std::uint64_t>> found(static_cast<std::size_t>(d + 1));
    const std::uint64_t n = G.places();
    std::uint64_t x[maxspacedim] = {};
    for (std::uint64_t p = 0; p < n; ++p) {
      if (M.critical(p)) found[static_cast<std::size_t>(G.dim(x))].push_back(p);
      for (int k = d - 1; k >= 0; --k) {
        if (++x[k] < G.extent(k)) break;
        x[k] = 0;
      }
    }
    for (int q = 0; q <= d; ++q) {
      dimstart.push_back(cells.size());
      for (const std::uint64_t p : found[static_cast<std::size_t>(q)]) {
        cells.push_back(gridcell{&G, p});
        dims.push_back(static_cast<std::int8_t>(q));
      }
      std::vector<std::uint64_t>().swap(found[static_cast<std::size_t>(q)]);
    }
    dimstart.push_back(cells.size());
    starts.reserve(cells.size() + 1);
    starts.push_back(0);
    std::vector<std::uint32_t> numbers;
    placedchain sum;
    sum.bound(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::uint64_t c = cells[i].place;
      G.coordinates(c, x);
      G.faces(c, x, [&](std::uint64_t f) {
        for (const std::uint32_t m : projection(f)) sum.toggle(m);
      });
      numbers.assign(sum.begin(), sum.end());
      sum.clear();
      std::sort(numbers.begin(), numbers.end());
      boundaries.insert(boundaries.end(), numbers.begin(), numbers.end());
      starts.push_back(boundaries.size());
      poll();  // one boundary can take long where its flows are long
      if (progress && (i + 1) % (std::size_t{1} << 16) == 0)
        progress(static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(cells.size()));
    }
    peak = std::max(peak, cache.elements());
    // The cache and the scratch space are done with; `projection` regrows them if asked again.
    cache.release();
    std::vector<std::uint64_t>().swap(emptyf);
    std::vector<std::uint64_t>().swap(stack);
    fsum = placedchain();
    boundaries.shrink_to_fit();
  }

  // Computes f of the lower cell x and of every lower cell it needs, without recursion: a cell is
  // summed once all the lower cells among its partner's other faces are known.
  void compute(std::uint64_t x) const {
    if (emptyf.empty()) emptyf.assign(static_cast<std::size_t>(G.places() / 64 + 1), 0);
    if (known(x)) return;
    stack.clear();
    stack.push_back(x);
    std::uint64_t y[maxspacedim];
    fsum.bound(cells.size());
    while (!stack.empty()) {
      poll();  // a stop leaves the cache as it was: only finished cells are kept
      const std::uint64_t a = stack.back();
      if (known(a)) {
        stack.pop_back();
        continue;
      }
      const std::uint64_t b = M.partner(a);
      G.coordinates(b, y);
      bool ready = true;
      G.faces(b, y, [&](std::uint64_t f) {
        if (f != a && M.lower(f) && !known(f)) {
          stack.push_back(f);
          ready = false;
        }
      });
      if (!ready) continue;
      stack.pop_back();
      const int q = G.dim(y) - 1;  // that of the faces
      G.faces(b, y, [&](std::uint64_t f) {
        if (f == a) return;
        if (M.critical(f))
          fsum.toggle(static_cast<std::uint32_t>(number(f, q)));
        else if (M.lower(f) && !empty(f))  // kept by the pass above, nothing dropped since
          for (const std::uint32_t m : cache.of(f)) fsum.toggle(m);
      });
      if (fsum.size() == 0)
        emptyf[a >> 6] |= std::uint64_t{1} << (a & 63);
      else
        cache.keep(a, fsum.data(), fsum.data() + fsum.size());
      fsum.clear();
    }
  }

  // Whether the projection of the lower cell p is known to be empty; known at all.
  bool empty(std::uint64_t p) const { return (emptyf[p >> 6] >> (p & 63)) & 1; }
  bool known(std::uint64_t p) const { return empty(p) || cache.has(p); }

  const gridmatching& M;
  const gridcomplex& G;
  mutable gridflow paths;
  mutable std::vector<std::uint64_t> emptyf;  // a bit a place: f known to be empty
  mutable placecache cache;                   // f of the lower cells met
  mutable std::vector<std::uint64_t> stack;
  mutable placedchain fsum;
  mutable std::uint32_t single = 0;
  std::size_t peak = 0;
  std::vector<gridcell> cells;  // Morse number -> the critical cell
  std::vector<std::int8_t> dims;
  std::vector<std::size_t> dimstart;  // the first Morse number of each dimension, and the end
  std::vector<std::uint64_t> starts;  // dM of Morse cell i: boundaries[starts[i] ..)
  std::vector<std::uint32_t> boundaries;
};

}  // namespace quarn::homology
