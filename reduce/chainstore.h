#pragma once
// Chains of cell numbers kept for the cells of a complex that asked for them: one 4-byte index a
// cell (made on first use) and the elements packed in large blocks, so that keeping a million
// short chains costs neither a heap object nor a hash node each, and a kept chain never moves
// (blocks are never reallocated), so its range stays valid as long as the store.
//
// Most chains a reduction keeps are empty (a collapsed region projects to nothing): an empty
// chain costs its index alone. A chain with elements costs a pointer to its place, held in pages
// of fixed size so that the list never reallocates, and one word before its elements for its
// length: 12 bytes beside the elements, where a pointer pair and a doubling list cost 16 to 48.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cells/complexinterface.h"

namespace quarn::homology {

class chainstore {
 public:
  // Whether the chain of cell x is kept.
  bool has(std::uint32_t x) const { return x < at.size() && at[x] != none; }
  // The chain of cell x; x must be kept.
  facerange of(std::uint32_t x) const {
    const std::uint32_t k = at[x];
    if (k == empty) return {};
    const std::uint32_t* p = pages[k >> pagebits][k & pagemask];
    return {p + 1, p + 1 + *p};
  }

  // The number of elements kept.
  std::size_t elements() const { return kept; }

  // Keeps [first, last) as the chain of cell x (not kept yet) of a complex of `cells` cells.
  facerange keep(std::uint32_t x, std::size_t cells, const std::uint32_t* first,
                 const std::uint32_t* last) {
    if (at.size() != cells) at.assign(cells, none);
    const auto n = static_cast<std::size_t>(last - first);
    if (n == 0) {
      at[x] = empty;
      return {};
    }
    std::uint32_t* to = room(n + 1);
    to[0] = static_cast<std::uint32_t>(n);
    for (std::size_t k = 0; k < n; ++k) to[k + 1] = first[k];
    if ((chains & pagemask) == 0) pages.emplace_back(new const std::uint32_t*[pagemask + 1]);
    pages.back()[chains & pagemask] = to;
    at[x] = static_cast<std::uint32_t>(chains++);
    kept += n;
    return {to + 1, to + 1 + n};
  }

 private:
  static constexpr std::uint32_t none = ~std::uint32_t{0};
  static constexpr std::uint32_t empty = none - 1;
  static constexpr std::size_t blockelements = std::size_t{1} << 20;
  static constexpr int pagebits = 16;
  static constexpr std::size_t pagemask = (std::size_t{1} << pagebits) - 1;

  std::uint32_t* room(std::size_t n) {
    if (blocks.empty() || left < n) {
      const std::size_t size = n > blockelements ? n : blockelements;
      blocks.emplace_back(new std::uint32_t[size]);
      next = blocks.back().get();
      left = size;
    }
    std::uint32_t* at_ = next;
    next += n;
    left -= n;
    return at_;
  }

  std::vector<std::uint32_t> at;  // cell -> index of its chain, `empty`, or `none`
  std::vector<std::unique_ptr<const std::uint32_t*[]>> pages;  // chain k -> its length word
  std::size_t chains = 0;                                      // chains with elements
  std::vector<std::unique_ptr<std::uint32_t[]>> blocks;
  std::uint32_t* next = nullptr;
  std::size_t left = 0;
  std::size_t kept = 0;
};

}  // namespace quarn::homology
