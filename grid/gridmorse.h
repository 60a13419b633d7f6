#pragma once
// The Morse complex of a grid matching: its cells are the critical cells, numbered 32-bit in
// order of dimension and, within one dimension, of place (so every face comes first and the last
// cell is of the highest dimension), and the boundary of a critical cell c is f(bd c), summed
// over the gradient paths (grid/gridflow.h), its cells in increasing number.
//
// It is a model of the complex interface (cells/complexinterface.h), so the reduction of reduce/
// and the homology algorithms run on it as on any numbered complex. The grid and the matching must
// outlive it. It holds per critical cell 16 bytes for its printable cell (which holds its place),
// 1 for its dimension and 4 for where its boundary starts (8 beyond 2^32 elements in all), and 4
// per boundary element; while it is built, also a bit a place: whether the projection of that
// place is known to be empty. Most are (on a random 128^3 set at p = 0.9, nine lower cells in
// ten), and a bit instead of a cache entry keeps them known for good: with them in the bounded
// cache, the long gradient paths over the walls left between cavities were walked again each time
// they were dropped. The other projections met are kept in a small bounded cache per thread.
//
// With a pool, the boundaries are summed on its threads, in chunks of consecutive Morse numbers,
// each by one thread with its own cache; the threads share the bits of empty projections alone.
// A boundary is a defined sum, so the complex is the same for every number of threads and every
// cache size; only the work of recomputing dropped projections differs. The bits and the caches
// are given back once the boundaries are known.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "cells/complexinterface.h"
#include "grid/gridcomplex.h"
#include "grid/gridflow.h"
#include "grid/gridmatching.h"
#include "grid/placecache.h"
#include "reduce/compactoffsets.h"
#include "support/stopcheck.h"
#include "support/threadpool.h"

namespace quarn::homology {

class gridmorse {
 public:
  using celltype = gridcell;

  // The projections the build keeps at a time, over all its threads: a cache of about 50 MB.
  static constexpr std::size_t defaultchains = std::size_t{1} << 19;

