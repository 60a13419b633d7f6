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
// The closed cells are kept in element order without a hash table: the default computation reads
// them by number and through the recorded boundaries alone. The first lookup or addition after
// the closure builds the table.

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

namespace quarn::homology {

// The closure for a cell type it does not serve: never active, so none of the other functions is
// called.
template <class celltype>
class compactclosure {
 public:
  // Whether the cells are held here (closed by `close`).
  bool active() const { return false; }
  // The number of cells.
  int size() const { return 0; }
  // Element number k, 0 <= k < size().
  const celltype& element(int) const { throw "Trying to get an element out of range."; }
  // The element number of c, -1 if c is absent.
  int find(const celltype&) const { return -1; }
  // Appends c unless it is present; its element number.
  int add(const celltype&) { return -1; }
  // Takes the cells of `cells` (which is emptied) if this closure can close them.
  bool cover(hashset<celltype>&) { return false; }
  // Closes the cells under faces, recording the boundaries as element numbers, with the checks,
  // failures and progress calls of the hashed closure; `full` is called (and must throw) when the
  // complex would hold more than `limit` cells.
  void close(void (*)(int), std::vector<std::uint64_t>&, std::vector<std::uint32_t>&, int,
             void (*)()) {}
};

template <>
class compactclosure<simplex> {
 public:
  bool active() const { return on; }
  int size() const { return count; }

  const simplex& element(int k) const {
    if (k < 0 || k >= count) throw "Trying to get an element out of range.";
    return items[k];
  }

  int find(const simplex& c) const {
    buildindex();
    return index.find(c);
  }

  int add(const simplex& c) {
    buildindex();
    const int k = index.insert(c);
    if (k == count) items[count++] = c;
    return k;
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
    for (int i = 0; i < n; ++i) items[i] = cells.element(i);
    count = n;
    on = true;
    hashset<simplex>(1024).swap(cells);  // rebuilt on demand, see `buildindex`
    return true;
  }

  void close(void (*progress)(int), std::vector<std::uint64_t>& faceoffsets,
             std::vector<std::uint32_t>& facecells, int limit, void (*full)()) {
    try {
      run(progress, faceoffsets, facecells, limit, full);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the boundaries of the complex.";
    }
  }

 private:
  static constexpr int maxwidth = 8;     // the most vertices of a face
  static constexpr int batchcells = 64;  // cells between two looks at the progress, as hashed

  // A face made in this generation: its vertices, then its place in the record, which is its
  // place in the closure's order too.
  template <int W>
  struct made {
    std::uint32_t v[W];
    std::uint32_t at;
  };
  // In the record while a generation is met: a face not present yet, with the number of its
  // group among the generation's new faces of all widths.
  static constexpr std::uint32_t unnamed = std::uint32_t{1} << 31;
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

