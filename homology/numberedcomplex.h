#pragma once
// The numbered view of a closed filtered complex, the first model of the complex interface
// (cells/complexinterface.h): cells numbered in filter order, each face before its cells.
//
// `numberedcomplex` is this view of a closed `filteredcomplex`: the boundary of every cell is
// computed once, as numbers, by the closure itself (or by the view, for a complex closed some
// other way).

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "cells/complexinterface.h"
#include "homology/filteredcomplex.h"

namespace quarn::homology {

template <class celltype_>
class numberedcomplex {
 public:
  using celltype = celltype_;

  // The view of K, which must be closed under faces (after `addboundaries`) and must outlive the
  // view. The boundaries that `addboundaries` recorded are used as they stand, without a lookup or
  // a copy; for a K that has grown since, or was closed some other way, they are found by one
  // hashed lookup per face: 8 bytes per cell and 4 per face. 1 byte per cell for the dimension.
  // The recorded offsets take 4 bytes a cell while the faces are fewer than 2^32.
  explicit numberedcomplex(const filteredcomplex<celltype>& K)
      : K(K), offsets(K.recordedoffsets()), facenumbers(K.recordedfaces()) {
    const int n = K.size();
    try {
      dims.reserve(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) dims.push_back(static_cast<std::int8_t>(K.dim(i)));
      if (offsets) return;
      ownoffsets.reserve(static_cast<std::size_t>(n) + 1);
      ownoffsets.push_back(0);
      for (int i = 0; i < n; ++i) {
        const celltype& c = K.cell(i);
        const int faces = c.facecount();
        for (int j = 0; j < faces; ++j) {
          const int f = K.number(c.face(j));
          if (f < 0 || f >= i) throw "Boundary cell appears too early in the filter.";
          ownfaces.push_back(static_cast<std::uint32_t>(f));
        }
        ownoffsets.push_back(ownfaces.size());
      }
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the boundaries of the complex.";
    }
    offsets = {nullptr, ownoffsets.data()};
    facenumbers = ownfaces.data();
  }

  // A copy points into its own boundaries when the source had its own.
  numberedcomplex(const numberedcomplex& other)
      : K(other.K),
        offsets(other.offsets),
        facenumbers(other.facenumbers),
        ownoffsets(other.ownoffsets),
        ownfaces(other.ownfaces),
        dims(other.dims) {
    if (!ownoffsets.empty()) {
      offsets = {nullptr, ownoffsets.data()};
      facenumbers = ownfaces.data();
    }
  }
  numberedcomplex& operator=(const numberedcomplex&) = delete;

  int size() const { return static_cast<int>(dims.size()); }
  int dim(int i) const { return dims[static_cast<std::size_t>(i)]; }
  facerange boundary(int i) const {
    return {facenumbers + offsets[static_cast<std::size_t>(i)],
            facenumbers + offsets[static_cast<std::size_t>(i) + 1]};
  }
  decltype(auto) cell(int i) const { return K.cell(i); }
  const filteredcomplex<celltype>& complex() const { return K; }

 private:
  const filteredcomplex<celltype>& K;
  boundaryoffsets offsets;                // the faces of cell i: facenumbers[offsets[i] ..)
  const std::uint32_t* facenumbers;       // all boundaries, cell after cell: K's or our own
  std::vector<std::uint64_t> ownoffsets;  // the boundaries found by lookups, when K has none
  std::vector<std::uint32_t> ownfaces;
  std::vector<std::int8_t> dims;  // cell dimensions fit: a closable cell has dim < 32
};

}  // namespace quarn::homology
