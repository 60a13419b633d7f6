#pragma once
// The closure of a filtered complex by sorting instead of hashing, for cell types whose faces are
// plain functions of their cells. The breadth-first closure takes the cells in element order and
// appends every face not yet present; its cells fall into generations: the input, then the faces
// the input appended, then the faces those appended, and so on. A generation's faces are made all
// at once, sorted by their vertex words and compared with the cells present of the same
// dimension, kept sorted the same way; the new ones get their numbers in the order in which the
// breadth-first closure first meets them. Every number, every face of the record, every check and
// every progress call is as in the hashed closure, but the hot loop touches memory in sequence:
// a hash probe on a large complex misses the cache nearly every time.
//
// No cell is kept as an object. While the closure runs, only the generation being met and the
// one it makes are held, as vertex words; once it is done, a cell is rebuilt from the record on
// demand: a simplex is its last face's vertices and then the last vertex of its first face, so
// the vertex cells alone keep their numbers. The computation reads the cells by number and
// through the record; only printing and lookups rebuild them. The first lookup or addition after
// the closure builds a hash table of the cells.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "cells/simplex.h"
#include "containers/hashset.h"
#include "containers/multitable.h"
#include "support/stopcheck.h"
#include "support/threadpool.h"

namespace quarn::homology {

// The boundary record of a closed complex in filter order, as `filteredcomplex` keeps it: cell n's
// faces, as filter numbers in face order, are faces[offsets[n] .. offsets[n + 1]).
struct closedrecord {
  const std::uint32_t* offsets = nullptr;
  const std::uint32_t* faces = nullptr;
};

// The closure for a cell type it does not serve: never active, so none of the other functions is
// called.
template <class celltype>
class compactclosure {
 public:
  // Whether the cells are held here (closed by `close`).
  bool active() const { return false; }
  // The number of cells.
  int size() const { return 0; }
  // Element number k, 0 <= k < size(), read through `record` once the cells are closed.
  const celltype& element(int, closedrecord) const {
    throw "Trying to get an element out of range.";
  }
  // The dimension of element k, without making it.
  int dim(int, closedrecord) const { return -1; }
  // The element number of c, -1 if c is absent.
  int find(const celltype&, closedrecord) const { return -1; }
  // Appends c unless it is present; its element number.
  int add(const celltype&, closedrecord) { return -1; }
  // Takes the closed cells back out of `record` before it is cleared, for another closure.
  void reopen(closedrecord) {}
  // Takes the cells of `cells` (which is emptied) if this closure can close them.
  bool cover(hashset<celltype>&) { return false; }
  // Closes the cells under faces, recording the boundaries as element numbers, with the checks,
  // failures and progress calls of the hashed closure; `full` is called (and must throw) when the
  // complex would hold more than `limit` cells. With `pool`, on its threads, in tasks of about
  // `grain` cells or faces; the result is the same for any pool and grain. The offsets may be
  // 4 bytes each: a closure by sorting records fewer than 2^31 faces (see `cover`).
  template <class offset>
  void close(void (*)(int), std::vector<offset>&, std::vector<std::uint32_t>&, int, void (*)(),
             threadpool* = nullptr, long long = 0) {}
};

template <>
class compactclosure<simplex> {
 public:
  bool active() const { return on; }
  int size() const { return count; }

  // By value: a closed cell exists only as its boundaries. O(dim^2) record reads and a binary
  // search per vertex.
  simplex element(int k, closedrecord record) const {
    if (k < 0 || k >= count) throw "Trying to get an element out of range.";
    if (closed == 0) {  // not closed yet, or the closure failed: the generation met, if any
      if (k < gen.first || gen.at(k) >= gen.dims.size())
        throw "Trying to get an element out of range.";
      return gen.cell(k);
    }
    if (k >= closed) return added[k - closed];
    const std::uint32_t* offsets = record.offsets;
    const std::uint32_t* faces = record.faces;
    const auto facesof = [&](std::uint32_t n) { return offsets[n + 1] - offsets[n]; };
    std::uint32_t n = static_cast<std::uint32_t>(closed - 1 - k);
    const int d = facesof(n) == 0 ? 0 : static_cast<int>(facesof(n)) - 1;
    int v[maxwidth + 1];
    for (int top = d; top > 0; --top) {
      // Leaving out the first vertex keeps the last one, down to the vertex cell.
      std::uint32_t x = n;
      while (facesof(x) != 0) x = faces[offsets[x]];
      v[top] = vertexof(closed - 1 - static_cast<int>(x));
      n = faces[offsets[n] + static_cast<std::uint32_t>(top)];
    }
    v[0] = vertexof(closed - 1 - static_cast<int>(n));
    return simplex(d, v);
  }

  int dim(int k, closedrecord record) const {
    if (closed == 0 || k < 0 || k >= closed) return element(k, record).dim();
    const std::uint32_t n = static_cast<std::uint32_t>(closed - 1 - k);
    const std::uint32_t faces = record.offsets[n + 1] - record.offsets[n];
    return faces == 0 ? 0 : static_cast<int>(faces) - 1;
  }

  int find(const simplex& c, closedrecord record) const {
    buildindex(record);
    return index.find(c);
  }

