#pragma once
// pi through a matching without its projection: for the lower cell a of a pair (a, b), f(a) is
// f of the other faces of b, so pi(a) = piM(f(a)) is the sum of their pi, and the classes, which
// the tight basis keeps per cell anyway, are summed instead of the longer Morse chains of f.

#include <cstdint>
#include <functional>
#include <vector>

#include "reduce/acyclicmatching.h"

namespace quarn::homology {

// The split of tightoptions for the field composed over the matching M of K: the lower cells into
// their partners' other faces, the upper cells into nothing (pi of an upper cell is 0); critical
// cells are asked directly.
template <class complex>
std::function<bool(std::uint32_t, std::vector<std::uint32_t>&)> matchingsplit(
    const complex& K, const acyclicmatching& M) {
  return [&K, &M](std::uint32_t x, std::vector<std::uint32_t>& cells) {
    if (M.upper(static_cast<int>(x))) return true;
    if (!M.lower(static_cast<int>(x))) return false;
    for (const std::uint32_t y : K.boundary(M.partner(static_cast<int>(x))))
      if (y != x) cells.push_back(y);
    return true;
  };
}

}  // namespace quarn::homology
