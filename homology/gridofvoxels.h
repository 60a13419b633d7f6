#pragma once
// The full unit cubes of a text file, read into a voxel box (readinputcubes), taken onto the grid
// as `gridofcubes` takes the same cubes from a complex: the same box, the same limits on its
// size, the same image.

#include <cstdint>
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
  std::vector<std::int64_t> low(n), extents(n);
  for (int k = 0; k < d; ++k) {
    const auto j = static_cast<std::size_t>(k);
    low[j] = box.lowest(k);
    extents[j] = box.highest(k) + 1 - low[j];
  }
  bitimage image;
  if (!gridbox(extents, cubes, image)) return false;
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