  int add(const simplex& c, closedrecord record) {
    buildindex(record);
    const int k = index.insert(c);
    if (k == count) {
      added[count - closed] = c;
      ++count;
    }
    return k;
  }

  // Before another closure: the cells, rebuilt, become its input.
  void reopen(closedrecord record) {
    if (closed == 0) {
      // A failed closure keeps only the generation it met: the cells before it are gone.
      if (gen.first != 0 || static_cast<int>(gen.dims.size()) != count)
        throw "The complex was left partly closed by a failed closure.";
      return;
    }
    cellwords input;
    int stride = 1;
    for (int i = 0; i < count; ++i) stride = std::max(stride, element(i, record).dim() + 1);
    input.start(0, count, stride);
    for (int i = 0; i < count; ++i) input.set(i, element(i, record));
    gen = std::move(input);
    closed = 0;
    multitable<simplex>(1024).swap(added);
    std::vector<std::uint64_t>().swap(vertexcells);
  }

  // Simplices of up to `maxwidth` vertices; larger ones are rare and hashed.
  bool cover(hashset<simplex>& cells) {
    const int n = cells.size();
    if (n == 0) return false;
    // The faces of a generation are told apart by their places in the record, in 31 bits.
    long long faces = 0;
    for (int i = 0; i < n; ++i) {
      const int d = cells.element(i).dim();
      if (d > maxwidth) return false;
      faces += d > 0 ? (d + 1) * ((1LL << d) - 1) : 0;
    }
    if (faces >= unnamed) return false;
    int stride = 1;
    for (int i = 0; i < n; ++i) stride = std::max(stride, cells.element(i).dim() + 1);
    multitable<simplex> items;
    cells.moveitems(items);  // no copy: the set is left empty, its table freed first
    gen.start(0, n, stride);
    for (int i = 0; i < n; ++i) gen.set(i, items[i]);
    count = n;
    closed = 0;
    on = true;
    return true;
  }

  template <class offset>
  void close(void (*progress)(int), std::vector<offset>& faceoffsets,
             std::vector<std::uint32_t>& facecells, int limit, void (*full)(),
             threadpool* pool = nullptr, long long grain = defaultgrain) {
    threadpool one(1);
    try {
      run(progress, faceoffsets, facecells, limit, full, pool ? *pool : one, std::max(grain, 1LL));
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the boundaries of the complex.";
    }
  }

 private:
  static constexpr int maxwidth = 8;     // the most vertices of a face
  static constexpr int batchcells = 64;  // cells between two looks at the progress, as hashed

  // The cells of one generation, numbers first .. first + size - 1: `stride` vertex words and a
  // dimension each. The vertex cells' numbers are kept apart as well (see `vertexcells`).
  struct cellwords {
    int first = 0;
    int stride = 1;
    std::vector<std::uint32_t> words;
    std::vector<std::int8_t> dims;
    void start(int from, long long size, int width) {
      first = from;
      stride = width;
      words.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(width), 0);
      dims.assign(static_cast<std::size_t>(size), 0);
    }
    std::size_t at(long long i) const { return static_cast<std::size_t>(i - first); }
    int dim(long long i) const { return dims[at(i)]; }
    int facecount(long long i) const { return dim(i) > 0 ? dim(i) + 1 : 0; }
    const std::uint32_t* vertices(long long i) const {
      return words.data() + at(i) * static_cast<std::size_t>(stride);
    }
    void set(long long i, int d, const std::uint32_t* v) {
      dims[at(i)] = static_cast<std::int8_t>(d);
      std::copy(v, v + d + 1, words.data() + at(i) * static_cast<std::size_t>(stride));
    }
    void set(long long i, const simplex& s) {
      std::uint32_t v[maxwidth + 1];
      for (int k = 0; k <= s.dim(); ++k) v[k] = static_cast<std::uint32_t>(s[k]);
      set(i, s.dim(), v);
    }
    simplex cell(long long i) const {
      int v[maxwidth + 1];
      for (int k = 0; k <= dim(i); ++k) v[k] = static_cast<int>(vertices(i)[k]);
      return simplex(dim(i), v);
    }
  };

  // The vertex of vertex cell k (element number).
  int vertexof(int k) const {
    const std::uint64_t key = std::uint64_t{static_cast<std::uint32_t>(k)} << 32;
    const auto p = std::lower_bound(vertexcells.begin(), vertexcells.end(), key);
    if (p == vertexcells.end() || *p >> 32 != key >> 32) throw "Wrong boundary record.";
    return static_cast<int>(static_cast<std::uint32_t>(*p));
  }
  // Appends the vertex cells of `cells` to `vertexcells`, which stays in element order.
  void keepvertices(const cellwords& cells) {
    for (std::size_t i = 0; i < cells.dims.size(); ++i)
      if (cells.dims[i] == 0)
        vertexcells.push_back(
            std::uint64_t{static_cast<std::uint32_t>(cells.first + static_cast<int>(i))} << 32 |
            cells.words[i * static_cast<std::size_t>(cells.stride)]);
  }

