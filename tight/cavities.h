#pragma once
// The cycles around the cavities of a cubical set X in R^n: the boundaries of the bounded
// components of the complement. By Alexander duality, over Z_2 these are a basis of H_{n-1}(X).
//
// The complement is read on the unit cubes (voxels) of a box one voxel larger than X on every
// side: two voxels outside X are in one component when the (n-1)-face they share is outside X.
// That suffices, because a cell outside X has all its cofaces outside X, so voxels meeting at a
// lower cell outside X are joined through the (n-1)-faces around it. The boundary of a component
// C is the set of faces between C and the voxels not in C; each is in X, or its other voxel would
// belong to C. Time and memory are linear in the box: one cell number per cell of the box (in the
// doubled coordinates a + b of an interval [a, b]) and one label per voxel.

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "cells/cubecell.h"

namespace quarn::homology {

// The padded box of a cubical set: the voxels from lo - 1 to hi + 1 on every axis (lo and hi
// the least and greatest interval ends of the set's cells), and the number of the cell at every
// position of its doubled coordinates (a + b of an interval [a, b], shifted to start at 0), absent
// where the set has no cell.
struct cavitybox {
  static constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();
  int n = 0;
  std::vector<long long> lo, voxels, vstride, dstride;
  std::vector<std::uint32_t> number;

  // Shapes the box for the ends lo .. hi of a set of `cells` cells, every position absent; false
  // when the box is much larger than the set (above 64 cells of the box per cell, once over
  // 2^22). Throws when the numbers do not fit in memory.
  bool shape(const std::vector<long long>& low, const std::vector<long long>& high, int cells) {
    n = static_cast<int>(low.size());
    lo = low;
    voxels.assign(n, 0);
    vstride.assign(n, 0);
    dstride.assign(n, 0);
    const long long limit = 64LL * cells + (1LL << 22);
    long long totalvoxels = 1, totalcells = 1;
    for (int j = n - 1; j >= 0; --j) {
      voxels[j] = high[j] - lo[j] + 2;
      const long long doubled = 2 * voxels[j] + 1;
      vstride[j] = totalvoxels;
      dstride[j] = totalcells;
      if (doubled > limit / totalcells) return false;
      totalvoxels *= voxels[j];
      totalcells *= doubled;
    }
    try {
      number.assign(static_cast<std::size_t>(totalcells), absent);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the cavities.";
    }
    return true;
  }
  // The position of the doubled coordinate s (a + b) on axis j, as a term of the index.
  long long offset(int j, long long s) const { return (s - 2 * (lo[j] - 1)) * dstride[j]; }
};

// The cavity cycles of the set numbered in `box`, whose cells are those of K, as cell numbers, in
// `out`: as cavitycycles below, once the box is filled.
template <class complex>
bool boxcavities(const complex& K, const cavitybox& box,
                 std::vector<std::vector<std::uint32_t>>& out) {
  out.clear();
  const int cells = K.size();
  const int n = box.n;
  const std::vector<long long>&voxels = box.voxels, &vstride = box.vstride, &dstride = box.dstride;
  const std::vector<std::uint32_t>& number = box.number;
  constexpr std::uint32_t absent = cavitybox::absent;
  long long totalvoxels = 1;
  for (int j = 0; j < n; ++j) totalvoxels *= voxels[j];
  std::vector<std::int32_t> label;
  try {
    label.assign(static_cast<std::size_t>(totalvoxels), -1);
  } catch (const std::bad_alloc&) {
    throw "Not enough memory for the cavities.";
  }
  // The doubled position of voxel v (its centre: all coordinates odd).
  std::vector<long long> coord(n);
  auto place = [&](long long v) {
    long long at = 0;
    for (int j = 0; j < n; ++j) {
      coord[j] = v / vstride[j] % voxels[j];
      at += (2 * coord[j] + 1) * dstride[j];
    }
    return at;
  };
  std::vector<long long> queue;
  std::vector<bool> bounded;
  std::vector<std::vector<long long>> members;
  // The voxels in order, their doubled position carried from one to the next rather than
  // divided out of each: most are never queued.
  std::vector<long long> walk(static_cast<std::size_t>(n), 0);
  long long walkat = 0;
  for (int j = 0; j < n; ++j) walkat += dstride[j];
  const auto advance = [&] {
    for (int j = n - 1; j >= 0; --j) {
      walkat += 2 * dstride[j];
      if (++walk[static_cast<std::size_t>(j)] < voxels[j]) return;
      walkat -= 2 * voxels[j] * dstride[j];
      walk[static_cast<std::size_t>(j)] = 0;
    }
  };
  for (long long v = 0; v < totalvoxels; ++v, advance()) {
    if (label[static_cast<std::size_t>(v)] >= 0) continue;
    if (number[static_cast<std::size_t>(walkat)] != absent) continue;  // a voxel of X
    const auto component = static_cast<std::int32_t>(bounded.size());
    bool inside = true;
    queue.assign(1, v);
    label[static_cast<std::size_t>(v)] = component;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const long long w = queue[head];
      const long long at = place(w);
      for (int j = 0; j < n; ++j) {
        for (const int side : {-1, 1}) {
          const long long next = coord[j] + side;
          if (next < 0 || next >= voxels[j]) {
            inside = false;  // at the border of the padded box
            continue;
          }
          if (number[static_cast<std::size_t>(at + side * dstride[j])] != absent) continue;
          const long long u = w + side * vstride[j];
          if (label[static_cast<std::size_t>(u)] >= 0) continue;
          label[static_cast<std::size_t>(u)] = component;
          queue.push_back(u);
        }
      }
    }
    bounded.push_back(inside);
    members.emplace_back(inside ? queue : std::vector<long long>());
  }
  // The boundary of each bounded component, cut into its connected pieces (faces meeting at an
  // (n-2)-cell): each piece is a cycle, and a piece around an island of X inside the cavity
  // bounds when the island is solid, so the caller may keep the other pieces alone.
  std::vector<std::uint32_t> faces;
  std::vector<std::int32_t> root, firstface(static_cast<std::size_t>(cells), -1);
  auto find = [&](std::int32_t x) {
    while (root[static_cast<std::size_t>(x)] != x)
      x = root[static_cast<std::size_t>(x)] =
          root[static_cast<std::size_t>(root[static_cast<std::size_t>(x)])];
    return x;
  };
  for (std::size_t component = 0; component < bounded.size(); ++component) {
    if (!bounded[component]) continue;
    faces.clear();
    for (const long long w : members[component]) {
      const long long at = place(w);
      for (int j = 0; j < n; ++j)
        for (const int side : {-1, 1}) {
          const long long u = w + side * vstride[j];  // inside the box: C is bounded
          if (label[static_cast<std::size_t>(u)] == static_cast<std::int32_t>(component)) continue;
          const std::uint32_t face = number[static_cast<std::size_t>(at + side * dstride[j])];
          if (face == absent) {
            out.clear();
            return false;
          }
          faces.push_back(face);
        }
    }
    root.resize(faces.size());
    for (std::size_t k = 0; k < faces.size(); ++k) root[k] = static_cast<std::int32_t>(k);
    for (std::size_t k = 0; k < faces.size(); ++k)
      for (const std::uint32_t r : K.boundary(static_cast<int>(faces[k]))) {
        std::int32_t& seen = firstface[r];
        if (seen < 0)
          seen = static_cast<std::int32_t>(k);
        else
          root[static_cast<std::size_t>(find(static_cast<std::int32_t>(k)))] = find(seen);
      }
    std::vector<std::int32_t> piece(faces.size(), -1);
    const std::size_t before = out.size();
    for (std::size_t k = 0; k < faces.size(); ++k) {
      for (const std::uint32_t r : K.boundary(static_cast<int>(faces[k]))) firstface[r] = -1;
      std::int32_t& p = piece[static_cast<std::size_t>(find(static_cast<std::int32_t>(k)))];
      if (p < 0) {
        p = static_cast<std::int32_t>(out.size() - before);
        out.emplace_back();
      }
      out[before + static_cast<std::size_t>(p)].push_back(faces[k]);
    }
  }
  return true;
}