  // Builds the Morse complex of M, its boundaries on `pool`'s threads if one is given.
  // `progress`, if given, is called with (cells done, all cells) every 2^16 critical cells, in
  // order, on the calling thread. Throws "Not enough memory for the reduction." when an
  // allocation fails, and "Too many critical cells for the reduction." beyond 2^32 - 2 of them.
  // `cachechains` bounds the projections kept at a time, shared out among the threads.
  explicit gridmorse(const gridmatching& M, const gridmatching::progressfunction& progress = {},
                     std::size_t cachechains = defaultchains, threadpool* pool = nullptr)
      : M(M), G(M.grid()), paths(M), chains(std::max<std::size_t>(cachechains, 1)) {
    try {
      build(progress, pool);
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

  // f(x) for the place x of a member cell, as Morse numbers in increasing order: x itself for a
  // critical cell, nothing for an upper cell, f(bd b + x) for the lower cell x of (x, b). The
  // chains of the lower cells met are kept in a bounded cache, its older half dropped when full
  // between calls, so the range is valid until the next call (which may empty it). Not
  // thread-safe (scratch space).
  facerange projection(std::uint64_t x) const {
    if (!own) own = std::make_unique<worker>(chains);
    if (!emptyf) makeempties();
    return projection(x, *own);
  }
  const gridmatching& matching() const { return M; }
  const gridcomplex& grid() const { return G; }
  // The gradient paths, shared with the maps that compose back to the grid (not thread-safe).
  gridflow& flow() const { return paths; }

  // The most elements the caches of projections held at once during the build (each thread's
  // most, summed).
  std::size_t peakchains() const { return peak; }
  // Bytes held.
  std::size_t bytes() const {
    return cells.capacity() * sizeof(gridcell) + dims.capacity() + starts.bytes() +
           boundaries.capacity() * 4 + (emptyf ? emptywords * 8 : 0);
  }

 private:
  // One thread's scratch space: its cache of projections and the chains being summed.
  struct worker {
    explicit worker(std::size_t chains) : cache(chains, 4 * chains) {}
    placecache cache;
    std::vector<std::uint64_t> stack;
    std::vector<std::uint32_t> bd, sum, merged;  // a boundary, a projection, room to add
    std::uint32_t single = 0;
    std::size_t peak = 0;
  };
  void build(const gridmatching::progressfunction& progress, threadpool* pool) {
    const int d = G.dimension();
    std::uint64_t total = 0;
    for (const std::int64_t c : M.criticalperdimension()) total += static_cast<std::uint64_t>(c);
    if (total >= (std::uint64_t{1} << 32) - 1) throw "Too many critical cells for the reduction.";
    cells.reserve(static_cast<std::size_t>(total));
    dims.reserve(static_cast<std::size_t>(total));
    // One sweep per dimension keeps the places of each in increasing order.
    std::vector<std::vector<std::uint64_t>> found(static_cast<std::size_t>(d + 1));
    std::uint64_t x[maxspacedim];
    M.eachcritical([&](std::uint64_t p) {
      G.coordinates(p, x);
      found[static_cast<std::size_t>(G.dim(x))].push_back(p);
    });
    for (int q = 0; q <= d; ++q) {
      dimstart.push_back(cells.size());
      for (const std::uint64_t p : found[static_cast<std::size_t>(q)]) {
        cells.push_back(gridcell{&G, p});
        dims.push_back(static_cast<std::int8_t>(q));
      }
      std::vector<std::uint64_t>().swap(found[static_cast<std::size_t>(q)]);
    }
    dimstart.push_back(cells.size());
    makeempties();

    const int threads = pool ? pool->size() : 1;
    // A power of two a thread, as the tables grow, so that all of them take what one would.
    std::size_t share = 1;
    while (2 * share * static_cast<std::size_t>(threads) <= chains) share *= 2;
    std::vector<std::unique_ptr<worker>> workers;
    std::vector<worker*> idle;
    std::mutex lock;
    // A worker a thread, made here; a block takes one that is idle. With threads, the caches
    // take their room at once on this thread, so that what they give back serves the later
    // steps, which run here, instead of staying with the threads.
    for (int t = 0; t < threads; ++t) {
      workers.push_back(std::make_unique<worker>(share));
      if (threads > 1) workers.back()->cache.reserve();
      idle.push_back(workers.back().get());
    }
    const auto take = [&]() -> worker* {
      const std::lock_guard<std::mutex> hold(lock);
      worker* w = idle.back();
      idle.pop_back();
      return w;
    };
    const auto give = [&](worker* w) {
      const std::lock_guard<std::mutex> hold(lock);
      idle.push_back(w);
    };
    // Per dimension, the cells in stripes of the second axis, each summed in place order by one
    // thread: its sweep meets the projections of the previous cells of its stripe, so a cache of
    // a share of the whole size serves it as the whole cache serves one sweep of all cells; only
    // the paths across the borders of stripes are walked twice. One stripe without a pool.
    const int axis = d >= 2 ? 1 : 0;
    const std::uint64_t width = G.extent(axis);
    const std::uint64_t stripes =
        threads == 1 ? 1 : std::min<std::uint64_t>(width, 2 * static_cast<std::uint64_t>(threads));
    // The lengths first, as the threads find them; then the offsets, 4 bytes a cell while they
    // fit, a dimension at a time.
    std::vector<std::uint32_t> lengths(cells.size(), 0);
    starts.reserve(cells.size() + 1);
    starts.push_back(0);
    std::vector<std::uint32_t> order;      // the cells of a dimension, stripe by stripe
    std::vector<std::size_t> stripestart;  // the first of each stripe in `order`, and the end
    std::vector<std::vector<std::uint32_t>> parts(static_cast<std::size_t>(stripes));
    std::size_t reported = 0;
    for (int q = 0; q <= d; ++q) {
      const std::size_t first = dimstart[static_cast<std::size_t>(q)];
      const std::size_t last = dimstart[static_cast<std::size_t>(q) + 1];
      if (stripes == 1) {
        worker* w = take();
        sumcells(first, last, nullptr, *w, boundaries, lengths);
        give(w);
      } else {
        stripeorder(first, last, axis, stripes, order, stripestart);
        pool->parallelfor(0, static_cast<long long>(stripes), 1, [&](long long b, long long e) {
          worker* w = take();
          for (long long k = b; k < e; ++k) {
            const auto s = static_cast<std::size_t>(k);
            sumcells(stripestart[s], stripestart[s + 1], order.data(), *w, parts[s], lengths);
          }
          give(w);
        });
      }
      // The lengths become offsets, and the stripes' elements go to their cells' places.
      for (std::size_t i = first; i < last; ++i) starts.push_back(starts[i] + lengths[i]);
      if (stripes > 1) {
        boundaries.resize(starts[last]);
        for (std::size_t s = 0; s < parts.size(); ++s) {
          const std::uint32_t* from = parts[s].data();
          for (std::size_t k = stripestart[s]; k < stripestart[s + 1]; ++k) {
            const std::size_t i = order[k];
            const std::size_t length = starts[i + 1] - starts[i];
            std::copy(from, from + length,
                      boundaries.begin() + static_cast<std::ptrdiff_t>(starts[i]));
            from += length;
          }
          std::vector<std::uint32_t>().swap(parts[s]);
        }
      }
      std::size_t cachebytes = 0;
      for (const auto& w : workers) cachebytes += w->peak;
      peak = std::max(peak, cachebytes);
      for (; progress && reported + (std::size_t{1} << 16) <= last;
           reported += std::size_t{1} << 16)
        progress(static_cast<std::int64_t>(reported + (std::size_t{1} << 16)),
                 static_cast<std::int64_t>(cells.size()));
      poll(stopcheck::pollsteps);
    }
    // The caches and the bits are done with; `projection` remakes them if asked again.
    workers.clear();
    emptyf.reset();
    boundaries.shrink_to_fit();
  }

  // Appends the boundaries of Morse cells [from, to) (or of order[from .. to)) to `out` with the
  // scratch of `w`, and puts each one's length at lengths[cell].
  void sumcells(std::size_t from, std::size_t to, const std::uint32_t* order, worker& w,
                std::vector<std::uint32_t>& out, std::vector<std::uint32_t>& lengths) {
    std::uint64_t x[maxspacedim];
    for (std::size_t k = from; k < to; ++k) {
      const std::size_t i = order ? order[k] : k;
      const std::uint64_t c = cells[i].place;
      G.coordinates(c, x);
      w.bd.clear();
      G.faces(c, x, [&](std::uint64_t f) { add(projection(f, w), w.bd, w.merged); });
      out.insert(out.end(), w.bd.begin(), w.bd.end());
      lengths[i] = static_cast<std::uint32_t>(w.bd.size());
      poll();  // one boundary can take long where its flows are long
    }
    w.peak = std::max(w.peak, w.cache.elements());
  }

  // The Morse cells [first, last) of one dimension into `order`, stripe by stripe of the
  // coordinate on `axis` and in place order within one; stripestart[s] is where stripe s starts.
  void stripeorder(std::size_t first, std::size_t last, int axis, std::uint64_t stripes,
                   std::vector<std::uint32_t>& order, std::vector<std::size_t>& stripestart) const {
    const std::uint64_t width = G.extent(axis);
    const std::uint64_t stride = G.stride(axis);
    const auto stripe = [&](std::size_t i) {
      const std::uint64_t x = cells[i].place / stride % width;  // the coordinate on `axis`
      return static_cast<std::size_t>(x * stripes / width);
    };
    stripestart.assign(static_cast<std::size_t>(stripes) + 1, 0);
    for (std::size_t i = first; i < last; ++i) ++stripestart[stripe(i) + 1];
    for (std::size_t s = 0; s < stripes; ++s) stripestart[s + 1] += stripestart[s];
    order.resize(last - first);
    std::vector<std::size_t> at(stripestart.begin(), stripestart.end() - 1);
    for (std::size_t i = first; i < last; ++i)
      order[at[stripe(i)]++] = static_cast<std::uint32_t>(i);
  }

  // Adds the increasing chain r to the increasing chain `to`, over Z_2, with `spare` as room.
  static void add(facerange r, std::vector<std::uint32_t>& to, std::vector<std::uint32_t>& spare) {
    if (r.begin() == r.end()) return;
    spare.clear();
    std::set_symmetric_difference(to.begin(), to.end(), r.begin(), r.end(),
                                  std::back_inserter(spare));
    to.swap(spare);
  }

  facerange projection(std::uint64_t x, worker& w) const {
    if (w.cache.full()) {
      w.peak = std::max(w.peak, w.cache.elements());
      w.cache.age();
    }
    if (M.critical(x)) {
      w.single = static_cast<std::uint32_t>(number(x));
      return {&w.single, &w.single + 1};
    }
    if (!M.lower(x)) return {};
    compute(x, w);
    if (empty(x)) return {};
    return w.cache.of(x);
  }

  // Computes f of the lower cell x and of every lower cell it needs into w's cache, without
  // recursion: a cell is summed once all the lower cells among its partner's other faces are
  // known. Nothing is dropped from the cache meanwhile.
  void compute(std::uint64_t x, worker& w) const {
    if (known(x, w)) return;
    std::vector<std::uint64_t>& stack = w.stack;
    stack.clear();
    stack.push_back(x);
    std::uint64_t y[maxspacedim];
    while (!stack.empty()) {
      poll();  // a stop leaves the cache as it was: only finished cells are kept
      const std::uint64_t a = stack.back();
      if (known(a, w)) {
        stack.pop_back();
        continue;
      }
      const std::uint64_t b = M.partner(a);
      G.coordinates(b, y);
      bool ready = true;
      G.faces(b, y, [&](std::uint64_t f) {
        if (f != a && M.lower(f) && !known(f, w)) {
          stack.push_back(f);
          ready = false;
        }
      });
      if (!ready) continue;
      stack.pop_back();
      const int q = G.dim(y) - 1;  // that of the faces
      w.sum.clear();
      G.faces(b, y, [&](std::uint64_t f) {
        if (f == a) return;
        if (M.critical(f)) {
          w.single = static_cast<std::uint32_t>(number(f, q));
          add({&w.single, &w.single + 1}, w.sum, w.merged);
        } else if (M.lower(f) && !empty(f)) {  // kept by the pass above, nothing dropped since
          add(w.cache.of(f), w.sum, w.merged);
        }
      });
      if (w.sum.empty())
        emptyf[a >> 6].fetch_or(std::uint64_t{1} << (a & 63), std::memory_order_relaxed);
      else
        w.cache.keep(a, w.sum.data(), w.sum.data() + w.sum.size());
    }
  }

  void makeempties() const {
    emptywords = static_cast<std::size_t>(G.places() / 64 + 1);
    emptyf = std::make_unique<std::atomic<std::uint64_t>[]>(emptywords);
  }
  // Whether the projection of the lower cell p is known to be empty; known at all to w. Another
  // thread may set a bit at any time: f is defined, so the bit only saves the work.
  bool empty(std::uint64_t p) const {
    return (emptyf[p >> 6].load(std::memory_order_relaxed) >> (p & 63)) & 1;
  }
  bool known(std::uint64_t p, worker& w) const { return empty(p) || w.cache.refresh(p); }

  const gridmatching& M;
  const gridcomplex& G;
  mutable gridflow paths;
  std::size_t chains;
  mutable std::unique_ptr<std::atomic<std::uint64_t>[]> emptyf;  // a bit a place: f is empty
  mutable std::size_t emptywords = 0;
  mutable std::unique_ptr<worker> own;  // of `projection`, after the build
  std::size_t peak = 0;
  std::vector<gridcell> cells;  // Morse number -> the critical cell
  std::vector<std::int8_t> dims;
  std::vector<std::size_t> dimstart;  // the first Morse number of each dimension, and the end
  compactoffsets starts;              // dM of Morse cell i: boundaries[starts[i] ..)
  std::vector<std::uint32_t> boundaries;
};

}  // namespace quarn::homology