  // A face made in this generation: its vertices, then its place in the record, which is its
  // place in the closure's order too.
  template <int W>
  struct made {
    made() {}  // left unset: the arrays of faces are written in full before they are read
    std::uint32_t v[W];
    std::uint32_t at;
  };
  // In the record while a generation is met: the first place of a face not present yet, with the
  // number of its group among the generation's new faces of all widths. Its other places hold
  // `later` until it is named: no element number is that high, so no check stops there.
  static constexpr std::uint32_t unnamed = std::uint32_t{1} << 31;
  static constexpr std::uint32_t later = unnamed - 1;
  static_assert(hashset<simplex>::maxsize < later, "an element number is below `later`");
  // Cells or faces a task takes by default: enough to outweigh handing it out.
  static constexpr long long defaultgrain = 1 << 16;
  // The most counts the buckets of one width take, tasks times buckets: 16 MiB.
  static constexpr long long maxbucketcounts = 1 << 22;
  // The number of tasks of `grain` that cover n.
  static std::size_t blocksof(long long n, long long grain) {
    return n <= 0 ? 0 : static_cast<std::size_t>((n + grain - 1) / grain);
  }

  // What a task of a generation's cells finds: where its stretch of the record begins, its
  // widest cell and its cells of each dimension; then how many new faces it meets first, the number
  // of the first of them, and whether one of its faces is present too early.
  struct blockcount {
    std::uint64_t start = 0;
    int high = 0;
    std::uint32_t ofdim[maxwidth + 1] = {};
    long long firsts = 0;
    long long rank = 0;
    bool early = false;
  };
  // A cell present: its vertices and its element number.
  template <int W>
  struct present {
    std::uint32_t v[W];
    std::uint32_t number;
  };
  template <int W>
  static bool samevertices(const std::uint32_t* a, const std::uint32_t* b) {
    for (int k = 0; k < W; ++k)
      if (a[k] != b[k]) return false;
    return true;
  }
  template <int W>
  static bool before(const std::uint32_t* a, const std::uint32_t* b) {
    for (int k = 0; k < W; ++k)
      if (a[k] != b[k]) return a[k] < b[k];
    return false;
  }

  // The sorted cells present and this generation's faces, of every width.
  template <int... W>
  struct tables {
    std::tuple<std::vector<present<W>>...> cells;
    std::tuple<std::vector<made<W>>...> faces;
    std::vector<std::uint32_t> groups[sizeof...(W)];  // where each new face's stretch starts, ends
  };
  using alltables = tables<1, 2, 3, 4, 5, 6, 7, 8>;

  // The progress calls of the hashed closure, replayed: it takes the cells in batches of 64,
  // each ending where the complex ended when it began, and reports about every 65536 cells.
  struct replay {
    void (*progress)(int);
    long long next = 0;
    long long reported = 0;
    // Replays the batches that start before `end` (the end of the generation whose new cells
    // were first met by the cells `firstowners`, in order, and that `size` cells preceded) and
    // that end at or before cell `stop`, whose batch fails.
    void batches(long long end, long long size, const std::vector<std::uint32_t>& firstowners,
                 long long stop) {
      std::size_t p = 0;
      while (next < end) {
        while (p < firstowners.size() && firstowners[p] < next) ++p;
        const long long cells = size + static_cast<long long>(p);
        const long long last = cells - next > batchcells ? next + batchcells : cells;
        if (last > stop) return;
        next = last;
        poll();
        if (progress && next - reported >= 65536) {
          progress(static_cast<int>(next));
          reported = next;
        }
      }
    }
  };