  void run(void (*progress)(int), std::vector<std::uint64_t>& faceoffsets,
           std::vector<std::uint32_t>& facecells, int limit, void (*full)()) {
    hashset<simplex>(1024).swap(index);  // the closure appends: a table made before is stale
    indexed = false;
    alltables t;
    int top = 0;
    for (int i = 0; i < count; ++i) top = std::max(top, items[i].dim());
    // The cells present of each dimension below the top one, for the faces to meet.
    for (int i = 0; i < count; ++i)
      if (items[i].dim() < top)
        withwidth(items[i].dim() + 1, [&](auto w) {
          addpresent<decltype(w)::value>(t, items[i], static_cast<std::uint32_t>(i));
        });
    for (int w = 1; w <= top && w <= maxwidth; ++w)
      withwidth(w, [&](auto x) { sortpresent<decltype(x)::value>(t); });
    // The record never outgrows the closures of the cells present: reserved once, it grows
    // without a copy, and what the closure does not use is never touched.
    long long cellbound = 0;
    long long facebound = 0;
    for (int i = 0; i < count; ++i) {
      const int d = items[i].dim();
      cellbound += (1LL << (d + 1)) - 1;
      facebound += d > 0 ? (d + 1) * ((1LL << d) - 1) : 0;
    }
    try {
      faceoffsets.reserve(static_cast<std::size_t>(std::min<long long>(cellbound, limit)) + 1);
      facecells.reserve(static_cast<std::size_t>(facebound));
    } catch (const std::bad_alloc&) {  // then it grows as it goes
    }
    replay counter{progress};
    std::vector<std::uint32_t> firstowners;
    int begin = 0;
    int end = count;
    std::uint64_t total = 0;
    while (begin < end) {
      // The record's stretch of each cell of the generation, then its faces, by width.
      generationstart = total;
      int high = 0;
      for (int i = begin; i < end; ++i) {
        faceoffsets.push_back(total);
        total += static_cast<std::uint64_t>(items[i].facecount());
        high = std::max(high, items[i].dim());
      }
      facecells.resize(total);
      for (int w = high + 1; w <= maxwidth; ++w)  // no face of these widths is made any more
        withwidth(w, [&](auto x) {
          std::vector<present<decltype(x)::value>>().swap(cellsof<decltype(x)::value>(t));
        });
      std::uint32_t groups = 0;
      std::uint32_t base[maxwidth + 2] = {};  // the first group of each width
      for (int w = 1; w <= high; ++w)
        withwidth(w, [&](auto x) {
          base[w] = groups;
          meet<decltype(x)::value>(t, begin, end, facecells, groups);
        });
      base[high + 1] = groups;
      // In the closure's order: the first place of a new face names it, and a face present with a
      // lower number than its cell, or a new face the full complex cannot take, fails there.
      const long long room = static_cast<long long>(limit) - end;
      long long named = 0;
      long long stop = LLONG_MAX;  // the cell at which the hashed closure fails
      bool early = false;
      firstowners.clear();
      for (int i = begin; i < end && stop == LLONG_MAX; ++i) {
        std::uint32_t* record = facecells.data() + faceoffsets[static_cast<std::size_t>(i)];
        const int faces = items[i].facecount();
        for (int j = 0; j < faces; ++j) {
          const std::uint32_t v = record[j];
          if (v & unnamed) {
            if (named == room) {
              stop = i;
              break;
            }
            const std::uint32_t g = v & ~unnamed;
            int w = 1;
            while (g >= base[w + 1]) ++w;
            withwidth(w, [&](auto x) {
              name<decltype(x)::value>(t, g - base[w], static_cast<std::uint32_t>(end + named),
                                       facecells);
            });
            firstowners.push_back(static_cast<std::uint32_t>(i));
            ++named;
          } else if (v < static_cast<std::uint32_t>(i)) {
            stop = i;
            early = true;
            break;
          }
        }
      }
      counter.batches(end, end, firstowners, stop);
      if (early) throw "Boundary cell appears too early in the filter.";
      if (stop != LLONG_MAX) full();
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
    }
  }

