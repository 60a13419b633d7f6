#pragma once
// The cubical complex of a voxel image, stored as nothing but the image: the closure of the
// present voxels, read off the places of a lattice.
//
// An image of extents n_0, ..., n_{d-1} (axis 0 first) has the lattice of extents 2 n_k + 1. A
// place is a lattice point x, numbered ((x_0 * e_1 + x_1) * e_2 + ...) + x_{d-1} (e_k = 2 n_k + 1,
// the last axis fastest, as the voxels are), a 64-bit number. The place x is the elementary cell
// whose interval on axis k is [(x_k - 1) / 2, (x_k + 1) / 2] for odd x_k and [x_k / 2] for even
// x_k, so the voxel at array index (i, j, k) is the place (2i+1, 2j+1, 2k+1), the cube
// [i,i+1]x[j,j+1]x[k,k+1], and a cell's dimension is the number of its odd coordinates. A place is
// in the complex when a present voxel contains it; its faces and cofaces lie one step away on the
// lattice, so membership and boundaries are index arithmetic: no cell objects, no registry, no
// hashing, no recorded boundaries.
//
// Faces come in the order of the cubical cells' text form: for the odd axes j_0 < j_1 < ..., first
// the right faces (x_j + 1) in that order, then the left faces (x_j - 1).

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "cells/limits.h"
#include "images/bitimage.h"

namespace quarn::homology {

class gridcomplex {
 public:
  // The complex of `image`, which must outlive it and have 1 .. 25 axes, each of extent >= 1,
  // whose lattice has fewer than 2^53 places (the arithmetic below divides in double precision).
  // Throws "The voxel image is too large for the grid." beyond that, and "Dimension too high."
  // for more than 25 axes.
  explicit gridcomplex(const bitimage& image) : image_(&image) {
    const int d = image.dimension();
    if (d > maxspacedim) throw "Dimension too high.";
    extents.resize(static_cast<std::size_t>(d));
    strides.resize(static_cast<std::size_t>(d));
    inverse.resize(static_cast<std::size_t>(d));
    voxelstrides.resize(static_cast<std::size_t>(d));
    std::uint64_t size = 1, voxels = 1;
    for (int k = d - 1; k >= 0; --k) {
      const auto n = static_cast<std::uint64_t>(image.shape[static_cast<std::size_t>(k)]);
      if (n < 1 || n > (std::uint64_t{1} << 26)) throw "The voxel image is too large for the grid.";
      const std::uint64_t e = 2 * n + 1;
      strides[static_cast<std::size_t>(k)] = size;
      voxelstrides[static_cast<std::size_t>(k)] = voxels;
      extents[static_cast<std::size_t>(k)] = e;
      inverse[static_cast<std::size_t>(k)] = 1.0 / static_cast<double>(e);
      if (size > limit / e) throw "The voxel image is too large for the grid.";
      size *= e;
      voxels *= n;
    }
    count = d == 0 ? 0 : size;
  }

  const bitimage& image() const { return *image_; }
  // The number of axes.
  int dimension() const { return static_cast<int>(extents.size()); }
  // The number of places of the lattice (members of the complex or not).
  std::uint64_t places() const { return count; }
  // The lattice extent (2 n + 1) and the place stride of axis k.
  std::uint64_t extent(int k) const { return extents[static_cast<std::size_t>(k)]; }
  std::uint64_t stride(int k) const { return strides[static_cast<std::size_t>(k)]; }

  // The lattice coordinates of place p into x[0 .. dimension() - 1].
  void coordinates(std::uint64_t p, std::uint64_t* x) const {
    for (int k = dimension() - 1; k > 0; --k) {
      const std::uint64_t e = extents[static_cast<std::size_t>(k)];
      // The quotient by a multiplication, corrected by one either way.
      // (through signed integers, which convert to and from double in one instruction).
      auto q = static_cast<std::uint64_t>(
          static_cast<std::int64_t>(static_cast<double>(static_cast<std::int64_t>(p)) *
                                    inverse[static_cast<std::size_t>(k)]));
      if (q * e > p)
        --q;
      else if ((q + 1) * e <= p)
        ++q;
      x[k] = p - q * e;
      p = q;
    }
    if (dimension() > 0) x[0] = p;
  }
  // The place of the lattice coordinates x.
  std::uint64_t place(const std::uint64_t* x) const {
    std::uint64_t p = 0;
    for (int k = 0; k < dimension(); ++k) p = p * extents[static_cast<std::size_t>(k)] + x[k];
    return p;
  }

  // The dimension of the cell at coordinates x, or at place p.
  int dim(const std::uint64_t* x) const {
    int q = 0;
    for (int k = 0; k < dimension(); ++k) q += static_cast<int>(x[k] & 1);
    return q;
  }
  int dim(std::uint64_t p) const {
    std::uint64_t x[maxspacedim];
    coordinates(p, x);
    return dim(x);
  }