  template <class offset>
  void run(void (*progress)(int), std::vector<offset>& faceoffsets,
           std::vector<std::uint32_t>& facecells, int limit, void (*full)(), threadpool& pool,
           long long grain) {
    hashset<simplex>(1024).swap(index);  // the closure appends: a table made before is stale
    indexed = false;
    std::vector<std::uint64_t>().swap(vertexcells);
    keepvertices(gen);
    const cellwords& cells = gen;  // the generation met, read on every thread
    alltables t;
    // The highest and lowest dimension, and the bounds of the record.
    struct bound {
      int top = 0;
      int low = maxwidth;
      long long cells = 0;
      long long faces = 0;
      std::uint32_t lowest = UINT32_MAX;
      std::uint32_t highest = 0;
    };
    std::vector<bound> bounds(blocksof(count, grain));
    pool.parallelfor(0, count, grain, [&](long long b, long long e) {
      bound& x = bounds[static_cast<std::size_t>(b / grain)];
      for (long long i = b; i < e; ++i) {
        const int d = cells.dim(i);
        x.top = std::max(x.top, d);
        x.low = std::min(x.low, d);
        x.cells += (1LL << (d + 1)) - 1;
        x.faces += d > 0 ? (d + 1) * ((1LL << d) - 1) : 0;
        for (int k = 0; k <= d; ++k) {
          const std::uint32_t v = cells.vertices(i)[k];
          x.lowest = std::min(x.lowest, v);
          x.highest = std::max(x.highest, v);
        }
      }
      poll(stopcheck::pollsteps);
    });
    int top = 0;
    int low = maxwidth;
    long long cellbound = 0;
    long long facebound = 0;
    lowest = UINT32_MAX;
    highest = 0;
    for (const bound& x : bounds) {
      lowest = std::min(lowest, x.lowest);
      highest = std::max(highest, x.highest);
      top = std::max(top, x.top);
      low = std::min(low, x.low);
      cellbound += x.cells;
      facebound += x.faces;
    }
    // The cells present of each dimension below the top one, for the faces to meet.
    if (low < top)
      for (int i = 0; i < count; ++i)
        if (cells.dim(i) < top)
          withwidth(cells.dim(i) + 1, [&](auto w) {
            addpresent<decltype(w)::value>(t, cells.vertices(i), static_cast<std::uint32_t>(i));
          });
    for (int w = 1; w <= top && w <= maxwidth; ++w)
      withwidth(w, [&](auto x) { sortpresent<decltype(x)::value>(t); });
    // The record never outgrows the closures of the cells present: reserved once, it grows
    // without a copy, and what the closure does not use is never touched.
    try {
      faceoffsets.reserve(static_cast<std::size_t>(std::min<long long>(cellbound, limit)) + 1);
      facecells.reserve(static_cast<std::size_t>(facebound));
    } catch (const std::bad_alloc&) {  // then it grows as it goes
    }
    replay counter{progress};
    std::vector<std::uint32_t> firstowners;
    std::vector<blockcount> blocks;
    int begin = 0;
    int end = count;
    std::uint64_t total = 0;
    while (begin < end) {
      // The record's stretch of each cell of the generation, then its faces, by width.
      generationstart = total;
      blocks.assign(blocksof(end - begin, grain), blockcount());
      const auto blockof = [&](long long b) -> blockcount& {
        return blocks[static_cast<std::size_t>((b - begin) / grain)];
      };
      pool.parallelfor(begin, end, grain, [&](long long b, long long e) {
        blockcount& x = blockof(b);
        for (long long i = b; i < e; ++i) {
          x.start += static_cast<std::uint64_t>(cells.facecount(i));
          x.high = std::max(x.high, cells.dim(i));
          ++x.ofdim[cells.dim(i)];
        }
        poll(stopcheck::pollsteps);
      });
      int high = 0;
      for (blockcount& x : blocks) {
        const std::uint64_t faces = x.start;
        x.start = total;
        total += faces;
        high = std::max(high, x.high);
      }
      faceoffsets.resize(static_cast<std::size_t>(end));
      facecells.resize(total);
      pool.parallelfor(begin, end, grain, [&](long long b, long long e) {
        std::uint64_t at = blockof(b).start;
        for (long long i = b; i < e; ++i) {
          faceoffsets[static_cast<std::size_t>(i)] = static_cast<offset>(at);
          at += static_cast<std::uint64_t>(cells.facecount(i));
        }
      });
      for (int w = high + 1; w <= maxwidth; ++w)  // no face of these widths is made any more
        withwidth(w, [&](auto x) {
          std::vector<present<decltype(x)::value>>().swap(cellsof<decltype(x)::value>(t));
        });
      std::uint32_t groups = 0;
      std::uint32_t base[maxwidth + 2] = {};  // the first group of each width
      for (int w = 1; w <= high; ++w)
        withwidth(w, [&](auto x) {
          base[w] = groups;
          meet<decltype(x)::value>(t, begin, end, facecells, groups, blocks, pool, grain);
        });
      base[high + 1] = groups;
      // In the closure's order: the first place of a new face names it, and a face present with a
      // lower number than its cell, or a new face the full complex cannot take, fails there.
      // Each task counts the new faces it meets first, up to a face present too early.
      pool.parallelfor(begin, end, grain, [&](long long b, long long e) {
        blockcount& x = blockof(b);
        for (long long i = b; i < e; ++i) {
          const std::uint32_t* record = facecells.data() + faceoffsets[static_cast<std::size_t>(i)];
          const int faces = cells.facecount(i);
          for (int j = 0; j < faces; ++j) {
            const std::uint32_t v = record[j];
            if (v & unnamed) {
              ++x.firsts;
            } else if (v < static_cast<std::uint32_t>(i)) {
              x.early = true;
              return;
            }
          }
        }
        poll(stopcheck::pollsteps);
      });
      // The counts in order give each task its first number, up to the task where the closure
      // fails, whose cells are then taken one by one to find where.
      const long long room = static_cast<long long>(limit) - end;
      long long named = 0;         // before cell `stop`
      long long stop = LLONG_MAX;  // the cell at which the hashed closure fails
      bool early = false;
      for (std::size_t k = 0; k < blocks.size() && stop == LLONG_MAX; ++k) {
        blockcount& x = blocks[k];
        x.rank = named;
        if (!x.early && named + x.firsts <= room) {
          named += x.firsts;
          continue;
        }
        const long long first = begin + static_cast<long long>(k) * grain;
        for (long long i = first; i < std::min<long long>(end, first + grain); ++i) {
          const std::uint32_t* record = facecells.data() + faceoffsets[static_cast<std::size_t>(i)];
          const int faces = cells.facecount(i);
          long long here = named;
          for (int j = 0; j < faces && stop == LLONG_MAX; ++j) {
            const std::uint32_t v = record[j];
            if (v & unnamed) {
              if (here == room) stop = i;
              ++here;
            } else if (v < static_cast<std::uint32_t>(i)) {
              stop = i;
              early = true;
            }
          }
          if (stop != LLONG_MAX) break;
          named = here;
        }
      }
      // The new faces before the failure, if any, named in parallel: each task from its first
      // number on, into the next generation's words, made first.
      const long long last = stop == LLONG_MAX ? end : stop;
      firstowners.resize(static_cast<std::size_t>(named));
      next.start(end, named, std::max(high, 1));
      pool.parallelfor(begin, last, grain, [&](long long b, long long e) {
        long long rank = blockof(b).rank;
        for (long long i = b; i < e; ++i) {
          const std::uint32_t* record = facecells.data() + faceoffsets[static_cast<std::size_t>(i)];
          const int faces = cells.facecount(i);
          for (int j = 0; j < faces; ++j) {
            const std::uint32_t v = record[j];
            if (!(v & unnamed)) continue;
            const std::uint32_t g = v & ~unnamed;
            int w = 1;
            while (g >= base[w + 1]) ++w;
            withwidth(w, [&](auto x) {
              name<decltype(x)::value>(t, g - base[w], static_cast<std::uint32_t>(end + rank),
                                       facecells);
            });
            firstowners[static_cast<std::size_t>(rank++)] = static_cast<std::uint32_t>(i);
          }
        }
        poll(stopcheck::pollsteps);
      });
      counter.batches(end, end, firstowners, stop);
      if (early) throw "Boundary cell appears too early in the filter.";
      if (stop != LLONG_MAX) full();
      for (int w = 1; w <= high; ++w)
        withwidth(w, [&](auto x) { spread<decltype(x)::value>(t, facecells, pool, grain); });
      // The next generation's faces are narrower than this one's widest: those cells are not met
      // again.
      for (int w = 1; w <= high; ++w)
        withwidth(w, [&](auto x) {
          constexpr int W = decltype(x)::value;
          if (W < high) settle<W>(t);
          std::vector<made<W>>().swap(facesof<W>(t));
          if (W == high) std::vector<present<W>>().swap(cellsof<W>(t));
        });
      begin = end;
      end += static_cast<int>(named);
      count = end;
      keepvertices(next);
      gen = std::move(next);
      next = cellwords();
    }
    gen = cellwords();
    closed = count;
  }

