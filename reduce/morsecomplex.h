#pragma once
// The Morse complex of an acyclic matching of a complex K: its cells are the critical cells, in
// removal order, and the boundary of a critical cell c is dM(c) = f(bd c), where the projection f
// is f(c) = c on a critical cell, f(b) = 0 on the upper cell of a pair, and f(a) = f(bd b + a) on
// the lower cell a of the pair (a, b). Every face of a critical cell, and every face of b other
// than a, was removed before, so f of a lower cell and every dM(c) only hold critical cells
// removed earlier: removal order is a filter order and dM(c) has numbers lower than c's.
//
// The build is driven by the critical cells: for each, in removal order, f of its faces is
// computed, and f of a lower face from f of its partner's other faces, each kept once computed.
// Only the cells that gradient paths from critical cells reach are touched (on a random 3-D voxel
// set of 128^3 after collapses, a fifth of the lower cells), where a pass over all removal steps
// read every cell's boundary.
//
// One exception to removal order: if the last critical cell is not of the highest dimension among
// the critical cells, the last one of that dimension is moved to the end. It is a face of no
// critical cell, so the order stays a filter order, and algorithm 3, which takes its top level
// from the last cell, sees the right one.
//
// Element order: f(a) and dM(c) are built by toggling, face by face in face order, the elements
// of the f chain of each face (f(c') = c' alone for a critical face), in their order, into an
// empty chain: an absent element is appended, a present one is removed and the last element
// takes its place. The homology algorithms choose their generators by this order.
//
// Memory: the f chains computed stay, packed (reduce/chainstore.h: 4 bytes a removal step for the
// index, made on first use, and the elements of the chains that have any), since pi and the A-W
// step ask for the same edges again. They are kept by removal step rather than by cell: a step
// has one lower cell at most, and there are about half as many steps as cells.
//
// The class offers the complex interface of cells/complexinterface.h (celltype, size, dim,
// boundary as Morse numbers, cell for printing), so the algorithms run on it as on K. K and the
// matching must outlive it. Beside them it holds 12 bytes per 64 removal steps, 12 bytes per
// critical cell, the elements of dM and the kept f chains.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "cells/complexinterface.h"
#include "reduce/acyclicmatching.h"
#include "reduce/chainstore.h"
#include "reduce/compactoffsets.h"
#include "reduce/placedchain.h"
#include "support/threadpool.h"

namespace quarn::homology {

template <class complex>
class morsecomplex {
  static_assert(iscomplexmodel<complex>, "a Morse complex needs a model of the complex interface");

 public:
  using celltype = typename complex::celltype;

