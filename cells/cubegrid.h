#pragma once
// A dense index of elementary cubical cells in a box: a flat array with one entry per cell of the
// box, holding a number (an element number of the complex) or -1. An elementary cell has, in
// every direction, an interval [a] or [a,a+1]; in doubled coordinates (a + b per direction) the
// cells of the box [lo, hi] are exactly the points of a grid of 2 (hi - lo) + 1 per direction, so
// a cell's entry is found by arithmetic, without hashing or comparing, and the faces of a cell lie
// one step away in the grid. The last direction varies fastest, so neighbours along it share
// cache lines.
//
// Closing a complex of full cubes from the input of a voxel set touches each entry a few times in
// nearly the order of the input, which a hash table, scattering the same cells, cannot do. The
// grid pays for its box, not for its cells, so it is used only when the box is not larger than
// the closure is expected to be (`cover`).

#include <cstdint>
#include <memory>
#include <new>

#include "cells/cubecell.h"
#include "cells/limits.h"

namespace quarn::homology {

class cubegrid {
 public:
  // Whether a grid is in use (`cover` succeeded).
  bool active() const { return static_cast<bool>(entries); }

  // Makes a grid, all entries -1, for the box of `count` cells given by `cell(i)`, i from 0 to
  // count - 1, if they are all elementary cells of one space dimension whose box has at most
  // `limit` entries and the memory for it is there; otherwise nothing changes and the result is
  // false. Reads every cell's corners once.
  template <class cellat>
  bool cover(cellat cell, int count, long long limit) {
    return measure(cell, count, limit) >= 0 && fill();
  }

  // The number of entries of the box of `count` cells given by `cell(i)`, as `cover` would make
  // it, or -1 if they are not all elementary cells of one space dimension or the box has more
  // than `limit` entries. Sets the box for `closurecount` and `fill`; makes no grid.
  template <class cellat>
  long long measure(cellat cell, int count, long long limit) {
    if (count <= 0 || limit <= 0) return -1;
    const int dims = cell(0).spacedim();
    if (dims < 1) return -1;
    long long low[maxspacedim];
    long long high[maxspacedim];
    for (int i = 0; i < count; ++i) {
      const cubecell& c = cell(i);
      if (c.spacedim() != dims || c.dim() < 0) return -1;
      const int* L = c.leftcorner();
      const int* R = c.rightcorner();
      for (int a = 0; a < dims; ++a) {
        const long long l = L[a];
        const long long r = R[a];
        if (r != l && r != l + 1) return -1;
        if (i == 0 || l < low[a]) low[a] = l;
        if (i == 0 || r > high[a]) high[a] = r;
      }
    }
    long long size = 1;
    long long extents[maxspacedim];
    for (int a = 0; a < dims; ++a) {
      extents[a] = 2 * (high[a] - low[a]) + 1;
      if (extents[a] > limit / size) return -1;  // also keeps every product below 2^62
      size *= extents[a];
    }
    n = dims;
    long long step = 1;
    long long pointstep = 1;
    for (int a = dims - 1; a >= 0; --a) {
      lo[a] = low[a];
      hi[a] = high[a];
      stride[a] = step;
      step *= extents[a];
      pointstride[a] = pointstep;
      pointstep *= high[a] - low[a] + 1;
    }
    measured = size;
    // In a direction of extent 2m + 1, m of the doubled coordinates are intervals: a cell has a
    // face on either side for each of them.
    measuredfaces = 0;
    for (int a = 0; a < dims; ++a) measuredfaces += (extents[a] - 1) * (size / extents[a]);
    return size;
  }

  // The number of cells in the closure of the `count` cells given by `cell(i)`, all in the box
  // that `measure` set, or -1 if the memory for one bit per entry of the box is not there. Marks
  // the 3^d cells of the closure of each d-cell, so it costs what their closures have cells.
  template <class cellat>
  long long closurecount(cellat cell, int count) const {
    const std::size_t words = static_cast<std::size_t>((measured + 63) / 64);
    std::unique_ptr<std::uint64_t[]> marks(new (std::nothrow) std::uint64_t[words]);
    if (!marks) return -1;
    for (std::size_t w = 0; w < words; ++w) marks[w] = 0;
    long long cells = 0;
    place at;
    int digit[maxspacedim];
    for (int i = 0; i < count; ++i) {
      const cubecell& c = cell(i);
      const int d = c.dim();
      locate(c, at);
      // Every choice of left face, the cell itself or right face in each of the d directions.
      long long k = at.cell;
      for (int a = 0; a < d; ++a) {
        digit[a] = -1;
        k -= at.cellstep[a];
      }
      for (;;) {
        std::uint64_t& word = marks[static_cast<std::size_t>(k >> 6)];
        const std::uint64_t bit = std::uint64_t{1} << (k & 63);
        cells += (word & bit) == 0;
        word |= bit;
        int a = 0;
        while (a < d && digit[a] == 1) {
          digit[a] = -1;
          k -= 2 * at.cellstep[a];
          ++a;
        }
        if (a == d) break;
        ++digit[a];
        k += at.cellstep[a];
      }
    }
    return cells;
  }