  // Sorts the `size` records at `a` stably by `words` 32-bit words, `word(x, k)` the k-th least
  // significant of x's key, 16 bits a pass; a pass whose digit is the same in every record is
  // skipped, so keys of a small range cost few passes. Linear, where a comparison sort on the
  // nearly ordered faces of a closure falls into its worst case. On the pool, each task counts and
  // moves its own part: the parts' counts, digit by digit and part after part, give every record
  // the place a single pass would give it.
  template <class record, class wordof>
  static void radixsort(record* a, std::size_t size, wordof word, int words, threadpool& pool,
                        long long grain) {
    if (size < 2) return;
    constexpr std::size_t digits = 65536;
    const long long n = static_cast<long long>(size);
    const long long most =
        std::min<long long>(static_cast<long long>(blocksof(n, grain)), 2LL * pool.size());
    const long long part = (n + most - 1) / most;
    const long long parts = (n + part - 1) / part;
    std::vector<record> buffer(size);
    record* from = a;
    record* to = buffer.data();
    std::vector<std::uint32_t> count(static_cast<std::size_t>(parts) * digits);
    std::vector<std::uint32_t> sum(digits);
    for (int pass = 0; pass < 2 * words; ++pass) {
      const int k = pass / 2;
      const int shift = 16 * (pass % 2);
      const auto digit = [&](const record& x) { return (word(x, k) >> shift) & 0xFFFF; };
      pool.parallelfor(0, n, part, [&](long long b, long long e) {
        std::uint32_t* c = count.data() + static_cast<std::size_t>(b / part) * digits;
        std::fill(c, c + digits, 0);
        for (long long i = b; i < e; ++i) ++c[digit(from[i])];
        poll(stopcheck::pollsteps);
      });
      // The totals per digit, then each part's first place per digit, in stretches of digits.
      constexpr long long stretch = 4096;
      pool.parallelfor(0, digits, stretch, [&](long long b, long long e) {
        std::fill(sum.begin() + b, sum.begin() + e, 0);
        for (long long p = 0; p < parts; ++p) {
          const std::uint32_t* c = count.data() + static_cast<std::size_t>(p) * digits;
          for (long long d = b; d < e; ++d) sum[static_cast<std::size_t>(d)] += c[d];
        }
      });
      if (sum[digit(from[0])] == size) continue;
      std::uint32_t running = 0;
      for (std::uint32_t& s : sum) {
        const std::uint32_t here = s;
        s = running;
        running += here;
      }
      pool.parallelfor(0, digits, stretch, [&](long long b, long long e) {
        for (long long p = 0; p < parts; ++p) {
          std::uint32_t* c = count.data() + static_cast<std::size_t>(p) * digits;
          for (long long d = b; d < e; ++d) {
            const std::uint32_t here = c[d];
            c[d] = sum[static_cast<std::size_t>(d)];
            sum[static_cast<std::size_t>(d)] += here;
          }
        }
      });
      pool.parallelfor(0, n, part, [&](long long b, long long e) {
        std::uint32_t* c = count.data() + static_cast<std::size_t>(b / part) * digits;
        for (long long i = b; i < e; ++i) to[c[digit(from[i])]++] = from[i];
        poll(stopcheck::pollsteps);
      });
      std::swap(from, to);
    }
    if (from != a)
      pool.parallelfor(0, n, part,
                       [&](long long b, long long e) { std::copy(from + b, from + e, a + b); });
  }

