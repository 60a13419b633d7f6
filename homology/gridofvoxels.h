#pragma once
// The full unit cubes of a text file, read into a voxel box (readinputcubes), taken onto the grid
// as `gridofcubes` takes the same cubes from a complex: the same box, the same limits on its
// size, the same image.

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "homology/gridrun.h"
#include "homology/voxelbox.h"
#include "images/bitimage.h"

namespace quarn::homology {

// Takes the cubes of `box` onto a bit image when their box is not sparse for the grid (the
// limits of `gridofcubes`): result.image holds them in their box, result.origin is its least
// corner and result.voxels the cubes, and the box is freed. False, leaving both as they were,
// otherwise.
inline bool gridofvoxels(voxelbox& box, gridresult& result) {
  if (box.empty()) return false;
  const int d = box.dimension();
  const auto n = static_cast<std::size_t>(d);
  const std::int64_t cubes = box.size();
  std::vector<std::int64_t> low(n);
  bitimage image;
  image.shape.resize(n);
  std::int64_t voxels = 1;
  double places = 1;  // of the lattice, which the grid numbers below 2^53
  for (int k = 0; k < d; ++k) {
    const auto j = static_cast<std::size_t>(k);
    low[j] = box.lowest(k);
    const std::int64_t e = box.highest(k) + 1 - low[j];
    if (e > (std::int64_t{1} << 26) || e > gridboxpercube * cubes) return false;
    if (voxels > gridboxpercube * cubes / e) return false;
    image.shape[j] = e;
    voxels *= e;
    places *= static_cast<double>(2 * e + 1);
  }
  if (places >= 0x1p52) return false;
  try {
    image.clear();
  } catch (const std::bad_alloc&) {
    return false;  // the numbered path may still manage
  }
  const std::vector<int>& corners = box.corners();
  for (std::size_t i = 0; i < corners.size(); i += n) {
    std::int64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v = v * image.shape[k] + (corners[i + k] - low[k]);
    image.set(v);
  }
  box.clear();
  result.image = std::move(image);
  result.origin = std::move(low);
  result.voxels = cubes;
  return true;
}

}  // namespace quarn::homology
