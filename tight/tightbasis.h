#pragma once
// A tight basis of the homology: per dimension, as many cycles as generators, as short as the
// method finds, whose classes form a basis; certified by pi before it is returned.
//
// Methods, per dimension k:
// - k = 0: the generator vertices themselves;
// - k = n - 1 of a cubical set in R^n (cavities of 3-D images, holes of 2-D ones): the boundaries
//   of the bounded components of the complement, cut into connected pieces (cavities.h); they
//   span the homology by Alexander duality, and the greedy choice below keeps the shortest;
// - k = 1: the greedy shortest basis over the cycles of breadth-first trees (shortloops.h):
//   rooted at every vertex on small complexes, where the result is a shortest basis, and at a
//   sample (the generator vertices, the ends of the generator edges, a grid of seeds) on big
//   ones;
// - any other k: incl(g) of every generator g shortened by boundaries of (k+1)-cells
//   (shortening.h), which also completes the cavities and the loops where their candidates span
//   too little.
//
// pi and incl are callables, so that the plain maps, the reduced path's composed field and other
// complexes serve alike: pi(x, out) puts in `out` the generators (cell numbers) of pi of the cell
// x, incl(g, out) the cells of the cycle of the generator g.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cells/complexinterface.h"
#include "cells/cubecell.h"
#include "containers/compactchain.h"
#include "homology/numbermap.h"
#include "support/threadpool.h"
#include "tight/cavities.h"
#include "tight/certificate.h"
#include "tight/classbasis.h"
#include "tight/shortening.h"
#include "tight/shortloops.h"
#include "tight/tightresult.h"

namespace quarn::homology {

// pi of one cell for one thread: pi(x, out) as tightbasis reads it.
using cellpi = std::function<void(std::uint32_t, std::vector<std::uint32_t>&)>;

struct tightoptions {
  int smallvertices = 400;  // up to this many vertices, every vertex roots a whole tree
  int ball = 400;           // on bigger complexes, vertices per tree
  int perroot = 3;          // and candidates kept per root
  int seeds = 1024;         // and the grid of seed roots, besides the generators' vertices
  bool cavities = true;     // the complement's components where the cells allow it
  // Where it is cheaper, pi of a cell as the sum of pi of other cells (shortloops.h).
  cellsplit split;
  threadpool* pool = nullptr;  // the trees of dimension 1 on its threads, if given
  // If given, makes a pi for one more thread (pi's own state is not shared), so that the classes
  // of the candidates are summed on the pool's threads too.
  std::function<cellpi()> threadpi;
};

// Whether K is a cubical set, whose cavities tightbasis looks for: cubical cells, or a view that
// gives its number of axes itself (tight/gridmembers.h), with a cavitycycles of its own.
template <class complex, class = void>
struct ownspacedim : std::false_type {};
template <class complex>
struct ownspacedim<complex, std::void_t<decltype(std::declval<const complex&>().spacedim())>>
    : std::true_type {};
template <class complex>
inline constexpr bool cubical =
    std::is_same_v<typename complex::celltype, cubecell> || ownspacedim<complex>::value;

// Whether K finds the cofaces of a cell itself (tight/gridmembers.h), in increasing number order,
// so that the shortening needs no table of them over the whole complex.
template <class complex, class = void>
struct owncofaces : std::false_type {};
template <class complex>
struct owncofaces<complex, std::void_t<decltype(std::declval<const complex&>().cofaces(0))>>
    : std::true_type {};
template <class complex>
struct ofcomplex {
  const complex& K;
  // The cofaces of cell c.
  auto of(std::uint32_t c) const { return K.cofaces(static_cast<int>(c)); }
};

// The number of axes of the cubical set K.
template <class complex>
int spacedimension(const complex& K) {
  if constexpr (ownspacedim<complex>::value)
    return K.spacedim();
  else
    return K.cell(0).spacedim();
}

// The generators in printed order: sorted by dimension, stable, as the generator list prints them.
template <class complex>
std::vector<std::uint32_t> printedorder(const complex& K, const numberchain& H) {
  std::vector<std::uint32_t> order(H.begin(), H.end());
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return K.dim(static_cast<int>(a)) < K.dim(static_cast<int>(b));
  });
  return order;
}