  // Makes the grid, all entries -1, for the box that `measure` set; false, and no grid, if the
  // memory for it is not there.
  bool fill() {
    std::unique_ptr<int[]> fresh(new (std::nothrow) int[static_cast<std::size_t>(measured)]);
    if (!fresh) return false;  // hashing needs no such block of memory
    for (long long k = 0; k < measured; ++k) fresh[static_cast<std::size_t>(k)] = -1;
    entries = std::move(fresh);
    total = measured;
    faces = measuredfaces;
    return true;
  }

  // The number of entries, and of the faces of all cells of the box together.
  long long size() const { return total; }
  long long facecount() const { return faces; }

  // Frees the grid.
  void release() {
    total = faces = 0;
    entries.reset();
    points.reset();
  }

  // The entry of c, or -1 if c is not an elementary cell of the grid's box. Reads c's corners.
  long long key(const cubecell& c) const {
    if (!entries || c.spacedim() != n || c.dim() < 0) return -1;
    const int* L = c.leftcorner();
    const int* R = c.rightcorner();
    long long k = 0;
    for (int a = 0; a < n; ++a) {
      const long long l = L[a];
      const long long r = R[a];
      if ((r != l && r != l + 1) || l < lo[a] || r > hi[a]) return -1;
      k += (l - lo[a] + r - lo[a]) * stride[a];
    }
    return k;
  }

  // Where a cell of the box stands, and the distances to its faces and to their corners.
  struct place {
    long long cell;   // the cell's entry
    long long left;   // the point entries of its corners
    long long right;  //
    // For each of the cell's non-degenerate directions, in increasing order: the distance from
    // the cell's entry to its right face's (the left face lies as far the other way), and from
    // its left corner to the right face's left corner (the left face's right corner lies as far
    // from its right corner the other way).
    long long cellstep[maxspacedim];
    long long pointstep[maxspacedim];
  };

  // The place of c, which must be an elementary cell of the box.
  void locate(const cubecell& c, place& p) const {
    const int* L = c.leftcorner();
    const int* R = c.rightcorner();
    p.cell = p.left = p.right = 0;
    int d = 0;
    for (int a = 0; a < n; ++a) {
      const long long l = L[a] - lo[a];
      const long long r = R[a] - lo[a];
      p.cell += (l + r) * stride[a];
      p.left += l * pointstride[a];
      p.right += r * pointstride[a];
      if (l != r) {
        p.cellstep[d] = stride[a];
        p.pointstep[d] = pointstride[a];
        ++d;
      }
    }
  }

  // A window over the points of the box, every entry -1: a cache of their numbers in the point
  // registry, for one closure (the registry is not to change meanwhile except by that closure's
  // faces). False, and no window, if the memory is not there: the registry is then asked.
  bool openpoints() {
    long long count = 1;
    for (int a = 0; a < n; ++a) count *= hi[a] - lo[a] + 1;
    points.reset(new (std::nothrow) int[static_cast<std::size_t>(count)]);
    if (!points) return false;
    for (long long k = 0; k < count; ++k) points[static_cast<std::size_t>(k)] = -1;
    return true;
  }
  void closepoints() { points.reset(); }
  int& point(long long k) { return points[static_cast<std::size_t>(k)]; }

  int& operator[](long long k) { return entries[static_cast<std::size_t>(k)]; }
  int operator[](long long k) const { return entries[static_cast<std::size_t>(k)]; }

  // A hint that entry k will be read soon. Changes nothing.
  void prefetch(long long k) const {
#if defined(__GNUC__)
    __builtin_prefetch(entries.get() + k);
#else
    (void)k;
#endif
  }

 private:
  int n = 0;
  long long lo[maxspacedim] = {};
  long long hi[maxspacedim] = {};
  long long stride[maxspacedim] = {};
  long long pointstride[maxspacedim] = {};
  long long total = 0;
  long long faces = 0;
  long long measured = 0;  // the entries and faces of the box that `measure` set
  long long measuredfaces = 0;
  std::unique_ptr<int[]> entries;
  std::unique_ptr<int[]> points;  // the point window, while a closure runs
};

}  // namespace quarn::homology
