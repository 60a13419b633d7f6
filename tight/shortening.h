#pragma once
// Shortening a k-cycle z without changing its class: z + bd s for a (k+1)-cell s has the class of
// z, and is shorter when more than half of the faces of s are in z. A worklist holds the cells
// whose gain may have changed; every change shortens z, so the loop ends.

#include <cstdint>
#include <new>
#include <vector>

#include "cells/complexinterface.h"

namespace quarn::homology {

// The cofaces of the cells of one dimension k in the cells of dimension k + 1.
class cofaces {
 public:
  template <class complex>
  cofaces(const complex& K, int k) {
    const int n = K.size();
    try {
      start.assign(static_cast<std::size_t>(n) + 1, 0);
      for (int s = 0; s < n; ++s)
        if (K.dim(s) == k + 1)
          for (const std::uint32_t f : K.boundary(s)) ++start[f + 1];
      for (int c = 0; c < n; ++c) start[c + 1] += start[c];
      list.resize(start[static_cast<std::size_t>(n)]);
      std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
      for (int s = 0; s < n; ++s)
        if (K.dim(s) == k + 1)
          for (const std::uint32_t f : K.boundary(s))
            list[fill[f]++] = static_cast<std::uint32_t>(s);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the tight representatives.";
    }
  }
  // The cofaces of cell c.
  facerange of(std::uint32_t c) const {
    return {list.data() + start[c], list.data() + start[c + 1]};
  }

 private:
  std::vector<std::uint32_t> start, list;
};

// z shortened by boundaries of (k+1)-cells while that shrinks it; its cells first in the order of
// z, then the cells added. `up.of(c)` gives the cofaces of c in increasing order (a cofaces of
// dimension k, or the complex's own). `mark` has one entry per cell of K, all false, and is left
// so.
template <class complex, class cofacesof>
std::vector<std::uint32_t> shortened(const complex& K, const cofacesof& up,
                                     const std::vector<std::uint32_t>& z, std::vector<char>& mark) {
  // mark bit 1: in z; bit 2: listed among the cells met; bit 4: a (k+1)-cell in the worklist.
  std::vector<std::uint32_t> met, work;
  for (const std::uint32_t c : z) {
    mark[c] ^= 1;  // a cell given twice cancels
    if (!(mark[c] & 2)) {
      mark[c] |= 2;
      met.push_back(c);
    }
  }
  auto enqueue = [&](std::uint32_t c) {
    for (const std::uint32_t s : up.of(c))
      if (!(mark[s] & 4)) {
        mark[s] |= 4;
        work.push_back(s);
      }
  };
  for (const std::uint32_t c : met)
    if (mark[c] & 1) enqueue(c);
  while (!work.empty()) {
    const std::uint32_t s = work.back();
    work.pop_back();
    mark[s] &= ~4;
    const auto faces = K.boundary(static_cast<int>(s));
    int in = 0;
    for (const std::uint32_t f : faces) in += mark[f] & 1;
    if (2 * in <= faces.size()) continue;
    for (const std::uint32_t f : faces) {
      mark[f] ^= 1;
      if (!(mark[f] & 2)) {
        mark[f] |= 2;
        met.push_back(f);
      }
    }
    for (const std::uint32_t f : faces) enqueue(f);
  }
  std::vector<std::uint32_t> result;
  for (const std::uint32_t c : met) {
    if (mark[c] & 1) result.push_back(c);
    mark[c] = 0;
  }
  return result;
}

}  // namespace quarn::homology