// pi of chains as classes, from pi of single cells. pi of a cell is kept once computed: the trees,
// the cavities, the completions and the certificate meet the same cells again, and pi through the
// reduced path's composed field is the dear part. Where a pi can be made per thread, the classes
// of many chains are summed on a pool's threads, which share the cells kept: a class, once
// written, never moves, so a thread reads what another kept while more are added.
template <class pifunction>
class classprojector {
 public:
  // `cells`: the number of cells of the complex, for an index from cell to generator;
  // `makepi`, if given, makes a pi for one more thread; `segment`: ints a part of the store.
  classprojector(pifunction& pi, const std::vector<std::uint32_t>& generators, int cells,
                 const cellsplit& split = {}, std::function<cellpi()> makepi = {},
                 std::size_t segment = std::size_t{1} << 20)
      : pi(pi),
        split(split),
        makepi(std::move(makepi)),
        segment(std::max<std::size_t>(1, segment)),
        own(generators.size()) {
    try {
      index.assign(static_cast<std::size_t>(cells), -1);
      at.reset(new std::atomic<std::uint32_t>[static_cast<std::size_t>(cells)]);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the tight representatives.";
    }
    for (std::size_t x = 0; x < static_cast<std::size_t>(cells); ++x)
      at[x].store(unknown, std::memory_order_relaxed);
    for (std::size_t k = 0; k < generators.size(); ++k)
      index[generators[k]] = static_cast<std::int32_t>(k);
  }
  classprojector(const classprojector&) = delete;
  classprojector& operator=(const classprojector&) = delete;

  // pi of the chain of the given cells (each once), increasing generator indices.
  template <class range>
  classvector operator()(const range& cells) {
    return sum(cells, own, pi);
  }
  classvector operator()(std::uint32_t x) {
    const auto [begin, end] = ofcell(x);
    return classvector(begin, end);
  }

  // pi of the cell x as increasing generator indices, valid as long as the projector.
  std::pair<const int*, const int*> ofcell(std::uint32_t x) { return ofcell(x, own, pi); }

  // pi of the chains chain(0), ..., chain(n - 1): on the threads of `pool` where a pi can be made
  // per thread, else in order on this one.
  template <class chainfunction>
  std::vector<classvector> ofeach(threadpool* pool, std::size_t n, chainfunction&& chain) {
    std::vector<classvector> classes(n);
    if (!pool || pool->size() < 2 || !makepi || n < 2) {
      for (std::size_t k = 0; k < n; ++k) classes[k] = (*this)(chain(k));
      return classes;
    }
    const auto count = static_cast<long long>(n);
    pool->parallelfor(0, count, count / (16LL * pool->size()) + 1, [&](long long b, long long e) {
      std::unique_ptr<threadworker> w = claim();
      for (long long k = b; k < e; ++k)
        classes[static_cast<std::size_t>(k)] =
            sum(chain(static_cast<std::size_t>(k)), w->scratch, w->pi);
      // A block that threw leaves its worker's sums half done: the worker goes with it.
      giveback(std::move(w));
    });
    return classes;
  }

 private:
  // One thread's sums and splits in progress, and where it keeps new classes.
  struct worker {
    explicit worker(std::size_t generators) : parity(generators, 0), splitparity(generators, 0) {}
    std::vector<char> parity, splitparity;
    std::vector<int> touched, splittouched, made;
    struct waiting {
      std::uint32_t cell, from;  // from: where its parts start in `pool`, unsplit before
    };
    std::vector<waiting> pending;
    std::vector<std::uint32_t> image, parts, pool;
    int* free = nullptr;      // the rest of its last claim of the store
    std::uint32_t place = 0;  // the store's index of `free`
    std::size_t left = 0;     // ints left there
  };
  struct threadworker {
    threadworker(std::size_t generators, cellpi pi) : scratch(generators), pi(std::move(pi)) {}
    worker scratch;
    cellpi pi;
  };
  std::unique_ptr<threadworker> claim() {
    {
      const std::lock_guard<std::mutex> lock(workersmutex);
      if (!idle.empty()) {
        std::unique_ptr<threadworker> w = std::move(idle.back());
        idle.pop_back();
        return w;
      }
    }
    try {
      return std::make_unique<threadworker>(own.parity.size(), makepi());
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the tight representatives.";
    }
  }
  void giveback(std::unique_ptr<threadworker> w) {
    const std::lock_guard<std::mutex> lock(workersmutex);
    try {
      idle.push_back(std::move(w));
    } catch (const std::bad_alloc&) {
      // A worker that cannot be kept is made again when needed.
    }
  }