// The cavity cycles of K, as cell numbers, in `out`: the pieces of the boundary of every bounded
// component of the complement, in the order of the component's least voxel; false (out empty) if
// the method does not apply: cells of different space dimensions, an interval other than [a] or
// [a,a+1], a space dimension below 2, or a box much larger than K (cavitybox::shape).
template <class complex>
bool cavitycycles(const complex& K, std::vector<std::vector<std::uint32_t>>& out) {
  out.clear();
  const int cells = K.size();
  if (cells == 0) return false;
  const int n = K.cell(0).spacedim();
  if (n < 2) return false;
  std::vector<long long> lo(n, std::numeric_limits<long long>::max());
  std::vector<long long> hi(n, std::numeric_limits<long long>::min());
  for (int i = 0; i < cells; ++i) {
    const cubecell& c = K.cell(i);
    if (c.spacedim() != n) return false;
    const int* a = c.leftcorner();
    const int* b = c.rightcorner();
    for (int j = 0; j < n; ++j) {
      if (b[j] != a[j] && static_cast<long long>(b[j]) != static_cast<long long>(a[j]) + 1)
        return false;
      if (a[j] < lo[j]) lo[j] = a[j];
      if (b[j] > hi[j]) hi[j] = b[j];
    }
  }
  cavitybox box;
  if (!box.shape(lo, hi, cells)) return false;
  for (int i = 0; i < cells; ++i) {
    const cubecell& c = K.cell(i);
    const int* a = c.leftcorner();
    const int* b = c.rightcorner();
    long long at = 0;
    for (int j = 0; j < n; ++j) at += box.offset(j, a[j] + static_cast<long long>(b[j]));
    box.number[static_cast<std::size_t>(at)] = static_cast<std::uint32_t>(i);
  }
  return boxcavities(K, box, out);
}

}  // namespace quarn::homology
