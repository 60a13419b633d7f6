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

#include <algorithm>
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
  // the image alone, a row of the lattice at a time: the places of the row at (x_0 .. x_{d-2})
  // lie in the union of the 1, 2, .. 2^(d-1) voxel rows around it (one voxel row per odd
  // coordinate, the two beside it per even one), an odd place of the row in the union's voxel
  // and an even one in either voxel beside it, so two popcounts over the union's words count
  // the row. Its alternating sum is the Euler characteristic.
  std::vector<std::int64_t> cellcounts() const {
    const int d = dimension();
    std::vector<std::int64_t> counts(static_cast<std::size_t>(d + 1), 0);
    if (d == 0) return counts;
    const std::int64_t n = image_->shape[static_cast<std::size_t>(d - 1)];
    // n bits of the union, and one more word for the even place past the last voxel.
    const std::size_t words = static_cast<std::size_t>(n / 64 + 1);
    std::vector<std::uint64_t> row(words);
    std::uint64_t x[maxspacedim] = {};  // the lattice coordinates of axes 0 .. d - 2
    const std::uint64_t rows = count / extents[static_cast<std::size_t>(d - 1)];
    for (std::uint64_t r = 0; r < rows; ++r) {
      int odd = 0;
      for (int k = 0; k < d - 1; ++k) odd += static_cast<int>(x[k] & 1);
      rowunion(x, row);
      std::int64_t voxelsin = 0, besides = 0;
      std::uint64_t carry = 0;
      for (const std::uint64_t w : row) {
        voxelsin += __builtin_popcountll(w);
        besides += __builtin_popcountll(w | (w << 1) | carry);
        carry = w >> 63;
      }
      counts[static_cast<std::size_t>(odd + 1)] += voxelsin;
      counts[static_cast<std::size_t>(odd)] += besides;
      for (int k = d - 2; k >= 0; --k) {
        if (++x[k] < extents[static_cast<std::size_t>(k)]) break;
        x[k] = 0;
      }
    }
    return counts;
  }

  // row[0 .. n / 64] = the union of the 1 .. 2^(d-1) voxel rows (n bits, n the last extent)
  // around the lattice row at the coordinates x[0 .. d - 2]: one voxel row per odd coordinate,
  // the two beside it per even one. The place 2j + 1 of the lattice row is in the complex when
  // bit j is set, the place 2j when bit j - 1 or j is.
  void rowunion(const std::uint64_t* x, std::vector<std::uint64_t>& row) const {
    const int d = dimension();
    const std::int64_t n = image_->shape[static_cast<std::size_t>(d - 1)];
    row.assign(static_cast<std::size_t>(n / 64 + 1), 0);
    int evens = 0;
    int even[maxspacedim];
    std::int64_t low[maxspacedim];
    for (int k = 0; k < d - 1; ++k) {
      low[k] = (static_cast<std::int64_t>(x[k]) - 1) >> 1;  // -1 for x_k = 0
      if (!(x[k] & 1)) even[evens++] = k;
    }
    for (std::uint64_t choice = 0; choice < (std::uint64_t{1} << evens); ++choice) {
      std::int64_t base = 0;
      bool inside = true;
      for (int k = 0, e = 0; k < d - 1 && inside; ++k) {
        std::int64_t v = low[k];
        if (e < evens && even[e] == k) v += static_cast<std::int64_t>((choice >> e++) & 1);
        inside = v >= 0 && v < image_->shape[static_cast<std::size_t>(k)];
        base += v * static_cast<std::int64_t>(voxelstrides[static_cast<std::size_t>(k)]);
      }
      if (inside) orrow(base, n, row);
    }
  }

 private:
  static constexpr std::uint64_t limit = std::uint64_t{1} << 53;
  // row |= the n voxel bits from linear index `first` on.
  void orrow(std::int64_t first, std::int64_t n, std::vector<std::uint64_t>& row) const {
    const std::vector<std::uint64_t>& bits = image_->bits;
    const auto word = static_cast<std::size_t>(first >> 6);
    const int shift = static_cast<int>(first & 63);
    const auto full = static_cast<std::size_t>(n >> 6);
    for (std::size_t w = 0; w <= full; ++w) {
      const std::size_t at = word + w;
      if (at >= bits.size()) break;
      std::uint64_t v = bits[at] >> shift;
      if (shift && at + 1 < bits.size()) v |= bits[at + 1] << (64 - shift);
      if (w == full) v &= (std::uint64_t{1} << (n & 63)) - 1;
      row[w] |= v;
    }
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
