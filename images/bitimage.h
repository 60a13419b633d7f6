#pragma once
// A binary voxel image: which voxels of a box are present, one bit per voxel. This is what the
// image readers (.npy, TIFF) produce and what the grid complex reads, so the voxels of a CT volume
// of 1024^3 take 128 MiB and no more.
//
// Axes are numbered as the array's: axis 0 first (the slowest-varying one of a C-ordered array,
// the page of a TIFF stack). Voxel (i_0, ..., i_{d-1}) has the linear index
// ((i_0 * n_1 + i_1) * n_2 + ...) + i_{d-1}, the last axis fastest, whatever order the file held.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::homology {

struct bitimage {
  std::vector<std::int64_t> shape;  // extent of each axis, axis 0 first; every extent >= 1
  std::vector<std::uint64_t> bits;  // voxel v is bit v % 64 of bits[v / 64]; unused bits are 0

  // The number of axes (1 .. 25).
  int dimension() const { return static_cast<int>(shape.size()); }
  // The number of voxels of the box, present or not.
  std::int64_t voxels() const {
    std::int64_t n = shape.empty() ? 0 : 1;
    for (const std::int64_t e : shape) n *= e;
    return n;
  }
  // Whether voxel v (a linear index below voxels()) is present.
  bool at(std::int64_t v) const {
    return (bits[static_cast<std::size_t>(v >> 6)] >> (v & 63)) & 1u;
  }
  void set(std::int64_t v) {
    bits[static_cast<std::size_t>(v >> 6)] |= std::uint64_t{1} << (v & 63);
  }
  // Sizes `bits` for the shape, every voxel absent. The shape must be set, its product checked.
  void clear() { bits.assign(static_cast<std::size_t>((voxels() + 63) / 64), 0); }
};

}  // namespace quarn::homology
