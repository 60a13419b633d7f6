#pragma once
// The closure of a filtered complex on a dense grid of its box, for cell types that can go on one.
// A complex asks its `gridclosure` whether its cells fit a grid (`cover`); while they are on it,
// the grid holds them in element order and the complex reads and adds them here instead of in its
// hashset. Only elementary cubical cells have places on a grid (see `cubegrid`): for every other
// cell type the closure is never active and the complex hashes, so the generic complex needs no
// branch of its own on the cell type.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "cells/cubecell.h"
#include "cells/cubegrid.h"
#include "containers/hashset.h"
#include "containers/multitable.h"
#include "support/stopcheck.h"

namespace quarn::homology {

// The closure for a cell type without places on a grid: never active, so none of the other
// functions is called.
template <class celltype>
class gridclosure {
 public:
  // Whether the cells are on the grid.
  bool active() const { return false; }
  // The number of cells on the grid.
  int size() const { return 0; }
  // Element number k, 0 <= k < size().
  const celltype& element(int) const { throw "Trying to get an element out of range."; }
  // The element number of c on the grid, -1 if c is not on it, -2 if c has no place in the box.
  int find(const celltype&) const { return -2; }
  // Appends c, absent or present, as `find` and then appending it; -2 if it has no place.
  int add(const celltype&, int, void (*)()) { return -2; }
  // Takes the cells of `cells` onto a grid if they fit one that is not large beside their
  // closure; `cells` is then emptied.
  bool cover(hashset<celltype>&, int) { return false; }
  // Puts the cells back into `cells` (empty), with the same numbers, and frees the grid.
  void release(hashset<celltype>&) {}
  // Closes the cells on the grid under faces, recording the boundaries as element numbers.
  void close(void (*)(int), std::vector<std::uint64_t>&, std::vector<std::uint32_t>&, int,
             void (*)()) {}
};

// Elementary cubical cells whose box is not larger than their closure is expected to be.
template <>
class gridclosure<cubecell> {
 public:
  bool active() const { return grid.active(); }
  int size() const { return count; }

  const cubecell& element(int k) const {
    if (k < 0 || k >= count) throw "Trying to get an element out of range.";
    return items[k];
  }

  int find(const cubecell& c) const {
    const long long k = grid.key(c);
    return k < 0 ? -2 : grid[k];
  }

  // `full` is called (and must throw) when the grid would hold more than `limit` cells.
  int add(const cubecell& c, int limit, void (*full)()) {
    const long long k = grid.key(c);
    if (k < 0) return -2;
    const int v = grid[k];
    return v >= 0 ? v : append(c, k, limit, full);
  }

  bool cover(hashset<cubecell>& cells, int limit) {
    const int n = cells.size();
    // A closure of cubes of dimension d has at most 3^d cells per cube (with 2 d 3^(d - 1)
    // faces in all), and about 2^d per cube when the cubes are packed (each owns its cells in
    // the directions of its left corner). The grid may have as many entries as the first bound,
    // and as many as there are slots in a hash table (three per cell) for the closure, so that it
    // needs no more memory than hashing would: the second bound tells that for packed cubes at
    // once, and for sparser ones the closure is counted on one bit per entry of the box.
    long long expected = 0;
    long long packed = 0;
    long long faces = 0;
    for (int i = 0; i < n && expected <= limit; ++i) {
      const long long size = closuresize(cells.element(i));
      expected += size;
      if (cells.element(i).dim() >= 0) packed += 1LL << cells.element(i).dim();
      faces += 2 * cells.element(i).dim() * (size / 3);
    }
    if (expected > limit) expected = limit;
    cellbound = expected;
    facebound = faces;
    auto cell = [&cells](int i) -> const cubecell& { return cells.element(i); };
    const long long box = grid.measure(cell, n, expected);
    if (box < 0) return false;
    if (box > 3 * packed && box > 3 * grid.closurecount(cell, n)) return false;
    if (!grid.fill()) return false;
    for (int i = 0; i < n; ++i) {
      const cubecell& c = cells.element(i);
      items[i] = c;
      grid[grid.key(c)] = i;
    }
    count = n;
    hashset<cubecell>(1024).swap(cells);  // the hashed cells are no longer needed
    return true;
  }

  void release(hashset<cubecell>& cells) {
    hashset<cubecell> hashed(1024);
    for (int i = 0; i < count; ++i) hashed.insert(items[i]);
    hashed.swap(cells);
    grid.release();
    multitable<cubecell>(1024).swap(items);
    count = 0;
  }

  // Cell after cell, with the checks, the numbers and the progress calls of the hashed closure:
  // the faces are found by arithmetic on their cell's place, and a face is made (its new corner
  // registered) only when it is not there yet, which changes neither the order of the cells nor
  // that of the points, since making a face that is present registers nothing.
  void close(void (*progress)(int), std::vector<std::uint64_t>& faceoffsets,
             std::vector<std::uint32_t>& facecells, int limit, void (*full)()) {
    cubegrid::place at;
    // The corners of the cells present are known: a face made from them needs no search.
    struct closer {
      cubegrid& grid;
      ~closer() { grid.closepoints(); }
    } closing{grid};  // the window is of this closure only, however it ends
    const bool window = grid.openpoints();
    if (window) {
      for (int i = 0; i < count; ++i) {
        const cubecell& c = items[i];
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
      while (next < count) {
        const int end = count - next > batchcells ? next + batchcells : count;
        for (int i = next; i < end; ++i) {
          faceoffsets.push_back(facecells.size());
          const cubecell& c = items[i];  // items never move, so this survives the appends
          const int d = c.dim();
          if (d <= 0) continue;
          grid.locate(c, at);
          for (int j = 0; j < 2 * d; ++j) {
            const bool right = j < d;
            const long long k = right ? at.cell + at.cellstep[j] : at.cell - at.cellstep[j - d];
            int f = grid[k];
            if (f < 0) {
              if (!window) {
                f = append(c.face(j), k, limit, full);
              } else {
                // The corner the face does not share with c, if it is registered already:
                // then `face` would register nothing.
                int& moved =
                    grid.point(right ? at.left + at.pointstep[j] : at.right - at.pointstep[j - d]);
                const cubecell face = moved >= 0 ? c.facewith(j, moved) : c.face(j);
                moved = right ? face.leftpoint() : face.rightpoint();
                f = append(face, k, limit, full);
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
  }

 private:
  static constexpr int batchcells = 64;  // cells between two looks at the progress

  // Appends c, absent, at entry k of the grid; returns its element number.
  int append(const cubecell& c, long long k, int limit, void (*full)()) {
    if (count == limit) full();
    items[count] = c;
    grid[k] = count;
    return count++;
  }

  int count = 0;            // the cells on the grid, in element order
  long long cellbound = 0;  // the closure's most cells and faces, from the cells put on the grid
  long long facebound = 0;  //
  multitable<cubecell> items{1024};
  cubegrid grid;
};

}  // namespace quarn::homology