  // Sorts `a` stably by `words` 32-bit words, `word(x, k)` the k-th least significant of x's
  // key, 16 bits a pass; a pass whose digit is the same in every record is skipped, so keys of a
  // small range cost few passes. Linear, where a comparison sort on the nearly ordered faces of
  // a closure falls into its worst case.
  template <class record, class wordof>
  static void radixsort(std::vector<record>& a, wordof word, int words) {
    if (a.size() < 2) return;
    std::vector<record> b(a.size());
    std::vector<std::size_t> count(65536);
    for (int pass = 0; pass < 2 * words; ++pass) {
      const int k = pass / 2;
      const int shift = 16 * (pass % 2);
      std::fill(count.begin(), count.end(), 0);
      for (const record& x : a) ++count[(word(x, k) >> shift) & 0xFFFF];
      if (count[(word(a[0], k) >> shift) & 0xFFFF] == a.size()) continue;
      std::size_t sum = 0;
      for (std::size_t& c : count) {
        const std::size_t here = c;
        c = sum;
        sum += here;
      }
      for (const record& x : a) b[count[(word(x, k) >> shift) & 0xFFFF]++] = x;
      a.swap(b);
    }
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
  static void addpresent(alltables& t, const simplex& s, std::uint32_t number) {
    present<W> p;
    for (int k = 0; k < W; ++k) p.v[k] = static_cast<std::uint32_t>(s[k]);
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
  // record the number of each face present and, for each face not present, `unnamed` with the
  // number of its group (counted on from `groups`).
  template <int W>
  void meet(alltables& t, int begin, int end, std::vector<std::uint32_t>& facecells,
            std::uint32_t& groups) const {
    std::vector<made<W>>& faces = facesof<W>(t);
    std::vector<std::uint32_t>& stretches = groupsof<W>(t);
    faces.clear();
    stretches.clear();
    std::size_t madecount = 0;
    for (int i = begin; i < end; ++i) madecount += items[i].dim() == W ? W + 1 : 0;
    faces.reserve(madecount);
    std::uint32_t at = 0;
    for (int i = begin; i < end; ++i) {
      const simplex& s = items[i];
      if (s.dim() != W) {
        at += static_cast<std::uint32_t>(s.facecount());
        continue;
      }
      for (int j = 0; j <= W; ++j) {
        made<W> f;
        for (int k = 0, m = 0; k <= W; ++k)
          if (k != j) f.v[m++] = static_cast<std::uint32_t>(s[k]);
        f.at = at++;
        faces.push_back(f);
      }
    }
    if (faces.empty()) return;
    // Made in the closure's order, so a stable sort by the vertices keeps that order among equal
    // faces.
    radixsort(
        faces, [](const made<W>& f, int k) { return f.v[W - 1 - k]; }, W);
    std::uint32_t* record = facecells.data() + generationstart;
    const std::vector<present<W>>& cells = cellsof<W>(t);
    std::size_t c = 0;
    const std::size_t n = faces.size();
    for (std::size_t a = 0; a < n;) {
      std::size_t b = a + 1;
      while (b < n && samevertices<W>(faces[b].v, faces[a].v)) ++b;
      while (c < cells.size() && before<W>(cells[c].v, faces[a].v)) ++c;
      std::uint32_t mark;
      if (c < cells.size() && samevertices<W>(cells[c].v, faces[a].v)) {
        mark = cells[c].number;
      } else {
        mark = unnamed | groups++;
        stretches.push_back(static_cast<std::uint32_t>(a));
        stretches.push_back(static_cast<std::uint32_t>(b));
      }
      for (std::size_t k = a; k < b; ++k) record[faces[k].at] = mark;
      a = b;
    }
  }

  // Gives new face `group` of width W the element number `number`: appends it and writes the
  // number into the record wherever it is a face.
  template <int W>
  void name(alltables& t, std::uint32_t group, std::uint32_t number,
            std::vector<std::uint32_t>& facecells) {
    std::vector<made<W>>& faces = facesof<W>(t);
    const std::vector<std::uint32_t>& stretches = groupsof<W>(t);
    const std::uint32_t first = stretches[2 * group];
    const std::uint32_t last = stretches[2 * group + 1];
    int v[W];
    for (int k = 0; k < W; ++k) v[k] = static_cast<int>(faces[first].v[k]);
    items[static_cast<int>(number)] = simplex(W - 1, v);
    std::uint32_t* record = facecells.data() + generationstart;
    for (std::uint32_t k = first; k < last; ++k) record[faces[k].at] = number;
    faces[first].at = number;  // kept for the merge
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
  void buildindex() const {
    if (indexed) return;
    for (int i = 0; i < count; ++i) index.insert(items[i]);
    indexed = true;
  }

  bool on = false;
  int count = 0;
  std::uint64_t generationstart = 0;  // the record's first place of the generation being met
  multitable<simplex> items{1024};
  mutable hashset<simplex> index{1024};
  mutable bool indexed = false;
};

}  // namespace quarn::homology
