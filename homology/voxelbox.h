#pragma once
// The full unit cubes of a text file kept as voxels while it is read: their least corners in the
// order of first appearance, and one bit per voxel of a box that grows to hold them, which tells a
// repeated cube at once. A cell object per cube, with its points in the registry and its place in
// a hashed set, costs many times more and is needed only if the file turns out not to be an image.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cells/cubecell.h"
#include "homology/filteredcomplex.h"

namespace quarn::homology {

class voxelbox {
 public:
  // Outcome of `add`.
  enum class added { fresh, repeated, toolarge };

  // The dimension of the cubes, fixed by the first one (0: none yet).
  int dimension() const { return n; }
  // The distinct cubes added.
  std::int64_t size() const { return count; }
  bool empty() const { return count == 0; }
  // The least corners, dimension() coordinates per cube, in the order the cubes first came.
  const std::vector<int>& corners() const { return kept; }
  // The least and the greatest least corner on axis k.
  std::int64_t lowest(int k) const { return least[static_cast<std::size_t>(k)]; }
  std::int64_t highest(int k) const { return most[static_cast<std::size_t>(k)]; }

  // Fixes the dimension of the cubes (1 to 25); only while empty.
  void setdimension(int dimension) {
    n = dimension;
    const auto d = static_cast<std::size_t>(n);
    low.assign(d, 0);
    extent.assign(d, 0);
    least.assign(d, 0);
    most.assign(d, 0);
  }

  // Adds the cube whose least corner is a (dimension() coordinates). `toolarge`, adding nothing,
  // when the box would take more bits than its limit: a set that sparse is no image for the grid.
  added add(const int* a) {
    if (!fits(a) && !grow(a)) return added::toolarge;
    const std::int64_t v = index(a);
    std::uint64_t& word = bits[static_cast<std::size_t>(v >> 6)];
    const std::uint64_t bit = std::uint64_t{1} << (v & 63);
    if (word & bit) return added::repeated;
    word |= bit;
    kept.insert(kept.end(), a, a + n);
    for (std::size_t k = 0; k < least.size(); ++k) {
      least[k] = count == 0 ? a[k] : std::min<std::int64_t>(least[k], a[k]);
      most[k] = count == 0 ? a[k] : std::max<std::int64_t>(most[k], a[k]);
    }
    ++count;
    return added::fresh;
  }

  // Adds the cubes to K in the order they came, as the reader would have added them one by one,
  // their points registered in the same order.
  void addto(filteredcomplex<cubecell>& K) const {
    for (std::size_t i = 0; i < kept.size(); i += static_cast<std::size_t>(n))
      K.add(cubecell(n, kept.data() + i));
  }

  // Frees the bits and the corners.
  void clear() {
    bits = std::vector<std::uint64_t>();
    kept = std::vector<int>();
    count = 0;
  }

 private:
  // Bits beyond which the box stops growing: 128 bytes per cube added so far, and 32 MiB at
  // least, so that the box never takes much more than the cells the list path would hold.
  std::int64_t limit() const { return std::max<std::int64_t>(std::int64_t{1} << 28, 1024 * count); }

  bool fits(const int* a) const {
    if (bits.empty()) return false;
    for (std::size_t k = 0; k < low.size(); ++k)
      if (a[k] < low[k] || a[k] >= low[k] + extent[k]) return false;
    return true;
  }

  std::int64_t index(const int* a) const {
    std::int64_t v = 0;
    for (std::size_t k = 0; k < low.size(); ++k) v = v * extent[k] + (a[k] - low[k]);
    return v;
  }

  // Widens the box to hold a, each axis that must grow to at least twice its extent, so that the
  // cubes are placed again only a few times per axis; false if the box would pass its limit.
  bool grow(const int* a) {
    std::vector<std::int64_t> newlow = low, newextent = extent;
    double total = 1;
    for (std::size_t k = 0; k < low.size(); ++k) {
      if (bits.empty()) {
        newlow[k] = a[k];
        newextent[k] = 1;
      } else if (a[k] < low[k]) {
        const std::int64_t high = low[k] + extent[k];
        newextent[k] = std::max(high - a[k], 2 * extent[k]);
        newlow[k] = high - newextent[k];
      } else if (a[k] >= low[k] + extent[k]) {
        newextent[k] = std::max(std::int64_t{a[k]} + 1 - low[k], 2 * extent[k]);
      }
      total *= static_cast<double>(newextent[k]);
    }
    if (total > static_cast<double>(limit())) return false;
    low = std::move(newlow);
    extent = std::move(newextent);
    bits.assign(static_cast<std::size_t>((static_cast<std::int64_t>(total) + 63) / 64), 0);
    for (std::size_t i = 0; i < kept.size(); i += static_cast<std::size_t>(n)) {
      const std::int64_t v = index(kept.data() + i);
      bits[static_cast<std::size_t>(v >> 6)] |= std::uint64_t{1} << (v & 63);
    }
    return true;
  }

  int n = 0;
  std::int64_t count = 0;
  std::vector<std::int64_t> low, extent;  // the box: per axis its first coordinate and extent
  std::vector<std::uint64_t> bits;        // one per voxel of the box, the last axis fastest
  std::vector<int> kept;
  std::vector<std::int64_t> least, most;
};

}  // namespace quarn::homology