  template <class range, class function>
  classvector sum(const range& cells, worker& w, function& f) {
    for (const std::uint32_t x : cells) {
      const auto [begin, end] = ofcell(x, w, f);
      for (const int* k = begin; k != end; ++k) {
        if (!w.parity[*k]) w.touched.push_back(*k);
        w.parity[*k] ^= 1;
      }
    }
    classvector result;
    for (const int k : w.touched) {
      if (w.parity[k]) result.push_back(k);
      w.parity[k] = 0;
    }
    w.touched.clear();
    std::sort(result.begin(), result.end());
    return result;
  }

  template <class function>
  std::pair<const int*, const int*> ofcell(std::uint32_t x, worker& w, function& f) {
    std::uint32_t a = at[x].load(std::memory_order_acquire);
    if (a == unknown) {
      if (split)
        splitinto(x, w, f);
      else
        direct(x, w, f);
      a = at[x].load(std::memory_order_acquire);
    }
    const int* p = stored(a);
    return {p + 1, p + 1 + *p};
  }
  bool known(std::uint32_t x) const { return at[x].load(std::memory_order_acquire) != unknown; }
  // The class kept at index a of the store: its length, then its generators.
  const int* stored(std::uint32_t a) const {
    return table.load(std::memory_order_acquire)[a / segment] + a % segment;
  }

