#pragma once
// The finite cell complex on which the homology algorithms work: the cells read from the input,
// completed by all their faces, in one linear order (the filter) in which every face comes before
// each cell of which it is a face.
//
// The cells live in a hashset in insertion order until `addboundaries`, which may move them onto a
// grid of their box (cubical cells) or close them by sorting (simplices). A cell's filter number is
// derived from its element number: with `size` cells, element k has filter number size - 1 - k, so
// the cell appended last has filter number 0 and the first cell of the input file the highest. The
// algorithms read the complex in increasing filter order, the reverse of the insertion order.
//
// Once `addboundaries` has returned: the complex is closed under faces, every face of a cell has
// a lower filter number than the cell, and no cell occurs twice.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "containers/hashset.h"
#include "homology/compactclosure.h"
#include "homology/gridclosure.h"
#include "support/errortext.h"
#include "support/stopcheck.h"
#include "support/threadpool.h"

namespace quarn::homology {

// The recorded offsets of the boundaries (see filteredcomplex::recordedoffsets): 4 bytes an
// offset while the faces are fewer than 2^32, else 8; false when there is no record.
struct boundaryoffsets {
  const std::uint32_t* narrow = nullptr;
  const std::uint64_t* wide = nullptr;
  std::uint64_t operator[](std::size_t i) const { return narrow ? narrow[i] : wide[i]; }
  explicit operator bool() const { return narrow || wide; }
};

template <class celltype>
class filteredcomplex {
 public:
  filteredcomplex() : cells(1024) {}

  int size() const {
    return grid.active() ? grid.size() : compact.active() ? compact.size() : cells.size();
  }
  bool empty() const { return size() == 0; }

  // Appends c unless it is present; returns its element number (not its filter number).
  int add(const celltype& c) {
    if (grid.active()) {
      const int k = grid.add(c, maxcells, full);
      if (k >= 0) return k;
      grid.release(cells);  // a cell outside the grid's box: from now on the cells are hashed
    }
    if (compact.active()) return compact.add(c, closed());
    cells.reindex();  // after `adddistinct`
    return cells.insert(c);
  }

  // Appends c, which must not be present, without a search: for a reader that has told the
  // repeated cells apart itself. The hash table is made again, once, by the next `add` or by the
  // closure, if that needs it. Returns c's element number.
  int adddistinct(celltype&& c) {
    if (grid.active() || compact.active()) return add(c);
    cells.appenddistinct(std::move(c));
    return cells.size() - 1;
  }

  // The boundaries recorded by the last `addboundaries`, as filter numbers: the faces of the cell
  // with filter number i are faces[offsets[i] .. offsets[i + 1]), in face order. Both are null
  // (the offsets false) unless the complex has not grown since that closure completed; a caller
  // then finds the faces by lookups. They stay valid while the complex lives and does not grow.
  boundaryoffsets recordedoffsets() const {
    if (!recordvalid()) return {};
    if (!narrowoffsets.empty()) return {narrowoffsets.data(), nullptr};
    return {nullptr, faceoffsets.data()};
  }
  const std::uint32_t* recordedfaces() const { return recordvalid() ? facecells.data() : nullptr; }

  // The cell with filter number n. A reference, valid while cells are appended, except for
  // simplices closed by sorting: those are rebuilt from the record and returned by value.
  decltype(auto) cell(int n) const {
    if (n >= size()) throw "Wrong number of a cell in a filtered complex.";
    return element(size() - 1 - n);
  }

  // The dimension of the cell with filter number n, without making the cell.
  int dim(int n) const {
    if (n >= size()) throw "Wrong number of a cell in a filtered complex.";
    if (compact.active()) return compact.dim(size() - 1 - n, closed());
    return cell(n).dim();
  }

  // Element number k while the cells are hashed (read, not yet closed), by reference: for a reader
  // that compares new cells with it many times. Fails with "Trying to get an element out of
  // range." once the cells are on the grid or closed by sorting.
  const celltype& hashedelement(int k) const {
    if (grid.active() || compact.active()) throw "Trying to get an element out of range.";
    return cells.element(k);
  }

  // The filter number of c, or -1 if c is not in the complex. One hashed lookup (or grid entry);
  // the first after a closure by sorting makes the hash table.
  int number(const celltype& c) const {
    const int k = grid.active()      ? grid.find(c)
                  : compact.active() ? compact.find(c, closed())
                                     : cells.find(c);
    return k < 0 ? -1 : size() - 1 - k;
  }

  // Whether the cells are on a grid instead of hashed (see `addboundaries`), for diagnostics and
  // tests.
  bool ongrid() const { return grid.active(); }

  // The most cells a complex holds: that of its hashset.
  static constexpr int maxcells = hashset<celltype>::maxsize;