  // Whether the cell at coordinates x (or place p) is in the complex: whether one of the up to
  // 2^(d - dim) voxels around it is present.
  bool contains(const std::uint64_t* x) const {
    const int d = dimension();
    // Per axis the voxel index below the place (for an even coordinate also the one above).
    std::int64_t low[maxspacedim];
    int even[maxspacedim];
    int evens = 0;
    std::uint64_t base = 0;
    for (int k = 0; k < d; ++k) {
      const auto xk = static_cast<std::int64_t>(x[k]);
      low[k] = (xk - 1) >> 1;  // -1 for xk = 0
      if (!(xk & 1)) even[evens++] = k;
    }
    for (std::uint64_t choice = 0; choice < (std::uint64_t{1} << evens); ++choice) {
      base = 0;
      bool inside = true;
      int e = 0;
      for (int k = 0; k < d && inside; ++k) {
        std::int64_t v = low[k];
        if (e < evens && even[e] == k) v += static_cast<std::int64_t>((choice >> e++) & 1);
        inside = v >= 0 && v < image_->shape[static_cast<std::size_t>(k)];
        base += static_cast<std::uint64_t>(v) * voxelstrides[static_cast<std::size_t>(k)];
      }
      if (inside && image_->at(static_cast<std::int64_t>(base))) return true;
    }
    return false;
  }
  bool contains(std::uint64_t p) const {
    std::uint64_t x[maxspacedim];
    coordinates(p, x);
    return contains(x);
  }

  // Calls use(f) for the faces f of the cell at place p with coordinates x, in face order.
  template <class function>
  void faces(std::uint64_t p, const std::uint64_t* x, function use) const {
    for (int k = 0; k < dimension(); ++k)
      if (x[k] & 1) use(p + strides[static_cast<std::size_t>(k)]);
    for (int k = 0; k < dimension(); ++k)
      if (x[k] & 1) use(p - strides[static_cast<std::size_t>(k)]);
  }
  // Calls use(c) for the places one step away along an even axis (the cells of which the cell at
  // p, x is a face, if they are in the complex), lower axis first, the left one before the right.
  template <class function>
  void cofaceplaces(std::uint64_t p, const std::uint64_t* x, function use) const {
    for (int k = 0; k < dimension(); ++k) {
      if (x[k] & 1) continue;
      if (x[k] > 0) use(p - strides[static_cast<std::size_t>(k)]);
      if (x[k] + 1 < extents[static_cast<std::size_t>(k)])
        use(p + strides[static_cast<std::size_t>(k)]);
    }
  }

  // Writes the cell at place p in the cubical text form, array indices as coordinates.
  void write(std::ostream& out, std::uint64_t p) const {
    std::uint64_t x[maxspacedim];
    coordinates(p, x);
    out << "[";
    for (int k = 0; k < dimension(); ++k) {
      if (k > 0) out << "]x[";
      out << (x[k] >> 1);
      if (x[k] & 1) out << "," << ((x[k] >> 1) + 1);
    }
    out << "]";
  }

  // The number of cells of the complex per dimension (index = dimension, 0 .. d), counted from
  // the image alone: each voxel's closure is walked, and a cell is counted by the first present
  // voxel in array order that contains it. Its alternating sum is the Euler characteristic.
  std::vector<std::int64_t> cellcounts() const {
    const int d = dimension();
    std::vector<std::int64_t> counts(static_cast<std::size_t>(d + 1), 0);
    const std::int64_t n = image_->voxels();
    std::int64_t v[maxspacedim];
    for (int k = 0; k < d; ++k) v[k] = 0;
    const std::uint64_t closure = pow3(d);
    for (std::int64_t voxel = 0; voxel < n; ++voxel) {
      if (image_->at(voxel)) {
        // Offsets -1, 0, +1 per axis around the voxel's place; the cell belongs to the first
        // present voxel in array order that contains it, and those lie one step along the axes
        // where the offset is not 0.
        for (std::uint64_t c = 0; c < closure; ++c) {
          std::uint64_t rest = c;
          int q = 0;
          int axis[maxspacedim], step[maxspacedim];
          int moves = 0;
          for (int k = d - 1; k >= 0; --k) {
            const int o = static_cast<int>(rest % 3) - 1;
            rest /= 3;
            q += o == 0;
            const std::int64_t w = v[k] + o;
            if (o != 0 && w >= 0 && w < image_->shape[static_cast<std::size_t>(k)]) {
              axis[moves] = k;
              step[moves++] = o;
            }
          }
          if (!earlierowner(voxel, axis, step, moves)) ++counts[static_cast<std::size_t>(q)];
        }
      }
      for (int k = d - 1; k >= 0; --k) {
        if (++v[k] < image_->shape[static_cast<std::size_t>(k)]) break;
        v[k] = 0;
      }
    }
    return counts;
  }

 private:
  static constexpr std::uint64_t limit = std::uint64_t{1} << 53;
  static std::uint64_t pow3(int d) {
    std::uint64_t r = 1;
    for (int k = 0; k < d; ++k) r *= 3;
    return r;
  }
  // Whether a present voxel earlier in array order than `voxel` lies one step along some of
  // the given axes, each in its direction.
  bool earlierowner(std::int64_t voxel, const int* axis, const int* step, int moves) const {
    for (std::uint64_t s = 1; s < (std::uint64_t{1} << moves); ++s) {
      std::int64_t w = voxel;
      for (int i = 0; i < moves; ++i)
        if ((s >> i) & 1)
          w += step[i] * static_cast<std::int64_t>(voxelstrides[static_cast<std::size_t>(axis[i])]);
      if (w < voxel && image_->at(w)) return true;
    }
    return false;
  }

  const bitimage* image_;
  std::vector<std::uint64_t> extents, strides, voxelstrides;
  std::vector<double> inverse;
  std::uint64_t count = 0;
};

// A cell of a grid complex, for printing: the grid and the place.
struct gridcell {
  const gridcomplex* grid = nullptr;
  std::uint64_t place = 0;
  int dim() const { return grid ? grid->dim(place) : -1; }
};

inline std::ostream& operator<<(std::ostream& out, const gridcell& c) {
  if (c.grid)
    c.grid->write(out, c.place);
  else
    out << "[]";
  return out;
}

}  // namespace quarn::homology
