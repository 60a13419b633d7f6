#pragma once
// The complex as the homology algorithms read it: cells numbered 0 .. size() - 1 in filter order
// (every face before its cells), each with its dimension and its boundary as cell numbers in face
// order. The algorithms are written against these members only, so that they run on the input
// complex and on any smaller complex derived from it (a reduced one) alike:
//
//   using celltype = ...;                 the cell type, for printing
//   int size() const;                     the number of cells
//   int dim(int i) const;                 the dimension of cell i
//   facerange boundary(int i) const;      the numbers of the faces of cell i, in face order;
//                                         each lower than i
//   const celltype& cell(int i) const;    cell i itself; used only to print it
//
// `numberedcomplex` is this view of a closed `filteredcomplex`: the boundary of every cell is
// computed once, as numbers, when the view is built.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "homology/filteredcomplex.h"

namespace quarn::homology {

// The numbers of the faces of one cell, in face order.
struct facerange {
  const std::uint32_t* first = nullptr;
  const std::uint32_t* last = nullptr;
  const std::uint32_t* begin() const { return first; }
  const std::uint32_t* end() const { return last; }
  int size() const { return static_cast<int>(last - first); }
  bool empty() const { return first == last; }
  std::uint32_t operator[](int k) const { return first[k]; }
};

template <class celltype_>
class numberedcomplex {
 public:
  using celltype = celltype_;

  // The view of K, which must be closed under faces (after `addboundaries`) and must outlive the
  // view. One hashed lookup per face; 8 bytes per cell, 4 per face and 1 for the dimension.
  explicit numberedcomplex(const filteredcomplex<celltype>& K) : K(K) {
    const int n = K.size();
    try {
      offsets.reserve(static_cast<std::size_t>(n) + 1);
      dims.reserve(static_cast<std::size_t>(n));
      offsets.push_back(0);
      for (int i = 0; i < n; ++i) {
        const celltype& c = K.cell(i);
        const int faces = c.facecount();
        for (int j = 0; j < faces; ++j) {
          const int f = K.number(c.face(j));
          if (f < 0 || f >= i) throw "Boundary cell appears too early in the filter.";
          facenumbers.push_back(static_cast<std::uint32_t>(f));
        }
        offsets.push_back(facenumbers.size());
        dims.push_back(static_cast<std::int8_t>(c.dim()));
      }
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the boundaries of the complex.";
    }
  }

  int size() const { return static_cast<int>(dims.size()); }
  int dim(int i) const { return dims[static_cast<std::size_t>(i)]; }
  facerange boundary(int i) const {
    const std::uint32_t* base = facenumbers.data();
    return {base + offsets[static_cast<std::size_t>(i)],
            base + offsets[static_cast<std::size_t>(i) + 1]};
  }
  const celltype& cell(int i) const { return K.cell(i); }
  const filteredcomplex<celltype>& complex() const { return K; }

 private:
  const filteredcomplex<celltype>& K;
  std::vector<std::uint64_t> offsets;      // the faces of cell i: facenumbers[offsets[i] ..)
  std::vector<std::uint32_t> facenumbers;  // all boundaries, cell after cell
  std::vector<std::int8_t> dims;           // cell dimensions fit: a closable cell has dim < 32
};

}  // namespace quarn::homology
