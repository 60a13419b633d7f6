#pragma once
// The live cells of a complex, those with a face or a coface, renumbered in filter order.
// Algorithms 0, 1 and 2 make every other cell (an isolated one) a generator that no step reads
// again, so they run on this view of the live cells alone (homology/homologygvf.h,
// `gvfbesideisolated`).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cells/complexinterface.h"

namespace quarn::homology {

template <class complex>
class livecomplex {
 public:
  using celltype = typename complex::celltype;

  // K must outlive the view; only the live cells' boundaries are copied.
  explicit livecomplex(const complex& K) : K(K), islive(static_cast<std::size_t>(K.size()), false) {
    const int n = K.size();
    for (int i = 0; i < n; ++i) {
      const facerange faces = K.boundary(i);
      if (faces.empty()) continue;
      islive[static_cast<std::size_t>(i)] = true;
      for (const std::uint32_t f : faces) islive[f] = true;
    }
    std::vector<std::uint32_t> number(static_cast<std::size_t>(n), 0);
    starts.push_back(0);
    for (int i = 0; i < n; ++i) {
      if (!islive[static_cast<std::size_t>(i)]) continue;
      number[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(originals.size());
      originals.push_back(static_cast<std::uint32_t>(i));
      for (const std::uint32_t f : K.boundary(i)) faces.push_back(number[f]);
      starts.push_back(faces.size());
    }
  }

  int size() const { return static_cast<int>(originals.size()); }
  int dim(int i) const { return K.dim(static_cast<int>(original(i))); }
  facerange boundary(int i) const {
    const auto k = static_cast<std::size_t>(i);
    return {faces.data() + starts[k], faces.data() + starts[k + 1]};
  }
  decltype(auto) cell(int i) const { return K.cell(static_cast<int>(original(i))); }

  // The number in K of live cell i, and whether K's cell c is live.
  std::uint32_t original(int i) const { return originals[static_cast<std::size_t>(i)]; }
  bool live(std::uint32_t c) const { return islive[c]; }

 private:
  const complex& K;
  std::vector<bool> islive;
  std::vector<std::uint32_t> originals;
  std::vector<std::size_t> starts;  // the faces of live cell i: faces[starts[i] .. starts[i + 1])
  std::vector<std::uint32_t> faces;
};

}  // namespace quarn::homology
