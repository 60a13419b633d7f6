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
#include "aw/gridfingerprint.h"
#include "aw/serrediagonal.h"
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
  // are computed on its threads. With `emptyunder` Serre's diagonal (for a step that neither
  // displays nor checks), a generator whose decomposition the fingerprint shows empty brings
  // no cell: the step gives it the empty result, its cell made from its place.
  explicit gridawcomplex(gridresult& r, threadpool* pool = nullptr,
                         awdiagonalof<cubecell> emptyunder = nullptr)
      : result(r), R(*r.reduced) {
    threadpool single(1);
    threadpool& threads = pool ? *pool : single;
    const gridcomplex& G = R.grid;
    for (const std::uint64_t g : r.generators)
      if (G.dim(g) == 2) twos.push_back(g);
    // The cells the step reads: the closures of the 1-generators and of the cycles of the
    // 2-generators, a bit a place (set from every thread), so that they come out sorted and
    // unique by one scan instead of sorts that could not be stopped. An eighth of a byte a place
    // of the box, kept with a rank a word (another sixteenth) to number the places.
    touched.assign((G.places() + 63) / 64, 0);
    const auto mark = [this](std::uint64_t p) {
      __atomic_fetch_or(&touched[p >> 6], std::uint64_t(1) << (p & 63), __ATOMIC_RELAXED);
    };
    // The cycles are kept (as places, numbered below) so that the step reads them instead of
    // running their flows again: a word a square beside the complex's many of each cell.
    std::vector<std::vector<std::uint64_t>> cycleplaces(twos.size());
    const bool fingerprints = emptyunder == &serre::awdiagonal && G.dimension() >= 2;
    skipped.assign(twos.size(), 0);
    if (fingerprints) {
      // Its sums are given back before the cycles are formed and the complex is made, so the
      // peaks do not add up.
      const gridfingerprint prints(R, twos);
      for (std::size_t k = 0; k < twos.size(); ++k) skipped[k] = prints.ofgenerator(k) == 0;
    }
    {
      perthread<reader> finders(threads, [this] { return reader(*this); });
      inparallel(threads, finders, twos.size(), [&](reader& own, std::size_t k) {
        poll();                  // a cycle may take long; the caller's blocks see a stop
        if (skipped[k]) return;  // named from its place: no cell of its own in the complex
        R.incl(twos[k], cycleplaces[k], own.s);
        for (const std::uint64_t c : cycleplaces[k]) {
          poll();
          markclosure(G, c, mark);
        }
      });
    }
    // The 1-generators are what the projections of the cycles' edges name: needed only where a
    // cycle is read.
    if (std::find(skipped.begin(), skipped.end(), 0) != skipped.end())
      for (const std::uint64_t g : r.generators)
        if (G.dim(g) == 1) markclosure(G, g, mark);
    // The cells are added by non-increasing dimension, by place within one (an order the
    // closure accepts and which adds nothing, every face being marked), so the filter number of
    // a cell is known from its dimension and its rank among the marked places: no lookups. A
    // place's number is then read through the rank, a popcount prefix a word of the bitset,
    // and a table by rank.
    const int d = G.dimension();
    std::vector<std::uint64_t> perdim(static_cast<std::size_t>(d) + 2, 0);
    before.resize(touched.size() + 1);
    std::uint64_t total = 0;
    for (std::size_t w = 0; w < touched.size(); ++w) {
      before[w] = static_cast<std::uint32_t>(total);
      total += static_cast<std::uint64_t>(__builtin_popcountll(touched[w]));
      if (total > static_cast<std::uint64_t>(filteredcomplex<cubecell>::maxcells))
        throw "Too many cells for the A-W step on the image.";
    }
    before[touched.size()] = static_cast<std::uint32_t>(total);
    numberbyrank.resize(static_cast<std::size_t>(total));
    // First the dimension of every marked place, by rank; then, as the filter numbers of
    // dimension q follow those below q in decreasing place order, its number.
    for (std::size_t w = 0, rank = 0; w < touched.size(); ++w) {
      poll();
      for (std::uint64_t bits = touched[w]; bits; bits &= bits - 1, ++rank) {
        const std::uint64_t p = (w << 6) + static_cast<std::uint64_t>(__builtin_ctzll(bits));
        const int q = G.dim(p);
        numberbyrank[rank] = static_cast<std::uint32_t>(q);
        ++perdim[static_cast<std::size_t>(q) + 1];
      }
    }
    for (std::size_t q = 1; q < perdim.size(); ++q) perdim[q] += perdim[q - 1];
    placeof.resize(static_cast<std::size_t>(total));
    for (std::size_t w = 0, rank = 0; w < touched.size(); ++w) {
      poll();
      for (std::uint64_t bits = touched[w]; bits; bits &= bits - 1, ++rank) {
        const std::uint64_t p = (w << 6) + static_cast<std::uint64_t>(__builtin_ctzll(bits));
        const std::size_t q = numberbyrank[rank];
        // perdim[q + 1] counts the cells of dimension <= q; this one is the next from the top.
        const auto n = static_cast<std::uint32_t>(--perdim[q + 1]);
        numberbyrank[rank] = n;
        placeof[n] = p;
      }
    }
    for (std::size_t k = static_cast<std::size_t>(total); k-- > 0;) {
      if ((k & 1023) == 0) poll();
      cells.add(cellat(placeof[k]));
    }
    cells.addboundaries();
    N.emplace(cells);
    if (static_cast<std::uint64_t>(N->size()) != total)
      throw "The cells of the A-W step on the image are not closed.";
    cycles.resize(twos.size());
    for (std::size_t k = 0; k < twos.size(); ++k) {
      poll();
      if (skipped[k]) continue;
      cycles[k].reserve(cycleplaces[k].size());
      for (const std::uint64_t p : cycleplaces[k]) cycles[k].push_back(number(p));
      std::vector<std::uint64_t>().swap(cycleplaces[k]);
      cycleof.emplace_back(number(twos[k]), static_cast<std::uint32_t>(k));
    }
    std::sort(cycleof.begin(), cycleof.end());
    slots.of.assign(static_cast<std::size_t>(N->size()), -1);
    for (const std::uint64_t g : r.generators) {
      const std::int64_t n = find(g);
      if (n >= 0) slots.of[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(slots.count++);
    }
    // The step projects the edges of the squares of the cycles it reads, each many times: once
    // each here.
    std::vector<std::uint32_t> edges;
    edgeof.assign(static_cast<std::size_t>(N->size()), -1);
    for (const std::vector<std::uint32_t>& z : cycles)
      for (const std::uint32_t c : z)
        for (const std::uint32_t f : N->boundary(static_cast<int>(c)))
          if (edgeof[f] < 0) {
            edgeof[f] = static_cast<std::int32_t>(edges.size());
            edges.push_back(f);
          }
    perthread<reader> readers(threads, [this] { return reader(*this); });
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
  // The 2-dimensional generators of the result, in the algorithm's order; whether the k-th was
  // left out as surely empty; its cell.
  std::size_t twocount() const { return twos.size(); }
  bool leftout(std::size_t k) const { return skipped[k] != 0; }
  cubecell twocell(std::size_t k) const { return cellat(twos[k]); }
  // The 2-dimensional generators in the order of the algorithm, as numbers, but for those left
  // out as surely empty.
  numberchain generators() const {
    numberchain H;
    for (std::size_t k = 0; k < twos.size(); ++k)
      if (!skipped[k]) H.toggle(number(twos[k]));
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

    // The cycle of the 2-dimensional generator h, in increasing place order.
    facerange incl(std::uint32_t h) {
      const auto found = std::lower_bound(A->cycleof.begin(), A->cycleof.end(),
                                          std::make_pair(h, std::uint32_t{0}));
      if (found != A->cycleof.end() && found->first == h) {
        const std::vector<std::uint32_t>& z = A->cycles[found->second];
        return facerange{z.data(), z.data() + z.size()};
      }
      A->R.incl(A->placeof[h], image, s);
      cycle.clear();
      for (const std::uint64_t p : image) cycle.push_back(A->number(p));
      return facerange{cycle.data(), cycle.data() + cycle.size()};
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
      for (const std::uint64_t g : image) out.push_back(A->number(g));
    }

    const gridawcomplex* A;
    std::unique_ptr<gridflow> paths;  // s points at it: it stays where it is when moved
    gridreduction::scratch s;
    std::vector<std::uint64_t> image;
    std::vector<std::uint32_t> cycle;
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

  // The cell number of place p, or -1 if the step does not touch it.
  std::int64_t find(std::uint64_t p) const {
    if (p >= R.grid.places()) return -1;
    const std::uint64_t word = touched[p >> 6];
    const std::uint64_t bit = std::uint64_t(1) << (p & 63);
    if (!(word & bit)) return -1;
    const auto rank =
        before[p >> 6] + static_cast<std::uint32_t>(__builtin_popcountll(word & (bit - 1)));
    return numberbyrank[rank];
  }
  // The cell number of place p, which the step touches.
  std::uint32_t number(std::uint64_t p) const {
    const std::int64_t n = find(p);
    if (n < 0) throw "A cell of the A-W step on the image is not in its complex.";
    return static_cast<std::uint32_t>(n);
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
  std::vector<char> skipped;  // per twos[k]: its decomposition is surely empty
  filteredcomplex<cubecell> cells;
  std::optional<numberedcomplex<cubecell>> N;
  std::vector<std::uint64_t> placeof;
  std::vector<std::uint64_t> touched;       // a bit a place of the box: the cells listed
  std::vector<std::uint32_t> before;        // per word of `touched`, the marked places before it
  std::vector<std::uint32_t> numberbyrank;  // the cell number of the r-th marked place
  // The projections of the edges of the squares, a block of `piblock` edges together.
  static constexpr std::size_t piblock = 1024;
  struct projections {
    std::vector<std::size_t> start;  // of each edge's image in `values`, and the end
    std::vector<std::uint32_t> values;
  };
  std::vector<std::vector<std::uint32_t>> cycles;                // of twos[k], as numbers
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cycleof;  // (number of twos[k], k), sorted
  std::vector<std::int32_t> edgeof;                              // cell -> its edge index, or -1
  std::vector<projections> pis;
  generatorslots slots;
};

// The A-W step on an image's result: `each` receives the result of every 2-dimensional
// generator, in the generators' order, with the cells of the returned complex; with `pool`, the
// generators are decomposed on its threads.
// The generators left out by the complex (see its constructor) receive the empty result in their
// place in the order; such a complex takes neither the display nor the check.
template <class sink>
void gridawdecomposition(gridawcomplex& A, bool display, bool verify,
                         awdiagonalof<cubecell> diagonal, sink&& each, threadpool* pool = nullptr) {
  threadpool single(1);
  std::size_t next = 0;  // the first 2-generator not handed on yet
  const auto skip = [&] {
    for (; next < A.twocount() && A.leftout(next); ++next) {
      awresult<cubecell> empty;
      empty.outside = A.twocell(next);
      each(empty);
    }
  };
  bool anyleftout = false;
  for (std::size_t k = 0; k < A.twocount(); ++k) anyleftout = anyleftout || A.leftout(k);
  if (anyleftout && (display || verify || diagonal != &serre::awdiagonal))
    throw "The A-W complex of the image left out the cycles this step reads.";
  awdecompositionon(
      pool ? *pool : single, A.complex(), A.generators(), [&] { return gridawcomplex::reader(A); },
      display, verify, diagonal,
      [&](const awresult<cubecell>& r) {
        skip();
        each(r);
        ++next;
      });
  skip();
}

}  // namespace quarn::homology