  // Keeps pi of x from pi itself.
  template <class function>
  void direct(std::uint32_t x, worker& w, function& f) {
    f(x, w.image);
    w.made.clear();
    try {
      for (const std::uint32_t g : w.image) {
        const int k = g < index.size() ? index[g] : -1;
        if (k < 0) throw "Tight representatives: pi gives a cell that is no generator.";
        w.made.push_back(k);
      }
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the tight representatives.";
    }
    // pi of a cell is a toggled sum, no generator twice; sorted for the merges of classes.
    std::sort(w.made.begin(), w.made.end());
    keep(x, w);
  }
  // Keeps pi of x, splitting cells until they are asked directly; depth first without recursion,
  // since the chains of splits may be long. The parts of a cell wait in `pool` until they are
  // known, so that each cell is split once by a thread.
  template <class function>
  void splitinto(std::uint32_t x, worker& w, function& f) {
    w.pending.assign(1, {x, unsplit});
    w.pool.clear();
    while (!w.pending.empty()) {
      const std::size_t top = w.pending.size() - 1;
      const std::uint32_t t = w.pending[top].cell;
      // On one thread only an entry not yet split can have been kept meanwhile, as a part of a
      // later one; on several, another thread may have kept one split here, whose parts then
      // leave the pool.
      if (known(t)) {
        if (w.pending[top].from != unsplit) w.pool.resize(w.pending[top].from);
        w.pending.pop_back();
        continue;
      }
      if (w.pending[top].from == unsplit) {
        w.parts.clear();
        if (!split(t, w.parts)) {
          direct(t, w, f);
          w.pending.pop_back();
          continue;
        }
        w.pending[top].from = static_cast<std::uint32_t>(w.pool.size());
        bool ready = true;
        for (const std::uint32_t y : w.parts) {
          w.pool.push_back(y);
          if (!known(y)) {
            w.pending.push_back({y, unsplit});
            ready = false;
          }
        }
        if (!ready) continue;
      }
      // Every entry above this one is done, so its parts end the pool.
      const std::uint32_t from = w.pending[top].from;
      for (std::size_t j = from; j < w.pool.size(); ++j) {
        const int* p = stored(at[w.pool[j]].load(std::memory_order_acquire));
        for (const int* k = p + 1; k != p + 1 + *p; ++k) {
          if (!w.splitparity[*k]) w.splittouched.push_back(*k);
          w.splitparity[*k] ^= 1;
        }
      }
      w.pool.resize(from);
      w.made.clear();
      try {
        for (const int k : w.splittouched) {
          if (w.splitparity[k]) w.made.push_back(k);
          w.splitparity[k] = 0;
        }
      } catch (const std::bad_alloc&) {
        throw "Not enough memory for the tight representatives.";
      }
      w.splittouched.clear();
      std::sort(w.made.begin(), w.made.end());
      keep(t, w);
      w.pending.pop_back();
    }
  }
  // Writes w.made to the store as pi of x. The store grows by segments that never move; a thread
  // claims whole segments and fills them alone, so only the claim is shared. The table of the
  // segments grows into a new copy, and readers may still hold an earlier one, so all are kept.
  void keep(std::uint32_t x, worker& w) {
    const std::size_t n = w.made.size() + 1;
    if (w.left < n) claim(n, w);
    w.free[0] = static_cast<int>(w.made.size());
    std::copy(w.made.begin(), w.made.end(), w.free + 1);
    at[x].store(w.place, std::memory_order_release);
    w.free += n;
    w.place += static_cast<std::uint32_t>(n);
    w.left -= n;
  }
  // Gives w a new stretch of the store of at least n ints, whole segments.
  void claim(std::size_t n, worker& w) {
    const std::lock_guard<std::mutex> lock(storemutex);
    const std::size_t k = (n + segment - 1) / segment;
    const std::size_t first = claimed;
    if ((first + k) * segment >= unknown) throw "Not enough memory for the tight representatives.";
    try {
      std::unique_ptr<int[]> block(new int[k * segment]);
      blocks.push_back(std::move(block));
      if (first + k > tablesize) {
        const std::size_t size = std::max({first + k, 2 * tablesize, std::size_t{16}});
        std::unique_ptr<int*[]> grown(new int*[size]());
        if (!tables.empty())
          std::copy(tables.back().get(), tables.back().get() + first, grown.get());
        tables.push_back(std::move(grown));
        tablesize = size;
      }
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the tight representatives.";
    }
    int* block = blocks.back().get();
    int** t = tables.back().get();
    for (std::size_t j = 0; j < k; ++j) t[first + j] = block + j * segment;
    table.store(t, std::memory_order_release);
    claimed = first + k;
    w.free = block;
    w.place = static_cast<std::uint32_t>(first * segment);
    w.left = k * segment;
  }

  static constexpr std::uint32_t unknown = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t unsplit = std::numeric_limits<std::uint32_t>::max();
  pifunction& pi;
  cellsplit split;
  std::function<cellpi()> makepi;
  const std::size_t segment;        // ints a part of the store
  std::vector<std::int32_t> index;  // the generator index of each cell, -1 for none
  std::unique_ptr<std::atomic<std::uint32_t>[]> at;  // where pi of each cell is kept, or unknown
  std::atomic<int**> table{nullptr};                 // the store's segments by number
  std::vector<std::unique_ptr<int*[]>> tables;       // that table and its earlier copies
  std::vector<std::unique_ptr<int[]>> blocks;        // what owns the segments
  std::size_t tablesize = 0, claimed = 0;            // segments in the table, and claimed
  std::mutex storemutex, workersmutex;
  worker own;                                       // of the calls on the caller's thread
  std::vector<std::unique_ptr<threadworker>> idle;  // of the pool's blocks, between blocks
};

// The number of generators of each dimension, from 0 up to the highest.
template <class complex>
std::vector<int> countsbydimension(const complex& K, const std::vector<std::uint32_t>& generators) {
  std::vector<int> counts;
  for (const std::uint32_t g : generators) {
    const auto d = static_cast<std::size_t>(K.dim(static_cast<int>(g)));
    if (d >= counts.size()) counts.resize(d + 1, 0);
    ++counts[d];
  }
  return counts;
}