  // The same sort on the calling thread, for a bucket of a few thousand records: 11 bits a pass,
  // so that the counts stay small beside the records, all of them taken in one read. `buffer`
  // and `histogram` are the caller's, kept from one bucket to the next.
  template <class record, class wordof>
  static void sortalone(record* a, std::size_t size, wordof word, int words,
                        std::vector<record>& buffer, std::vector<std::uint32_t>& histogram) {
    if (size < 2) return;
    constexpr int bits = 11;
    constexpr std::size_t digits = std::size_t{1} << bits;
    constexpr int perword = (32 + bits - 1) / bits;
    const int passes = perword * words;
    const auto digit = [&](const record& x, int pass) {
      return static_cast<std::size_t>((word(x, pass / perword) >> (bits * (pass % perword))) &
                                      (digits - 1));
    };
    histogram.assign(static_cast<std::size_t>(passes) * digits, 0);
    for (std::size_t i = 0; i < size; ++i)
      for (int pass = 0; pass < passes; ++pass)
        ++histogram[static_cast<std::size_t>(pass) * digits + digit(a[i], pass)];
    buffer.resize(size);
    record* from = a;
    record* to = buffer.data();
    for (int pass = 0; pass < passes; ++pass) {
      std::uint32_t* c = histogram.data() + static_cast<std::size_t>(pass) * digits;
      if (c[digit(from[0], pass)] == size) continue;
      std::uint32_t running = 0;
      for (std::size_t d = 0; d < digits; ++d) {
        const std::uint32_t here = c[d];
        c[d] = running;
        running += here;
      }
      for (std::size_t i = 0; i < size; ++i) to[c[digit(from[i], pass)]++] = from[i];
      std::swap(from, to);
    }
    if (from != a) std::copy(from, from + size, a);
  }

  // Calls f with std::integral_constant<int, w>, 1 <= w <= maxwidth.
  template <class function>
  static void withwidth(int w, function&& f) {
    switch (w) {
      case 1:
        f(std::integral_constant<int, 1>{});
        break;
      case 2:
        f(std::integral_constant<int, 2>{});
        break;
      case 3:
        f(std::integral_constant<int, 3>{});
        break;
      case 4:
        f(std::integral_constant<int, 4>{});
        break;
      case 5:
        f(std::integral_constant<int, 5>{});
        break;
      case 6:
        f(std::integral_constant<int, 6>{});
        break;
      case 7:
        f(std::integral_constant<int, 7>{});
        break;
      case 8:
        f(std::integral_constant<int, 8>{});
        break;
      default:
        break;
    }
  }

  template <int W>
  static std::vector<present<W>>& cellsof(alltables& t) {
    return std::get<W - 1>(t.cells);
  }
  template <int W>
  static std::vector<made<W>>& facesof(alltables& t) {
    return std::get<W - 1>(t.faces);
  }
  template <int W>
  static std::vector<std::uint32_t>& groupsof(alltables& t) {
    return t.groups[W - 1];
  }

  template <int W>
  static void addpresent(alltables& t, const std::uint32_t* v, std::uint32_t number) {
    present<W> p;
    for (int k = 0; k < W; ++k) p.v[k] = v[k];
    p.number = number;
    cellsof<W>(t).push_back(p);
  }
  template <int W>
  static void sortpresent(alltables& t) {
    std::vector<present<W>>& c = cellsof<W>(t);
    std::sort(c.begin(), c.end(),
              [](const present<W>& a, const present<W>& b) { return before<W>(a.v, b.v); });
  }