  // Closes the complex under faces, breadth first: missing faces are appended behind everything
  // present, in face order, and processed in their turn. A face already present with a lower
  // element number than its cell would come after the cell in the filter: that input is
  // rejected. A closure that would exceed `maxcells` fails before it starts if one cell's own
  // closure is too large, else when the complex is full. Costs one hashed lookup per face.
  // `progress`, if given, is called with the number of cells processed about every 65536 cells.
  //
  // The cells are taken in batches of those already present: the faces of a whole batch are
  // made first (registering points in the same order as one cell after the other) and their
  // table slots fetched ahead, so that the lookups, which miss the cache on large complexes,
  // overlap. Inserting them in order keeps every number and every check as if one cell were done
  // at a time; a failure while making faces is raised after the faces made before it are in.
  //
  // The element number that `insert` gives each face is kept, so that the boundaries come out of
  // the closure without a second lookup per face (see `recordedfaces`); at the end they are turned
  // in place into filter numbers in filter order, so no second copy is ever held.
  //
  // Cells that fit a grid not large beside their closure are closed on it instead, and
  // simplices by sorting their faces, with the same order, numbers, checks, record and progress
  // calls (see `gridclosure` and `compactclosure`); the closure by sorting runs on `pool`, if
  // given, with the same result.
  void addboundaries(void (*progress)(int) = nullptr, threadpool* pool = nullptr) {
    close(progress, false, pool);
  }

  // The same closure, always by hashing: the reference the faster closures are checked against.
  void addboundarieshashed(void (*progress)(int) = nullptr) { close(progress, true); }

  // Whether the cells were closed by sorting (see `compactclosure`), for diagnostics and tests.
  bool compactlyclosed() const { return compact.active(); }

 private:
  static constexpr int batchcells = 64;

  void close(void (*progress)(int), bool hashed, threadpool* pool = nullptr) {
    if (compact.active()) compact.reopen(closed());  // its cells live in the record cleared here
    recordedcells = -1;
    faceoffsets.clear();
    std::vector<std::uint32_t>().swap(narrowoffsets);
    facecells.clear();
    for (int i = 0; i < size(); ++i) checkclosure(element(i));
    if (!hashed && !grid.active() && !compact.active() && !grid.cover(cells, maxcells))
      compact.cover(cells);
    if (compact.active()) {
      // Its record is short enough for 4-byte offsets from the start, so no 8-byte list is ever
      // held beside the cells.
      compact.close(progress, narrowoffsets, facecells, maxcells, full, pool);
      torecord(narrowoffsets, pool);
      // Reserved for the closure's bound; what it left over weighs on the later stages.
      narrowoffsets.shrink_to_fit();
      return;
    }
    if (grid.active()) {
      grid.close(progress, faceoffsets, facecells, maxcells, full);
    } else {
      cells.reindex();
      closehashed(progress);
    }
    torecord(faceoffsets, pool);
    narrow();
  }
  // Element number k (0 <= k < size(), else "Trying to get an element out of range."): by value
  // where `cell` is.
  decltype(auto) element(int k) const {
    return grid.active()      ? grid.element(k)
           : compact.active() ? compact.element(k, closed())
                              : cells.element(k);
  }

  // The record as the closure by sorting left it, which holds its cells.
  closedrecord closed() const { return {narrowoffsets.data(), facecells.data()}; }

  void closehashed(void (*progress)(int)) {
    std::vector<celltype> faces;
    std::vector<int> owners;
    int next = 0;
    int reported = 0;
    while (next < cells.size()) {
      const int end = cells.size() - next > batchcells ? next + batchcells : cells.size();
      faces.clear();
      owners.clear();
      const char* failure = nullptr;
      // The next batch's cells are present already (the queue runs far ahead of the work) and
      // fetched now, so that making their faces does not wait for their data.
      const int ahead = cells.size() - end > batchcells ? end + batchcells : cells.size();
      for (int i = end; i < ahead; ++i) prefetchfaces(cells.element(i));
      try {
        for (int i = next; i < end; ++i) {
          const celltype& c = cells.element(i);  // items never move, so this survives the appends
          const int count = c.facecount();
          for (int j = 0; j < count; ++j) {
            faces.push_back(c.face(j));
            owners.push_back(i);
          }
        }
      } catch (const char* text) {
        failure = text;
      } catch (const std::bad_alloc&) {  // large cells keep their vertices on the heap
        failure = "Not enough memory for the boundaries of the complex.";
      }
      const int made = static_cast<int>(faces.size());
      for (int k = 0; k < made; ++k) cells.prefetchslot(faces[k]);
      for (int k = 0; k < made; ++k) cells.prefetch(faces[k]);
      try {
        for (int k = 0; k < made; ++k) {
          if (cells.size() == maxcells && !cells.contains(faces[k])) toomany(-1, 0);
          const int f = cells.insert(faces[k]);
          if (f < owners[k]) throw "Boundary cell appears too early in the filter.";
          while (static_cast<int>(faceoffsets.size()) <= owners[k])
            faceoffsets.push_back(facecells.size());  // cells before owners[k] are done
          facecells.push_back(static_cast<std::uint32_t>(f));
        }
      } catch (const std::bad_alloc&) {
        throw "Not enough memory for the boundaries of the complex.";
      }
      if (failure) throw failure;
      next = end;
      poll();
      if (progress && next - reported >= 65536) {
        progress(next);
        reported = next;
      }
    }
  }