// A numbered map (pi or incl) as the callable that tightbasis reads.
inline auto mapfunction(const numbermap& m) {
  return [&m](std::uint32_t x, std::vector<std::uint32_t>& out) {
    const numberchain& image = m.imageof(x);
    out.assign(image.begin(), image.end());
  };
}

// The tight basis of K with the generators H and the maps pi and incl of a homology gradient
// vector field of K; throws if the certificate fails.
template <class complex, class pifunction, class inclfunction>
tightresult tightbasis(const complex& K, const numberchain& H, pifunction pi, inclfunction incl,
                       const tightoptions& options = {}) {
  const std::vector<std::uint32_t> generators = printedorder(K, H);
  const std::vector<int> counts = countsbydimension(K, generators);
  std::vector<int> firstof(counts.size() + 1, 0);
  for (std::size_t d = 0; d < counts.size(); ++d) firstof[d + 1] = firstof[d] + counts[d];
  classprojector<pifunction> classof(pi, generators, K.size(), options.split, options.threadpi);
  tightresult R;
  R.cycles.resize(counts.size());
  R.methods.assign(counts.size(), tightmethod::none);
  std::vector<char> mark;
  std::vector<std::uint32_t> image;
  try {
    mark.assign(static_cast<std::size_t>(K.size()), 0);
  } catch (const std::bad_alloc&) {
    throw "Not enough memory for the tight representatives.";
  }
  // incl(g) of the generator with printed index j, shortened.
  std::optional<cofaces> up;
  int updimension = -1;
  auto shortincl = [&](int j) {
    const std::uint32_t g = generators[static_cast<std::size_t>(j)];
    incl(g, image);
    std::vector<std::uint32_t> z;
    if constexpr (owncofaces<complex>::value) {
      z = shortened(K, ofcomplex<complex>{K}, image, mark);
    } else {
      const int k = K.dim(static_cast<int>(g));
      if (updimension != k) {
        up.reset();
        up.emplace(K, k);
        updimension = k;
      }
      z = shortened(K, *up, image, mark);
    }
    classvector c = classof(z);
    return tightcycle{std::move(z), std::move(c)};
  };

  // The greedy choice: candidates shortest first, each kept when its class is independent of
  // those kept; then the generators outside their span, by their shortened incl.
  auto choose = [&](std::size_t d, std::vector<tightcycle>& found) {
    std::vector<tightcycle>& cycles = R.cycles[d];
    std::stable_sort(found.begin(), found.end(), [](const tightcycle& a, const tightcycle& b) {
      return a.cells.size() < b.cells.size();
    });
    // A class met again is refused by the elimination itself: it is in the span of the classes
    // tried before it, all of which were kept or in the span of those kept.
    classbasis basis;
    for (tightcycle& z : found) {
      if (static_cast<int>(cycles.size()) == counts[d]) break;
      if (basis.add(z.classes)) cycles.push_back(std::move(z));
    }
    // pi(incl(g)) = g: the unit classes of the generators that lead no kept class complete the
    // basis. Leads are the greatest generators, so these are the first ones in printed order.
    for (int j = firstof[d]; j < firstof[d + 1] && static_cast<int>(cycles.size()) < counts[d];
         ++j) {
      if (basis.haslead(j)) continue;
      tightcycle z = shortincl(j);
      cycles.push_back(std::move(z));
    }
  };

  for (std::size_t d = 0; d < counts.size(); ++d) {
    if (counts[d] == 0) continue;
    std::vector<tightcycle> found;
    if constexpr (cubical<complex>) {
      std::vector<std::vector<std::uint32_t>> around;
      if (options.cavities && K.size() > 0 && static_cast<int>(d) + 1 == spacedimension(K) &&
          cavitycycles(K, around)) {
        std::vector<classvector> classes = classof.ofeach(
            options.pool, around.size(),
            [&](std::size_t k) -> const std::vector<std::uint32_t>& { return around[k]; });
        for (std::size_t k = 0; k < around.size(); ++k)
          if (!classes[k].empty()) found.push_back({std::move(around[k]), std::move(classes[k])});
        R.methods[d] = tightmethod::cavities;
      }
    }
    if (d == 0) {
      // One vertex is as short as a 0-cycle gets: each generator vertex stands for itself.
      for (int j = firstof[0]; j < firstof[1]; ++j) {
        std::vector<std::uint32_t> z{generators[static_cast<std::size_t>(j)]};
        classvector c = classof(z);
        found.push_back({std::move(z), std::move(c)});
      }
      R.methods[d] = tightmethod::generators;
    }
    if (R.methods[d] == tightmethod::none && d == 1) {
      int vertices = 0;
      for (int i = 0; i < K.size(); ++i) vertices += K.dim(i) == 0;
      loopsearch search;
      search.pool = options.pool;
      if (vertices > options.smallvertices) {
        search.ball = options.ball;
        search.perroot = options.perroot;
        std::vector<std::uint32_t> roots;
        auto root = [&](std::uint32_t v) {
          if (mark[v]) return;
          mark[v] = 1;
          roots.push_back(v);
        };
        for (int j = 0; j < firstof[2]; ++j) {
          const std::uint32_t g = generators[static_cast<std::size_t>(j)];
          if (K.dim(static_cast<int>(g)) == 0) root(g);
          if (K.dim(static_cast<int>(g)) == 1)
            for (const std::uint32_t v : K.boundary(static_cast<int>(g))) root(v);
        }
        const int step = std::max(1, vertices / std::max(1, options.seeds));
        int seen = 0;
        for (int i = 0; i < K.size(); ++i)
          if (K.dim(i) == 0 && seen++ % step == 0) root(static_cast<std::uint32_t>(i));
        for (const std::uint32_t v : roots) mark[v] = 0;
        search.roots = std::move(roots);
      }
      std::vector<loopcandidate> loops = shortloops(
          K, search, [&](std::uint32_t e) { return classof.ofcell(e); }, options.split);
      // Shortest first, the class of each key summed once: the same cycle, or another of its
      // class, is found from many roots (three candidates in four at 64^3).
      std::stable_sort(loops.begin(), loops.end(),
                       [](const loopcandidate& a, const loopcandidate& b) {
                         return a.cells.size() < b.cells.size();
                       });
      std::unordered_set<std::uint64_t> seen;
      std::vector<std::size_t> first;
      for (std::size_t k = 0; k < loops.size(); ++k)
        if (seen.insert(loops[k].key).second) first.push_back(k);
      std::vector<classvector> classes = classof.ofeach(
          options.pool, first.size(), [&](std::size_t k) -> const std::vector<std::uint32_t>& {
            return loops[first[k]].cells;
          });
      for (std::size_t k = 0; k < first.size(); ++k)
        found.push_back({std::move(loops[first[k]].cells), std::move(classes[k])});
      R.methods[d] = tightmethod::shortloops;
    }
    if (R.methods[d] == tightmethod::none) R.methods[d] = tightmethod::shortenedincl;
    choose(d, found);

    std::vector<tightcycle>& cycles = R.cycles[d];
    std::stable_sort(cycles.begin(), cycles.end(), [](const tightcycle& a, const tightcycle& b) {
      return a.cells.size() < b.cells.size();
    });
  }

  certifytight(K, counts, R, classof, options.pool);
  return R;
}

// The certificate of a tight basis R of K, for any R (tightbasis checks its own): throws the first
// failure (certificate.h), the same on the threads of `pool`, if given.
template <class complex, class pifunction>
void checktight(const complex& K, const numberchain& H, pifunction pi, const tightresult& R,
                threadpool* pool = nullptr) {
  const std::vector<std::uint32_t> generators = printedorder(K, H);
  classprojector<pifunction> classof(pi, generators, K.size());
  certifytight(K, countsbydimension(K, generators), R, classof, pool);
}

}  // namespace quarn::homology