  // Makes the faces of width W of the cells begin .. end - 1 and sorts them; writes into the
  // record the number of each face present and, at the first place of each face not present,
  // `unnamed` with the number of its group (counted on from `groups`), `later` at its others.
  // Each task of `blocks` makes its cells' faces; then each task of sorted faces, cut where a
  // face changes, counts its new faces and, once the counts give it its first group, marks them.
  template <int W>
  void meet(alltables& t, int begin, int end, std::vector<std::uint32_t>& facecells,
            std::uint32_t& groups, std::vector<blockcount>& blocks, threadpool& pool,
            long long grain) const {
    std::vector<made<W>>& faces = facesof<W>(t);
    std::vector<std::uint32_t>& stretches = groupsof<W>(t);
    faces.clear();
    stretches.clear();
    std::size_t madecount = 0;
    for (const blockcount& x : blocks) madecount += std::size_t{x.ofdim[W]} * (W + 1);
    if (madecount == 0) return;
    // The faces go straight into buckets of the high bits of their first vertex, about a quarter
    // task each, so that sorting a bucket needs a second copy of that bucket alone. Each task of
    // cells counts its faces per bucket; the counts, bucket by bucket and task after task, give
    // every face its place, in the closure's order within its bucket.
    const std::size_t tasks = blocks.size();
    const long long target = std::max(1LL, grain / 4);
    const long long wanted = std::min<long long>(
        static_cast<long long>((madecount + static_cast<std::size_t>(target) - 1) /
                               static_cast<std::size_t>(target)),
        std::max<long long>(1, maxbucketcounts / static_cast<long long>(tasks)));
    const std::uint64_t span = highest - lowest;
    int shift = 0;
    while ((span >> shift) + 1 > static_cast<std::uint64_t>(wanted)) ++shift;
    const std::size_t buckets = static_cast<std::size_t>(span >> shift) + 1;
    const auto bucketof = [&](std::uint32_t v) {
      return static_cast<std::size_t>(std::uint64_t{v - lowest} >> shift);
    };
    std::vector<std::uint32_t> place(tasks * buckets);
    pool.parallelfor(begin, end, grain, [&](long long b, long long e) {
      std::uint32_t* c = place.data() + static_cast<std::size_t>((b - begin) / grain) * buckets;
      for (long long i = b; i < e; ++i) {
        if (gen.dim(i) != W) continue;
        const std::uint32_t* s = gen.vertices(i);
        ++c[bucketof(s[1])];  // face 0 leaves out the first vertex
        c[bucketof(s[0])] += W;
      }
      poll(stopcheck::pollsteps);
    });
    std::vector<std::uint32_t> edges(buckets + 1);  // where each bucket starts
    std::uint32_t running = 0;
    for (std::size_t q = 0; q < buckets; ++q) {
      edges[q] = running;
      for (std::size_t k = 0; k < tasks; ++k) {
        const std::uint32_t here = place[k * buckets + q];
        place[k * buckets + q] = running;
        running += here;
      }
    }
    edges[buckets] = running;
    faces.resize(madecount);
    pool.parallelfor(begin, end, grain, [&](long long b, long long e) {
      const std::size_t k = static_cast<std::size_t>((b - begin) / grain);
      std::uint32_t* c = place.data() + k * buckets;
      std::uint32_t at = static_cast<std::uint32_t>(blocks[k].start - generationstart);
      for (long long i = b; i < e; ++i) {
        if (gen.dim(i) != W) {
          at += static_cast<std::uint32_t>(gen.facecount(i));
          continue;
        }
        const std::uint32_t* s = gen.vertices(i);
        for (int j = 0; j <= W; ++j) {
          made<W>& f = faces[c[bucketof(j == 0 ? s[1] : s[0])]++];
          for (int k = 0, m = 0; k <= W; ++k)
            if (k != j) f.v[m++] = s[k];
          f.at = at++;
        }
      }
      poll(stopcheck::pollsteps);
    });
    std::vector<std::uint32_t>().swap(place);
    // In the closure's order within each bucket, so a stable sort of each by the vertices keeps
    // that order among equal faces, and the buckets in order are the whole array sorted. The
    // buckets of their expected size are sorted one a task; a larger one, where many faces share
    // the high bits of a first vertex, on the whole pool.
    const std::size_t large = 2 * static_cast<std::size_t>(target);
    const auto word = [](const made<W>& f, int k) { return f.v[W - 1 - k]; };
    pool.parallelfor(0, static_cast<long long>(buckets), 1, [&](long long b, long long e) {
      std::vector<made<W>> buffer;
      std::vector<std::uint32_t> histogram;
      for (long long q = b; q < e; ++q) {
        const std::size_t from = edges[static_cast<std::size_t>(q)];
        const std::size_t n = edges[static_cast<std::size_t>(q) + 1] - from;
        if (n <= large) sortalone(faces.data() + from, n, word, W, buffer, histogram);
      }
      poll(stopcheck::pollsteps);
    });
    for (std::size_t q = 0; q < buckets; ++q) {
      const std::size_t n = edges[q + 1] - edges[q];
      if (n > large) radixsort(faces.data() + edges[q], n, word, W, pool, grain);
    }
    const std::size_t n = faces.size();
    // The first face at or after s that differs from the one before it: by doubling steps, then
    // halving, so that a face shared by many cells costs no more than a logarithm per task.
    const auto groupstart = [&](std::size_t s) {
      if (s == 0 || s >= n) return std::min(s, n);
      const std::uint32_t* v = faces[s - 1].v;
      std::size_t same = s - 1;
      std::size_t step = 1;
      std::size_t other = s;
      while (other < n && samevertices<W>(faces[other].v, v)) {
        same = other;
        step *= 2;
        other = std::min(n, same + step);
      }
      while (other - same > 1) {
        const std::size_t middle = same + (other - same) / 2;
        if (samevertices<W>(faces[middle].v, v))
          same = middle;
        else
          other = middle;
      }
      return other;
    };
    const std::vector<present<W>>& cells = cellsof<W>(t);
    const auto lessthan = [](const present<W>& c, const made<W>& f) { return before<W>(c.v, f.v); };
    const std::size_t facetasks = blocksof(static_cast<long long>(n), grain);
    std::vector<std::uint32_t> newcount(facetasks);
    std::uint32_t* record = facecells.data() + generationstart;
    // Over the faces of task k: counts its new faces, or marks them from group `first` on.
    const auto meettask = [&](std::size_t k, bool mark, std::uint32_t first) {
      const std::size_t from = groupstart(k * static_cast<std::size_t>(grain));
      const std::size_t to = groupstart((k + 1) * static_cast<std::size_t>(grain));
      if (from >= to) return std::uint32_t{0};
      auto c = std::lower_bound(cells.begin(), cells.end(), faces[from], lessthan);
      std::uint32_t fresh = 0;
      for (std::size_t a = from; a < to;) {
        std::size_t b = a + 1;
        while (b < to && samevertices<W>(faces[b].v, faces[a].v)) ++b;
        while (c != cells.end() && before<W>(c->v, faces[a].v)) ++c;
        const bool known = c != cells.end() && samevertices<W>(c->v, faces[a].v);
        if (!known) ++fresh;
        if (mark) {
          if (known) {
            for (std::size_t q = a; q < b; ++q) record[faces[q].at] = c->number;
          } else {
            const std::uint32_t g = first + fresh - 1;
            stretches[2 * (g - groups)] = static_cast<std::uint32_t>(a);
            stretches[2 * (g - groups) + 1] = static_cast<std::uint32_t>(b);
            record[faces[a].at] = unnamed | g;
            for (std::size_t q = a + 1; q < b; ++q) record[faces[q].at] = later;
          }
        }
        a = b;
      }
      return fresh;
    };
    pool.parallelfor(0, static_cast<long long>(facetasks), 1, [&](long long b, long long e) {
      for (long long k = b; k < e; ++k)
        newcount[static_cast<std::size_t>(k)] = meettask(static_cast<std::size_t>(k), false, 0);
      poll(stopcheck::pollsteps);
    });
    std::uint32_t fresh = 0;
    for (std::uint32_t& c : newcount) {
      const std::uint32_t here = c;
      c = groups + fresh;
      fresh += here;
    }
    stretches.resize(2 * std::size_t{fresh});
    pool.parallelfor(0, static_cast<long long>(facetasks), 1, [&](long long b, long long e) {
      for (long long k = b; k < e; ++k)
        meettask(static_cast<std::size_t>(k), true, newcount[static_cast<std::size_t>(k)]);
      poll(stopcheck::pollsteps);
    });
    groups += fresh;
  }

