#pragma once
// A tight basis of the homology: per dimension, short cycles whose classes form a basis.

#include <cstdint>
#include <vector>

#include "tight/classbasis.h"

namespace quarn::homology {

// One representative: the cells of a cycle z (cell numbers of the complex, no cell twice) and its
// class pi(z) as indices of generators in printed order (gen_k: the generators sorted by
// dimension, stable), increasing.
struct tightcycle {
  std::vector<std::uint32_t> cells;
  classvector classes;
};

// How the cycles of one dimension were found.
enum class tightmethod { none, generators, cavities, shortloops, shortenedincl };

struct tightresult {
  // cycles[d]: as many cycles of dimension d as there are generators of dimension d, shortest
  // first where the method sorts them.
  std::vector<std::vector<tightcycle>> cycles;
  std::vector<tightmethod> methods;  // per dimension
  // The total number of cells of the cycles of all dimensions.
  std::size_t totalcells() const {
    std::size_t total = 0;
    for (const auto& dimension : cycles)
      for (const tightcycle& z : dimension) total += z.cells.size();
    return total;
  }
};

}  // namespace quarn::homology
