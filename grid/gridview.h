#pragma once
// The members of a grid complex as a numbered complex (cells/complexinterface.h), for the checks
// that want cell numbers, such as --verify's seven identities. The grid itself stores nothing per
// cell; this view stores every member's place and faces (about 40 bytes a cell in 3-D), so it is
// made only on request and is meant for small images.
//
// Numbers follow the grid's filter order: by dimension, then by place, so every face is numbered
// before its cells.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "cells/complexinterface.h"
#include "grid/gridcomplex.h"

namespace quarn::homology {

class gridview {
 public:
  using celltype = gridcell;

  // The view of G's members; throws "The voxel image is too large to be verified." when they
  // cannot be numbered in 32 bits.
  explicit gridview(const gridcomplex& G) {
    const int d = G.dimension();
    std::uint64_t x[maxspacedim];
    std::vector<std::vector<std::uint64_t>> bydimension(static_cast<std::size_t>(d + 1));
    for (std::uint64_t p = 0; p < G.places(); ++p) {
      G.coordinates(p, x);
      if (G.contains(x)) bydimension[static_cast<std::size_t>(G.dim(x))].push_back(p);
    }
    starts.assign(1, 0);
    for (const std::vector<std::uint64_t>& places : bydimension) {
      for (const std::uint64_t p : places) cells.push_back(gridcell{&G, p});
      dimensionstart.push_back(cells.size() - places.size());
    }
    dimensionstart.push_back(cells.size());
    if (cells.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw "The voxel image is too large to be verified.";
    for (const gridcell& c : cells) {
      G.coordinates(c.place, x);
      G.faces(c.place, x, [&](std::uint64_t f) { faces.push_back(number(f)); });
      starts.push_back(faces.size());
    }
  }

  // The number of cells.
  int size() const { return static_cast<int>(cells.size()); }
  // The dimension of cell i.
  int dim(int i) const {
    const auto at = std::upper_bound(dimensionstart.begin() + 1, dimensionstart.end(),
                                     static_cast<std::size_t>(i));
    return static_cast<int>(at - dimensionstart.begin()) - 1;
  }
  // The numbers of the faces of cell i, in face order.
  facerange boundary(int i) const {
    return {faces.data() + starts[static_cast<std::size_t>(i)],
            faces.data() + starts[static_cast<std::size_t>(i) + 1]};
  }
  // Cell i, for printing.
  const gridcell& cell(int i) const { return cells[static_cast<std::size_t>(i)]; }
  // The number of the member at place p (which must be a member).
  std::uint32_t number(std::uint64_t p) const {
    const auto q = static_cast<std::size_t>(cells.empty() ? 0 : cells.front().grid->dim(p));
    const auto first = cells.begin() + static_cast<std::ptrdiff_t>(dimensionstart[q]);
    const auto last = cells.begin() + static_cast<std::ptrdiff_t>(dimensionstart[q + 1]);
    const auto at = std::lower_bound(
        first, last, p, [](const gridcell& c, std::uint64_t place) { return c.place < place; });
    return static_cast<std::uint32_t>(at - cells.begin());
  }

 private:
  std::vector<gridcell> cells;              // by dimension, then place
  std::vector<std::size_t> dimensionstart;  // the first number of each dimension, then size()
  std::vector<std::size_t> starts;          // cell i's faces: faces[starts[i] .. starts[i + 1])
  std::vector<std::uint32_t> faces;
};
static_assert(iscomplexmodel<gridview>);

}  // namespace quarn::homology
