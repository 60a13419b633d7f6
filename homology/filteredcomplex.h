#pragma once
// The finite cell complex on which the homology algorithms work: the cells read from the input,
// completed by all their faces, in one linear order (the filter) in which every face comes before
// each cell of which it is a face.
//
// The cells live in a hashset in insertion order (a cubical complex that fills much of its box is
// closed on a grid of the box instead, see `addboundaries`). A cell's filter number is derived from
// its element number: with `size` cells, element k has filter number size - 1 - k, so the cell
// appended last has filter number 0 and the first cell of the input file the highest. The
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
#include <type_traits>
#include <vector>

#include "cells/cubegrid.h"
#include "containers/hashset.h"
#include "containers/multitable.h"
#include "support/errortext.h"
#include "support/stopcheck.h"

namespace quarn::homology {

template <class celltype>
class filteredcomplex {
 public:
  filteredcomplex() : cells(1024) {}

  int size() const { return gridded() ? gridcount : cells.size(); }
  bool empty() const { return size() == 0; }

  // Appends c unless it is present; returns its element number (not its filter number).
  int add(const celltype& c) {
    if (gridded()) {
      const long long k = gridkey(c);
      if (k >= 0) {
        const int v = grid[k];
        return v >= 0 ? v : appendgridded(c, k);
      }
      ungrid();  // a cell outside the grid's box: from now on the cells are hashed
    }
    return cells.insert(c);
  }

  // The boundaries recorded by the last `addboundaries`, as filter numbers: the faces of the cell
  // with filter number i are faces[offsets[i] .. offsets[i + 1]), in face order. Both arrays are
  // null unless the complex has not grown since that closure completed; a caller then finds the
  // faces by lookups. They stay valid while the complex lives and does not grow.
  const std::uint64_t* recordedoffsets() const {
    return recordvalid() ? faceoffsets.data() : nullptr;
  }
  const std::uint32_t* recordedfaces() const { return recordvalid() ? facecells.data() : nullptr; }

  // The cell with filter number n. The reference stays valid while cells are appended.
  const celltype& cell(int n) const {
    if (n >= size()) throw "Wrong number of a cell in a filtered complex.";
    return element(size() - 1 - n);
  }

  // The filter number of c, or -1 if c is not in the complex. One hashed lookup (or grid entry).
  int number(const celltype& c) const {
    if (gridded()) {
      const long long key = gridkey(c);
      const int k = key < 0 ? -1 : grid[key];
      return k < 0 ? -1 : gridcount - 1 - k;
    }
    const int k = cells.find(c);
    return k < 0 ? -1 : cells.size() - 1 - k;
  }

  // Whether the cells are on a grid instead of hashed (see `addboundaries`), for diagnostics and
  // tests.
  bool ongrid() const { return gridded(); }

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
  // A cubical complex whose cells are elementary and whose box is not larger than its closure is
  // expected to be is closed on a grid of its box instead (see `cubegrid`): the faces are found by
  // arithmetic on their cell's place, and a face is made (its new corner registered) only when
  // it is not there yet, which changes neither the order of the cells nor that of the points,
  // since making a face that is present registers nothing.
  void addboundaries(void (*progress)(int) = nullptr) {
    recordedcells = -1;
    faceoffsets.clear();
    facecells.clear();
    for (int i = 0; i < size(); ++i) checkclosure(element(i));
    if (!gridded()) trygrid();
    if (gridded())
      closegridded(progress);
    else
      closehashed(progress);
    torecord();
  }

 private:
  static constexpr int batchcells = 64;
  static constexpr bool cubical = std::is_same<celltype, cubecell>::value;

  bool gridded() const {
    if constexpr (cubical)
      return grid.active();
    else
      return false;
  }

  // c's entry in the grid, -1 if c is outside its box or there is no grid.
  long long gridkey(const celltype& c) const {
    if constexpr (cubical) {
      return grid.key(c);
    } else {
      (void)c;
      return -1;
    }
  }

  // Element number k (0 <= k < size(), else "Trying to get an element out of range.").
  const celltype& element(int k) const {
    if (!gridded()) return cells.element(k);
    if (k < 0 || k >= gridcount) throw "Trying to get an element out of range.";
    return griditems[k];
  }

  // Moves the cells onto a grid if they fit one (see `cubegrid`) that is not large beside the
  // closure they will have.
  void trygrid() {
    if constexpr (cubical) {
      const int n = cells.size();
      // A closure of cubes of dimension d has at most 3^d cells per cube (with 2 d 3^(d - 1)
      // faces in all), and about 2^d per cube when the cubes are packed (each owns its cells in
      // the directions of its left corner): the grid may have as many entries as the first
      // bound, and as many as there are slots in a hash table for the second (three per cell),
      // so that it needs no more memory than hashing would wherever the closure falls between.
      long long expected = 0;
      long long packed = 0;
      long long faces = 0;
      for (int i = 0; i < n && expected <= maxcells; ++i) {
        const long long size = closuresize(cells.element(i));
        expected += size;
        if (cells.element(i).dim() >= 0) packed += 1LL << cells.element(i).dim();
        faces += 2 * cells.element(i).dim() * (size / 3);
      }
      if (expected > maxcells) expected = maxcells;
      cellbound = expected;
      facebound = faces;
      const long long limit = std::min(expected, 3 * packed);
      if (!grid.cover([this](int i) -> const cubecell& { return cells.element(i); }, n, limit))
        return;
      for (int i = 0; i < n; ++i) {
        const celltype& c = cells.element(i);
        griditems[i] = c;
        grid[grid.key(c)] = i;
      }
      gridcount = n;
      hashset<celltype>(1024).swap(cells);  // the hashed cells are no longer needed
    }
  }