  // Builds the Morse complex of K for the matching M, which must be a matching of K. `progress`,
  // if given, is called after every `every` removal steps. Throws "Not enough memory for the
  // reduction." when an allocation fails.
  // With `pool`, the boundaries of the critical cells are walked on its threads.
  morsecomplex(const complex& K, const acyclicmatching& M,
               const acyclicmatching::progressfunction& progress = {}, std::int64_t every = 1 << 20,
               threadpool* pool = nullptr)
      : K(K), M(M) {
    try {
      build(progress, every, pool);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }

  // The complex interface: Morse cell i is the critical cell criticalcell(i) of K.
  int size() const { return static_cast<int>(criticals.size()); }
  int dim(int i) const { return K.dim(criticalcell(i)); }
  facerange boundary(int i) const {
    const std::uint32_t* base = boundaries.data();
    return {base + boundarystart[static_cast<std::size_t>(i)],
            base + boundarystart[static_cast<std::size_t>(i) + 1]};
  }
  decltype(auto) cell(int i) const { return K.cell(criticalcell(i)); }

  // The number in K of Morse cell i.
  int criticalcell(int i) const { return static_cast<int>(criticals[static_cast<std::size_t>(i)]); }
  // f(c) for the critical cell c of K: its Morse number as a chain of one element, stored as
  // long as the Morse complex lives.
  facerange morsecell(int c) const {
    const std::uint32_t* at = &numbers[criticalrank(M.step(c))];
    return {at, at + 1};
  }

  // f(x) for any cell x of K, as Morse numbers: x itself for a critical cell, nothing for an
  // upper cell, f(bd b + a) for the lower cell a of (a, b). The chains of the lower cells are
  // kept once computed (those the build met, and those asked for since: pi and the A-W step ask
  // for edges, whose f reads edges only), so the range stays valid as long as the Morse complex.
  // Keeping them is why this const member changes scratch space: one object must not be used
  // from two threads.
  facerange projection(int x) const {
    if (M.upper(x)) return {};
    if (M.critical(x)) return morsecell(x);
    try {
      compute(static_cast<std::uint32_t>(x), own, nullptr);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
    return known.of(M.step(x));
  }

  const complex& base() const { return K; }
  const acyclicmatching& matching() const { return M; }
  // Bytes held, for the memory figures.
  std::size_t bytes() const {
    return numbers.capacity() * 4 + criticalsteps.capacity() * sizeof(stepword) +
           boundarystart.bytes() + boundaries.capacity() * 4 + criticals.capacity() * 4;
  }
  // The elements of the f chains the build computed.
  std::size_t peakchains() const { return peak; }

 private:
  // What one thread needs to walk boundaries: the stack and the sum of `compute`, the sum of dM.
  struct workspace {
    std::vector<std::uint32_t> stack;
    placedchain fsum;
    placedchain sum;
  };

  void build(const acyclicmatching::progressfunction& progress, std::int64_t every,
             threadpool* pool) {
    const std::size_t n = static_cast<std::size_t>(K.size());
    const std::size_t m = static_cast<std::size_t>(M.criticalcount());
    criticals.reserve(m);
    for (std::size_t i = 0; i < n; ++i)
      if (M.critical(static_cast<int>(i))) criticals.push_back(static_cast<std::uint32_t>(i));
    std::sort(criticals.begin(), criticals.end(), [&](std::uint32_t x, std::uint32_t y) {
      return M.step(static_cast<int>(x)) < M.step(static_cast<int>(y));
    });
    // Every critical cell's number is known before its first use: its faces were removed
    // before it, and so were the faces of the lower cells in their projections.
    markcriticalsteps();
    numbers.resize(m);
    for (std::size_t i = 0; i < m; ++i) numbers[i] = static_cast<std::uint32_t>(i);
    boundarystart.reserve(m + 1);
    boundarystart.push_back(0);
    // Progress counts critical cells, reported about as often as `every` removal steps would be.
    const std::size_t steps = M.steps().size();
    const std::int64_t often =
        every > 0 && steps > 0 ? std::max<std::int64_t>(1, every * static_cast<std::int64_t>(m) /
                                                               static_cast<std::int64_t>(steps))
                               : 0;
    const std::size_t lanes = pool ? lanesfor(*pool, n, m) : 1;
    if (lanes > 1) seed(*pool, lanes);
    if (lanes > 1 && m >= 4 * piece)
      buildshared(*pool, lanes, progress, often);
    else
      for (std::size_t i = 0; i < m; ++i) {
        boundaryof(i, own, nullptr);
        boundaries.insert(boundaries.end(), own.sum.begin(), own.sum.end());
        boundarystart.push_back(boundaries.size());
        own.sum.clear();
        if (progress && often > 0 && static_cast<std::int64_t>(i + 1) % often == 0)
          progress(static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(m));
      }
    peak = known.elements();
    boundaries.shrink_to_fit();
    topdimensionlast();
  }

  // The critical cells go to the threads in pieces of this many.
  static constexpr std::size_t piece = 64;

  // The threads that walk the boundaries: no more than keep their two tables of the critical
  // cells (8 bytes a critical cell each) within half a byte a cell of K.
  static std::size_t lanesfor(const threadpool& pool, std::size_t n, std::size_t m) {
    if (m == 0) return 1;
    const std::size_t room = std::max<std::size_t>(1, n / (16 * m));
    return std::min(static_cast<std::size_t>(pool.size()), room);
  }

  // dM of Morse cell i into w.sum, with f of the lower faces kept through `writer` (null: by one
  // thread).
  void boundaryof(std::size_t i, workspace& w, chainstore::writer* writer) const {
    w.sum.bound(criticals.size());
    const int c = static_cast<int>(criticals[i]);
    for (const std::uint32_t y : K.boundary(c)) {
      if (M.upper(static_cast<int>(y))) continue;
      if (M.critical(static_cast<int>(y))) {
        w.sum.toggle(morsecell(static_cast<int>(y))[0]);
        continue;
      }
      compute(y, w, writer);
      for (const std::uint32_t e : known.of(M.step(static_cast<int>(y)))) w.sum.toggle(e);
    }
  }

  // f of lower cells a few gradient steps below the critical cells, on the pool, so that the walk
  // from few critical cells (a torus has four), which reaches most lower cells, finds the deep
  // parts known: a breadth-first pass from the critical cells' faces, bounded in cells, gives the
  // level the threads start from. The pass is skipped where that level is too narrow to share.
  void seed(threadpool& pool, std::size_t lanes) {
    const std::size_t steps = M.steps().size();
    std::vector<std::uint64_t> seen(steps / 64 + 1, 0);
    std::vector<std::uint32_t> level, below;
    auto visit = [&](std::uint32_t y) {
      if (!M.lower(static_cast<int>(y))) return;
      const std::uint32_t k = M.step(static_cast<int>(y));
      std::uint64_t& word = seen[k / 64];
      const std::uint64_t bit = std::uint64_t{1} << (k % 64);
      if (word & bit) return;
      word |= bit;
      below.push_back(y);
    };
    for (const std::uint32_t c : criticals)
      for (const std::uint32_t y : K.boundary(static_cast<int>(c))) visit(y);
    const std::size_t wide = lanes * 64, most = std::size_t{1} << 17;
    std::size_t visited = 0;
    while (!below.empty()) {
      level.swap(below);
      below.clear();
      if (level.size() >= wide || visited >= most) break;
      visited += level.size();
      for (const std::uint32_t a : level) otherfaces(a, visit);
    }
    std::vector<std::uint64_t>().swap(seen);
    if (level.size() < 4 * lanes) return;
    known.share(steps);
    std::vector<workspace> spaces(lanes);
    std::vector<chainstore::writer> writers(lanes);
    std::size_t next = 0;
    const std::size_t count = level.size(), bunch = 16;
    pool.parallelfor(0, static_cast<long long>(lanes), 1, [&](long long lane, long long) {
      workspace& w = spaces[static_cast<std::size_t>(lane)];
      chainstore::writer& writer = writers[static_cast<std::size_t>(lane)];
      for (;;) {
        const std::size_t first = __atomic_fetch_add(&next, bunch, __ATOMIC_RELAXED);
        if (first >= count) return;
        for (std::size_t i = first; i < std::min(count, first + bunch); ++i)
          compute(level[i], w, &writer);
      }
    });
    for (chainstore::writer& writer : writers) known.absorb(writer);
  }

  // The boundaries of the critical cells on the pool, in rounds: each lane takes pieces of
  // critical cells in turn and writes their boundaries apart; between rounds the caller appends
  // them in Morse-number order and reports progress as the one-thread loop does, so the result
  // and the progress calls are the same for every thread count.
  void buildshared(threadpool& pool, std::size_t lanes,
                   const acyclicmatching::progressfunction& progress, std::int64_t often) {
    const std::size_t m = criticals.size();
    known.share(M.steps().size());
    std::vector<workspace> spaces(lanes);
    std::vector<chainstore::writer> writers(lanes);
    struct part {
      std::vector<std::uint32_t> elements;
      std::vector<std::uint32_t> ends;  // per critical cell: the end of its boundary
    };
    const std::size_t pieces = (m + piece - 1) / piece;
    const std::size_t round = std::max<std::size_t>(lanes * 16, 1);
    std::vector<part> parts;
    for (std::size_t first = 0; first < pieces; first += round) {
      const std::size_t last = std::min(pieces, first + round);
      parts.assign(last - first, part{});
      std::size_t next = first;
      pool.parallelfor(0, static_cast<long long>(lanes), 1, [&](long long lane, long long) {
        workspace& w = spaces[static_cast<std::size_t>(lane)];
        chainstore::writer& writer = writers[static_cast<std::size_t>(lane)];
        for (;;) {
          const std::size_t p = __atomic_fetch_add(&next, std::size_t{1}, __ATOMIC_RELAXED);
          if (p >= last) return;
          part& out = parts[p - first];
          const std::size_t end = std::min(m, (p + 1) * piece);
          for (std::size_t i = p * piece; i < end; ++i) {
            boundaryof(i, w, &writer);
            out.elements.insert(out.elements.end(), w.sum.begin(), w.sum.end());
            out.ends.push_back(static_cast<std::uint32_t>(out.elements.size()));
            w.sum.clear();
          }
        }
      });
      for (std::size_t p = first; p < last; ++p) {
        part& in = parts[p - first];
        const std::size_t base = boundaries.size();
        boundaries.insert(boundaries.end(), in.elements.begin(), in.elements.end());
        for (std::size_t k = 0; k < in.ends.size(); ++k) {
          boundarystart.push_back(base + in.ends[k]);
          const std::size_t i = p * piece + k;
          if (progress && often > 0 && static_cast<std::int64_t>(i + 1) % often == 0)
            progress(static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(m));
        }
        part().elements.swap(in.elements);
        std::vector<std::uint32_t>().swap(in.ends);
      }
    }
    for (chainstore::writer& writer : writers) known.absorb(writer);
  }

  void topdimensionlast() {
    const std::size_t m = criticals.size();
    if (m < 2) return;
    int top = 0;
    for (std::size_t i = 0; i < m; ++i) top = std::max(top, dim(static_cast<int>(i)));
    if (dim(static_cast<int>(m - 1)) == top) return;
    std::size_t j = m - 1;
    while (dim(static_cast<int>(j)) != top) --j;
    const auto moved = static_cast<std::uint32_t>(j);
    const auto last = static_cast<std::uint32_t>(m - 1);
    auto renumber = [&](std::uint32_t i) { return i < moved ? i : i == moved ? last : i - 1; };
    std::vector<std::uint32_t> bd;
    bd.reserve(boundaries.size());
    compactoffsets start;
    start.reserve(m + 1);
    start.push_back(0);
    auto copy = [&](std::size_t i) {
      for (const std::uint32_t e : boundary(static_cast<int>(i))) bd.push_back(renumber(e));
      start.push_back(bd.size());
    };
    for (std::size_t i = 0; i < m; ++i)
      if (i != j) copy(i);
    copy(j);
    const std::uint32_t cell = criticals[j];
    criticals.erase(criticals.begin() + static_cast<std::ptrdiff_t>(j));
    criticals.push_back(cell);
    boundaries.swap(bd);
    boundarystart = std::move(start);
    for (std::uint32_t& number : numbers) number = renumber(number);
    known = chainstore();  // its chains hold the old numbers; they are made again on request
  }

  // The bit set of the critical removal steps: `criticals` is in removal order here.
  void markcriticalsteps() {
    criticalsteps.assign(M.steps().size() / 64 + 1, stepword{});
    for (const std::uint32_t c : criticals) {
      const std::uint32_t k = M.step(static_cast<int>(c));
      criticalsteps[k / 64].bits |= std::uint64_t{1} << (k % 64);
    }
    std::uint32_t sum = 0;
    for (stepword& w : criticalsteps) {
      w.before = sum;
      sum += static_cast<std::uint32_t>(__builtin_popcountll(w.bits));
    }
  }
  // The number of critical steps before step k.
  std::uint32_t criticalrank(std::uint32_t k) const {
    const stepword& w = criticalsteps[k / 64];
    const std::uint64_t below = (std::uint64_t{1} << (k % 64)) - 1;
    return w.before + static_cast<std::uint32_t>(__builtin_popcountll(w.bits & below));
  }

  // The faces of a's partner other than a: what f(a) is the sum of.
  template <class function>
  void otherfaces(std::uint32_t a, function use) const {
    const int b = M.partner(static_cast<int>(a));
    for (const std::uint32_t y : K.boundary(b))
      if (y != a) use(y);
  }

  // Computes f of the lower cell x and of every lower cell it needs, without recursion: a cell
  // is summed once all the lower cells among its partner's other faces are known. Every cell in
  // f(x) was removed before x, so during the build all of them have their Morse numbers.
  void compute(std::uint32_t x, workspace& w, chainstore::writer* writer) const {
    if (known.has(M.step(static_cast<int>(x)))) return;
    std::vector<std::uint32_t>& stack = w.stack;
    placedchain& fsum = w.fsum;
    stack.clear();
    stack.push_back(x);
    while (!stack.empty()) {
      const std::uint32_t a = stack.back();
      if (known.has(M.step(static_cast<int>(a)))) {
        stack.pop_back();
        continue;
      }
      bool ready = true;
      otherfaces(a, [&](std::uint32_t y) {
        if (M.lower(static_cast<int>(y)) && !known.has(M.step(static_cast<int>(y)))) {
          stack.push_back(y);
          ready = false;
        }
      });
      if (!ready) continue;
      stack.pop_back();
      fsum.bound(static_cast<std::size_t>(M.criticalcount()));
      otherfaces(a, [&](std::uint32_t y) {
        if (M.upper(static_cast<int>(y))) return;
        if (M.critical(static_cast<int>(y))) {
          fsum.toggle(morsecell(static_cast<int>(y))[0]);
          return;
        }
        for (const std::uint32_t e : known.of(M.step(static_cast<int>(y)))) fsum.toggle(e);
      });
      const std::uint32_t k = M.step(static_cast<int>(a));
      if (writer)
        known.keep(*writer, k, fsum.data(), fsum.data() + fsum.size());
      else
        known.keep(k, M.steps().size(), fsum.data(), fsum.data() + fsum.size());
      fsum.clear();
    }
  }

  const complex& K;
  const acyclicmatching& M;
  std::vector<std::uint32_t> criticals;  // Morse number -> number in K
  // The removal steps of the critical cells as a bit set with the count of the set bits before
  // each word, so that the rank of a critical step among them costs two reads and a bit count:
  // 12 bytes per 64 steps, where a number per step took 256.
  struct stepword {
    std::uint64_t bits = 0;
    std::uint32_t before = 0;
  };
  std::vector<stepword> criticalsteps;
  std::vector<std::uint32_t>
      numbers;                   // by rank of its removal step: a critical cell's Morse number
  compactoffsets boundarystart;  // dM of Morse cell i: boundaries[boundarystart[i] ..)
  std::vector<std::uint32_t> boundaries;
  std::size_t peak = 0;
  // Scratch space of `projection`, kept between calls (see there).
  mutable chainstore known;  // f of the lower cells met, by removal step
  mutable workspace own;     // of one thread
};

// f of single cells of K (see morsecomplex::projection). The returned range stays valid as long
// as the Morse complex.
template <class complex>
class projector {
 public:
  explicit projector(const morsecomplex<complex>& morse) : morse(morse) {}
  facerange of(int x) { return morse.projection(x); }

 private:
  const morsecomplex<complex>& morse;
};

}  // namespace quarn::homology