  bool recordvalid() const { return recordedcells >= 0 && recordedcells == size(); }

  // Turns the element-number boundaries, kept cell after cell in element order, into filter
  // numbers in filter order, in place: reversing the whole array puts the cells in filter order
  // with each cell's faces reversed, which reversing each cell's stretch undoes. On `pool`'s
  // threads, if given, in tasks of cells or of pairs swapped; the result is the same.
  template <class offset>
  void torecord(std::vector<offset>& offsets, threadpool* pool = nullptr) {
    const int n = size();
    try {
      while (static_cast<int>(offsets.size()) <= n)
        offsets.push_back(static_cast<offset>(facecells.size()));
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the boundaries of the complex.";
    }
    threadpool one(1);
    threadpool& run = pool ? *pool : one;
    constexpr long long grain = 1 << 16;
    const offset total = static_cast<offset>(facecells.size());
    const auto reverse = [&](auto* a, std::size_t length) {
      run.parallelfor(0, static_cast<long long>(length / 2), grain, [&](long long b, long long e) {
        for (long long i = b; i < e; ++i)
          std::swap(a[i], a[length - 1 - static_cast<std::size_t>(i)]);
      });
    };
    reverse(facecells.data(), facecells.size());
    reverse(offsets.data(), offsets.size());
    run.parallelfor(
        0, static_cast<long long>(offsets.size()), grain, [&](long long b, long long e) {
          for (long long i = b; i < e; ++i)
            offsets[static_cast<std::size_t>(i)] = total - offsets[static_cast<std::size_t>(i)];
        });
    const std::uint32_t last = static_cast<std::uint32_t>(n - 1);
    run.parallelfor(0, n, grain, [&](long long b, long long e) {
      for (long long i = b; i < e; ++i) {
        std::uint32_t* first = facecells.data() + offsets[static_cast<std::size_t>(i)];
        std::uint32_t* end = facecells.data() + offsets[static_cast<std::size_t>(i) + 1];
        std::reverse(first, end);
        for (std::uint32_t* f = first; f != end; ++f) *f = last - *f;
      }
    });
    recordedcells = n;
  }

  // The offsets in 4 bytes each where they fit, which saves 4 bytes a cell for the rest of the
  // run; the 8-byte list is freed. Without the memory for the copy the wide list stays.
  void narrow() {
    if (facecells.size() > UINT32_MAX) return;
    try {
      narrowoffsets.assign(faceoffsets.begin(), faceoffsets.end());
    } catch (const std::bad_alloc&) {
      return;
    }
    std::vector<std::uint64_t>().swap(faceoffsets);
  }

  // Fails unless the closure of c fits into a complex.
  static void checkclosure(const celltype& c) {
    const long long size = closuresize(c);
    if (size > maxcells) toomany(c.dim(), size);
  }

  // "Too many cells in the complex: ..." with the numbers: for a cell of dimension `dim` >= 0
  // whose closure has `size` cells, else for a full complex. The text outlives the throw.
  [[noreturn]] static void full() { toomany(-1, 0); }
  [[noreturn]] static void toomany(int dim, long long size) {
    std::string text = "Too many cells in the complex: ";
    if (dim >= 0) {
      text += "the closure of a cell of dimension " + std::to_string(dim) + " has ";
      text += size == LLONG_MAX ? std::string("more than 2^62") : std::to_string(size);
      text += " cells, ";
    }
    text += "more than the " + std::to_string(maxcells) + " a complex can hold.";
    throw errortext(text);
  }

  hashset<celltype> cells;           // the cells, unless they are on the grid
  gridclosure<celltype> grid;        // the cells on a grid, when they fit one
  compactclosure<celltype> compact;  // the cells closed by sorting, when that can close them
  int recordedcells = -1;  // the size when the record was completed; -1 while there is none
  std::vector<std::uint64_t> faceoffsets;    // cell i's faces: facecells[faceoffsets[i] ..)
  std::vector<std::uint32_t> narrowoffsets;  // the same in 4 bytes, once the record is done
  std::vector<std::uint32_t> facecells;      // all boundaries, cell after cell
};

}  // namespace quarn::homology
