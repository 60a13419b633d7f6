#pragma once
// Writes presence flags (one byte per voxel, 0 or 1) into a bit image as a reader decodes them,
// a slice at a time, so that the samples of a volume are never all in memory. The flags come in
// the file's order: C order (the last axis fastest, as the bit image) or Fortran order (axis 0
// fastest), which is walked with a running index.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/bitimage.h"

namespace quarn::homology {

class bitwriter {
 public:
  // Writes into `image`, whose shape is set and whose bits are cleared; `fortran`: the flags come
  // with axis 0 fastest.
  bitwriter(bitimage& image, bool fortran)
      : image(image), fortran(fortran && image.dimension() > 1) {
    const int d = image.dimension();
    index.assign(static_cast<std::size_t>(d), 0);
    stride.assign(static_cast<std::size_t>(d), 1);
    for (int k = d - 2; k >= 0; --k) stride[k] = stride[k + 1] * image.shape[k + 1];
  }

  // Takes the flags of the next n voxels in file order.
  void append(const unsigned char* flags, std::size_t n) {
    if (!fortran) {
      putrun(image, next, flags, n);
      next += static_cast<std::int64_t>(n);
      return;
    }
    const std::size_t d = index.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (flags[i]) image.set(next);
      // Axis 0 moves fastest; a full turn of an axis carries into the next one.
      for (std::size_t k = 0; k < d; ++k) {
        next += stride[k];
        if (++index[k] < image.shape[k]) break;
        next -= stride[k] * image.shape[k];
        index[k] = 0;
      }
    }
  }

  // Sets the voxels first .. first + n - 1 (C order) whose flags are 1.
  static void putrun(bitimage& image, std::int64_t first, const unsigned char* flags,
                     std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      const int bit = static_cast<int>(first & 63);
      const std::size_t take = std::min<std::size_t>(n - i, static_cast<std::size_t>(64 - bit));
      std::uint64_t word = 0;
      for (std::size_t k = 0; k < take; ++k)
        word |= static_cast<std::uint64_t>(flags[i + k] != 0) << (bit + static_cast<int>(k));
      image.bits[static_cast<std::size_t>(first >> 6)] |= word;
      i += take;
      first += static_cast<std::int64_t>(take);
    }
  }

 private:
  bitimage& image;
  bool fortran;
  std::int64_t next = 0;             // the C-order index of the next voxel
  std::vector<std::int64_t> index;   // its coordinates, while walking Fortran order
  std::vector<std::int64_t> stride;  // C-order step of each axis
};

}  // namespace quarn::homology