  // Gives new face `group` of width W the element number `number`: appends it and writes the
  // number into the record at its first place, and in place of that place for `spread`.
  template <int W>
  void name(alltables& t, std::uint32_t group, std::uint32_t number,
            std::vector<std::uint32_t>& facecells) {
    std::vector<made<W>>& faces = facesof<W>(t);
    const std::uint32_t first = groupsof<W>(t)[2 * group];
    next.set(number, W - 1, faces[first].v);
    facecells[generationstart + faces[first].at] = number;
    faces[first].at = number;  // kept for the merge, and for `spread`
  }

  // Writes the number of every named face of width W at its other places in the record, in
  // tasks of faces: apart from the naming, whose tasks read the places of their cells.
  template <int W>
  void spread(alltables& t, std::vector<std::uint32_t>& facecells, threadpool& pool,
              long long grain) const {
    const std::vector<made<W>>& faces = facesof<W>(t);
    const std::vector<std::uint32_t>& stretches = groupsof<W>(t);
    std::uint32_t* record = facecells.data() + generationstart;
    pool.parallelfor(0, static_cast<long long>(stretches.size() / 2), grain,
                     [&](long long b, long long e) {
                       for (long long g = b; g < e; ++g) {
                         const std::uint32_t first = stretches[static_cast<std::size_t>(2 * g)];
                         const std::uint32_t last = stretches[static_cast<std::size_t>(2 * g + 1)];
                         const std::uint32_t number = faces[first].at;
                         for (std::uint32_t k = first + 1; k < last; ++k)
                           record[faces[k].at] = number;
                       }
                       poll(stopcheck::pollsteps);
                     });
  }

  // Merges the new faces of width W, named, into the sorted cells present.
  template <int W>
  static void settle(alltables& t) {
    std::vector<made<W>>& faces = facesof<W>(t);
    const std::vector<std::uint32_t>& groups = groupsof<W>(t);
    if (groups.empty()) return;
    std::vector<present<W>>& cells = cellsof<W>(t);
    const std::size_t middle = cells.size();
    for (std::size_t g = 0; g < groups.size(); g += 2) {
      present<W> p;
      for (int k = 0; k < W; ++k) p.v[k] = faces[groups[g]].v[k];
      p.number = faces[groups[g]].at;
      cells.push_back(p);
    }
    std::inplace_merge(
        cells.begin(), cells.begin() + static_cast<long>(middle), cells.end(),
        [](const present<W>& a, const present<W>& b) { return before<W>(a.v, b.v); });
  }

  // The table for `find` and `add`, from the cells in element order.
  void buildindex(closedrecord record) const {
    if (indexed) return;
    for (int i = 0; i < count; ++i) index.insert(element(i, record));
    indexed = true;
  }

  bool on = false;
  int count = 0;
  std::uint64_t generationstart = 0;  // the record's first place of the generation being met
  std::uint32_t lowest = 0;           // the least and the greatest vertex word, for the buckets
  std::uint32_t highest = 0;
  int closed = 0;                          // the cells rebuilt from the record, once closed
  cellwords gen;                           // the input, then the generation being met
  cellwords next;                          // the faces it names
  std::vector<std::uint64_t> vertexcells;  // element number << 32 | vertex, in element order
  multitable<simplex> added{1024};         // cells added after the closure
  mutable hashset<simplex> index{1024};
  mutable bool indexed = false;
};

}  // namespace quarn::homology
