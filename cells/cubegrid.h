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
    if (count <= 0 || limit <= 0) return false;
    const int dims = cell(0).spacedim();
    if (dims < 1) return false;
    long long low[maxspacedim];
    long long high[maxspacedim];
    for (int i = 0; i < count; ++i) {
      const cubecell& c = cell(i);
      if (c.spacedim() != dims || c.dim() < 0) return false;
      const int* L = c.leftcorner();
      const int* R = c.rightcorner();
      for (int a = 0; a < dims; ++a) {
        const long long l = L[a];
        const long long r = R[a];
        if (r != l && r != l + 1) return false;
        if (i == 0 || l < low[a]) low[a] = l;
        if (i == 0 || r > high[a]) high[a] = r;
      }
    }
    long long size = 1;
    long long extents[maxspacedim];
    for (int a = 0; a < dims; ++a) {
      extents[a] = 2 * (high[a] - low[a]) + 1;
      if (extents[a] > limit / size) return false;  // also keeps every product below 2^62
      size *= extents[a];
    }
    std::unique_ptr<int[]> fresh(new (std::nothrow) int[static_cast<std::size_t>(size)]);
    if (!fresh) return false;  // hashing needs no such block of memory
    for (long long k = 0; k < size; ++k) fresh[static_cast<std::size_t>(k)] = -1;
    n = dims;
    long long step = 1;
    for (int a = dims - 1; a >= 0; --a) {
      lo[a] = low[a];
      hi[a] = high[a];
      stride[a] = step;
      step *= extents[a];
    }
    entries = std::move(fresh);
    return true;
  }

  // Frees the grid.
  void release() { entries.reset(); }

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

  // The entry of c (which must be in the box), with the steps to its faces: for each of the
  // c.dim() directions in which c is not degenerate, in increasing order, the distance from c's
  // entry to that of its right face (the left face lies as far the other way). Returns the entry.
  long long keyandsteps(const cubecell& c, long long* steps) const {
    const int* L = c.leftcorner();
    const int* R = c.rightcorner();
    long long k = 0;
    int d = 0;
    for (int a = 0; a < n; ++a) {
      k += (static_cast<long long>(L[a]) - lo[a] + R[a] - lo[a]) * stride[a];
      if (L[a] != R[a]) steps[d++] = stride[a];
    }
    return k;
  }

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
  std::unique_ptr<int[]> entries;
};

}  // namespace quarn::homology