  // Back from the grid to hashing, with the same numbers.
  void ungrid() {
    if constexpr (cubical) {
      hashset<celltype> hashed(1024);
      for (int i = 0; i < gridcount; ++i) hashed.insert(griditems[i]);
      hashed.swap(cells);
      grid.release();
      multitable<celltype>(1024).swap(griditems);
      gridcount = 0;
    }
  }

  // Appends c, absent, at entry k of the grid; returns its element number.
  int appendgridded(const celltype& c, long long k) {
    if constexpr (cubical) {
      if (gridcount == maxcells) toomany(-1, 0);
      griditems[gridcount] = c;
      grid[k] = gridcount;
      return gridcount++;
    } else {
      (void)c;
      (void)k;
      return -1;
    }
  }

  // The closure on the grid, cell after cell, with the checks, the numbers and the progress
  // calls of `closehashed`.
  void closegridded(void (*progress)(int)) {
    if constexpr (cubical) {
      cubegrid::place at;
      // The corners of the cells present are known: a face made from them needs no search.
      struct closer {
        cubegrid& grid;
        ~closer() { grid.closepoints(); }
      } closing{grid};  // the window is of this closure only, however it ends
      const bool window = grid.openpoints();
      if (window) {
        for (int i = 0; i < gridcount; ++i) {
          const cubecell& c = griditems[i];
          grid.locate(c, at);
          grid.point(at.left) = c.leftpoint();
          grid.point(at.right) = c.rightpoint();
        }
      }
      // The record never outgrows the closures of the cells present, nor the grid: reserved
      // once, it is written without a copy, and what the closure does not use is never touched.
      try {
        faceoffsets.reserve(static_cast<std::size_t>(std::min(cellbound, grid.size())) + 1);
        facecells.reserve(static_cast<std::size_t>(std::min(facebound, grid.facecount())));
      } catch (const std::bad_alloc&) {  // then it grows as it goes
      }
      int next = 0;
      int reported = 0;
      try {
        while (next < gridcount) {
          const int end = gridcount - next > batchcells ? next + batchcells : gridcount;
          for (int i = next; i < end; ++i) {
            faceoffsets.push_back(facecells.size());
            const cubecell& c = griditems[i];  // items never move, so this survives the appends
            const int d = c.dim();
            if (d <= 0) continue;
            grid.locate(c, at);
            for (int j = 0; j < 2 * d; ++j) {
              const bool right = j < d;
              const long long k = right ? at.cell + at.cellstep[j] : at.cell - at.cellstep[j - d];
              int f = grid[k];
              if (f < 0) {
                if (!window) {
                  f = appendgridded(c.face(j), k);
                } else {
                  // The corner the face does not share with c, if it is registered already:
                  // then `face` would register nothing.
                  int& moved = grid.point(right ? at.left + at.pointstep[j]
                                                : at.right - at.pointstep[j - d]);
                  const cubecell face = moved >= 0 ? c.facewith(j, moved) : c.face(j);
                  moved = right ? face.leftpoint() : face.rightpoint();
                  f = appendgridded(face, k);
                }
              }
              if (f < i) throw "Boundary cell appears too early in the filter.";
              facecells.push_back(static_cast<std::uint32_t>(f));
            }
          }
          next = end;
          poll();
          if (progress && next - reported >= 65536) {
            progress(next);
            reported = next;
          }
        }
      } catch (const std::bad_alloc&) {
        throw "Not enough memory for the boundaries of the complex.";
      }
    } else {
      (void)progress;
    }
  }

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
  // with each cell's faces reversed, which reversing each cell's stretch undoes.
  void torecord() {
    const int n = size();
    try {
      while (static_cast<int>(faceoffsets.size()) <= n) faceoffsets.push_back(facecells.size());
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the boundaries of the complex.";
    }
    const std::uint64_t total = facecells.size();
    std::reverse(facecells.begin(), facecells.end());
    std::reverse(faceoffsets.begin(), faceoffsets.end());
    for (std::uint64_t& x : faceoffsets) x = total - x;
    const std::uint32_t last = static_cast<std::uint32_t>(n - 1);
    for (int i = 0; i < n; ++i) {
      std::uint32_t* first = facecells.data() + faceoffsets[static_cast<std::size_t>(i)];
      std::uint32_t* end = facecells.data() + faceoffsets[static_cast<std::size_t>(i) + 1];
      std::reverse(first, end);
      for (std::uint32_t* f = first; f != end; ++f) *f = last - *f;
    }
    recordedcells = n;
  }

  // Fails unless the closure of c fits into a complex.
  static void checkclosure(const celltype& c) {
    const long long size = closuresize(c);
    if (size > maxcells) toomany(c.dim(), size);
  }

  // "Too many cells in the complex: ..." with the numbers: for a cell of dimension `dim` >= 0
  // whose closure has `size` cells, else for a full complex. The text outlives the throw.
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

  hashset<celltype> cells;  // the cells, unless they are on the grid
  // On the grid: the cells in element order, and their grid.
  int gridcount = 0;
  long long cellbound = 0;  // the closure's most cells and faces, from the cells put on the grid
  long long facebound = 0;  //
  multitable<celltype> griditems{1024};
  cubegrid grid;
  int recordedcells = -1;  // the size when the record was completed; -1 while there is none
  std::vector<std::uint64_t> faceoffsets;  // cell i's faces: facecells[faceoffsets[i] ..)
  std::vector<std::uint32_t> facecells;    // all boundaries, cell after cell
};

}  // namespace quarn::homology
