#pragma once
// The A-W step on a voxel image. The grid has no cell objects, while the diagonals take cubical
// cells: so the cells that the step touches (the cycles of the 2-dimensional generators with
// their faces and the faces of those, and the 1-dimensional generators with their vertices) are
// made into a small numbered complex of cubical cells, and pi and incl are read from the grid's
// field on request, translated between places and its numbers. Its size follows the cycles, not
// the image.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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
#include "support/stopcheck.h"
#include "support/threadpool.h"

namespace quarn::homology {

class gridawcomplex {
 public:
  // The complex of the cells that the A-W step reads from the result `r`, which must outlive it,
  // with the projections of the edges of its squares; with `pool` the cycles and the projections
  // are computed on its threads.
  explicit gridawcomplex(gridresult& r, threadpool* pool = nullptr) : result(r), R(*r.reduced) {
    threadpool single(1);
    threadpool& threads = pool ? *pool : single;
    const gridcomplex& G = R.grid;
    for (const std::uint64_t g : r.generators)
      if (G.dim(g) == 2) twos.push_back(g);
    // The cells the step reads: the closures of the 1-generators and of the cycles of the
    // 2-generators, a bit a place (set from every thread), so that they come out sorted and
    // unique by one scan instead of sorts that could not be stopped. An eighth of a byte a place
    // of the box, for as long as the cycles are formed.
    std::vector<std::uint64_t> touched((G.places() + 63) / 64, 0);
    const auto mark = [&touched](std::uint64_t p) {
      __atomic_fetch_or(&touched[p >> 6], std::uint64_t(1) << (p & 63), __ATOMIC_RELAXED);
    };
    for (const std::uint64_t g : r.generators)
      if (G.dim(g) == 1) markclosure(G, g, mark);
    perthread<reader> readers(threads, [this] { return reader(*this); });
    inparallel(threads, readers, twos.size(), [&](reader& own, std::size_t k) {
      poll();  // a cycle may take long; the caller's blocks see a stop
      R.incl(twos[k], own.image, own.s);
      for (const std::uint64_t c : own.image) {
        poll();
        markclosure(G, c, mark);
      }
    });
    // Every cell listed, by non-increasing dimension: an order the closure always accepts.
    // (Bucketed by dimension, stable, from the places in order.)
    std::vector<std::uint64_t> places;
    {
      std::vector<std::vector<std::uint64_t>> bydim(static_cast<std::size_t>(G.dimension()) + 1);
      for (std::size_t w = 0; w < touched.size(); ++w) {
        poll();
        for (std::uint64_t bits = touched[w]; bits; bits &= bits - 1) {
          const std::uint64_t p = (w << 6) + static_cast<std::uint64_t>(__builtin_ctzll(bits));
          bydim[static_cast<std::size_t>(G.dim(p))].push_back(p);
        }
      }
      std::vector<std::uint64_t>().swap(touched);
      for (std::size_t q = bydim.size(); q-- > 0;) {
        poll();
        places.insert(places.end(), bydim[q].begin(), bydim[q].end());
        std::vector<std::uint64_t>().swap(bydim[q]);
      }
    }
    for (const std::uint64_t p : places) {
      poll();
      cells.add(cellat(p));
    }
    cells.addboundaries();
    N.emplace(cells);
    placeof.resize(static_cast<std::size_t>(N->size()));
    for (const std::uint64_t p : places) {
      poll();
      const auto n = static_cast<std::uint32_t>(N->complex().number(cellat(p)));
      placeof[n] = p;
      numberof.emplace(p, n);
    }
    slots.of.assign(static_cast<std::size_t>(N->size()), -1);
    for (const std::uint64_t g : r.generators) {
      const auto found = numberof.find(g);
      if (found != numberof.end())
        slots.of[found->second] = static_cast<std::int32_t>(slots.count++);
    }
    // The step projects the edges of the squares of the cycles, each many times: once each here.
    std::vector<std::uint32_t> edges;
    for (int c = 0; c < N->size(); ++c)
      if (N->dim(c) == 2)
        for (const std::uint32_t f : N->boundary(c)) edges.push_back(f);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    edgeof.assign(static_cast<std::size_t>(N->size()), -1);
    for (std::size_t k = 0; k < edges.size(); ++k) edgeof[edges[k]] = static_cast<std::int32_t>(k);
    pis.resize((edges.size() + piblock - 1) / piblock);
    const long long blocks = static_cast<long long>(pis.size());
    threads.parallelfor(0, blocks, 1, [&](long long b, long long e) {
      const auto mine = readers.claim();
      std::vector<std::uint32_t> image;
      for (long long k = b; k < e; ++k) {
        projections& P = pis[static_cast<std::size_t>(k)];
        const std::size_t first = static_cast<std::size_t>(k) * piblock;
        const std::size_t last = std::min(edges.size(), first + piblock);
        P.start.reserve(last - first + 1);
        P.start.push_back(0);
        for (std::size_t i = first; i < last; ++i) {
          poll();
          (*mine).project(edges[i], image);
          P.values.insert(P.values.end(), image.begin(), image.end());
          P.start.push_back(P.values.size());
        }
        P.values.shrink_to_fit();
      }
    });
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

  // The maps as the A-W step reads them (see numberedmaps in aw/awdecomposition.h), for one
  // thread: its own gradient paths and chains, the projections made once shared.
  class reader {
   public:
    static constexpr bool denseproducts = true;  // pi of an edge is long, as on any reduced field
    static constexpr bool cyclesums = false;     // no sums over flows: every cycle is formed
    explicit reader(const gridawcomplex& A)
        : A(&A), paths(std::make_unique<gridflow>(A.R.matching)), s(*paths) {}

    const numberchain& incl(std::uint32_t h) {
      A->R.incl(A->placeof[h], image, s);
      cycle.clear();
      for (const std::uint64_t p : image) cycle.toggle(A->numberof.at(p));
      return cycle;
    }
    // The generators' slots, which pi's images name only.
    const generatorslots& slots() const { return A->slots; }
    facerange pi(std::uint32_t x) {
      const std::int32_t k = A->edgeof[x];
      if (k >= 0) {
        const projections& P = A->pis[static_cast<std::size_t>(k) / piblock];
        const std::size_t i = static_cast<std::size_t>(k) % piblock;
        return facerange{P.values.data() + P.start[i], P.values.data() + P.start[i + 1]};
      }
      auto found = extra.find(x);
      if (found == extra.end()) {
        found = extra.emplace(x, std::vector<std::uint32_t>()).first;
        project(x, found->second);
      }
      return facerange{found->second.data(), found->second.data() + found->second.size()};
    }

   private:
    friend class gridawcomplex;
    void project(std::uint32_t x, std::vector<std::uint32_t>& out) {
      A->R.pi(A->placeof[x], image, s);
      out.clear();
      for (const std::uint64_t g : image) out.push_back(A->numberof.at(g));
    }

    const gridawcomplex* A;
    std::unique_ptr<gridflow> paths;  // s points at it: it stays where it is when moved
    gridreduction::scratch s;
    std::vector<std::uint64_t> image;
    numberchain cycle;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> extra;  // references stay valid
  };

 private:
  // work(reader, k) for k in [0, n) on the threads, a reader of `readers` a thread; with one
  // thread in order.
  template <class function>
  static void inparallel(threadpool& threads, perthread<reader>& readers, std::size_t n,
                         function&& work) {
    const long long grain =
        std::max<long long>(1, static_cast<long long>(n) / (64 * threads.size()));
    threads.parallelfor(0, static_cast<long long>(n), std::min(grain, 256LL),
                        [&](long long b, long long e) {
                          const auto mine = readers.claim();
                          for (long long k = b; k < e; ++k)
                            work(*mine, static_cast<std::size_t>(k));
                        });
  }

  // Calls mark(q) for the place p and the places of all its faces (with repeats).
  template <class function>
  static void markclosure(const gridcomplex& G, std::uint64_t p, const function& mark) {
    mark(p);
    std::uint64_t x[maxspacedim];
    G.coordinates(p, x);
    G.faces(p, x, [&](std::uint64_t f) { markclosure(G, f, mark); });
  }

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
  const gridreduction& R;
  std::vector<std::uint64_t> twos;
  filteredcomplex<cubecell> cells;
  std::optional<numberedcomplex<cubecell>> N;
  std::vector<std::uint64_t> placeof;
  std::unordered_map<std::uint64_t, std::uint32_t> numberof;
  // The projections of the edges of the squares, a block of `piblock` edges together.
  static constexpr std::size_t piblock = 1024;
  struct projections {
    std::vector<std::size_t> start;  // of each edge's image in `values`, and the end
    std::vector<std::uint32_t> values;
  };
  std::vector<std::int32_t> edgeof;  // cell -> its edge index, or -1
  std::vector<projections> pis;
  generatorslots slots;
};

// The A-W step on an image's result: `each` receives the result of every 2-dimensional
// generator, in the generators' order, with the cells of the returned complex; with `pool`, the
// generators are decomposed on its threads.
template <class sink>
void gridawdecomposition(gridawcomplex& A, bool display, bool verify,
                         awdiagonalof<cubecell> diagonal, sink&& each, threadpool* pool = nullptr) {
  threadpool single(1);
  awdecompositionon(
      pool ? *pool : single, A.complex(), A.generators(), [&] { return gridawcomplex::reader(A); },
      display, verify, diagonal, each);
}

}  // namespace quarn::homology
