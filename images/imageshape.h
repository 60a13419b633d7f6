#pragma once
// The shapes an image may have: 1 to 25 axes (the space dimensions of a cubical cell), every
// axis at least one voxel long, and a grid of cells (2 n + 1 positions along an axis of n voxels)
// whose count stays below 2^63, so that every count and index of the complex fits in 64 bits.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "images/imageerror.h"

namespace quarn::homology {

// The shape as NumPy writes it: "(3,)" for one axis, "(3, 4)" for more.
inline std::string shapetext(const std::vector<std::int64_t>& shape) {
  std::string text = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + (shape.size() == 1 ? ",)" : ")");
}

// Throws, naming `name` (the file), unless `shape` is one that a bit image may have.
inline void checkimageshape(const std::vector<std::int64_t>& shape, const std::string& name) {
  const std::string image = "The image in '" + name + "'";
  if (shape.empty() || shape.size() > 25)
    imageerror(image + " has " + std::to_string(shape.size()) + " axes; 1 to 25 are read.");
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] < 1)
      imageerror(image + " of shape " + shapetext(shape) + " has no voxels: axis " +
                 std::to_string(i) + " is of length " + std::to_string(shape[i]) + ".");
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  std::int64_t cells = 1;
  for (const std::int64_t n : shape) {
    if (n > (most - 1) / 2 || cells > most / (2 * n + 1))
      imageerror(image + " of shape " + shapetext(shape) +
                 " is too big: its grid would have 2^63 cells or more.");
    cells *= 2 * n + 1;
  }
}

}  // namespace quarn::homology
