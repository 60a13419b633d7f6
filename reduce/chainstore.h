#pragma once
// Chains of cell numbers kept for the cells of a complex that asked for them: one 4-byte index a
// cell (made on first use) and the elements packed in large blocks, so that keeping a million
// short chains costs neither a heap object nor a hash node each, and a kept chain never moves
// (blocks are never reallocated), so its range stays valid as long as the store.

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
  facerange of(std::uint32_t x) const { return chains[at[x]]; }

  // The number of elements kept.
  std::size_t elements() const { return kept; }

  // Keeps [first, last) as the chain of cell x (not kept yet) of a complex of `cells` cells.
  facerange keep(std::uint32_t x, std::size_t cells, const std::uint32_t* first,
                 const std::uint32_t* last) {
    if (at.size() != cells) at.assign(cells, none);
    const auto n = static_cast<std::size_t>(last - first);
    std::uint32_t* to = room(n);
    for (std::size_t k = 0; k < n; ++k) to[k] = first[k];
    at[x] = static_cast<std::uint32_t>(chains.size());
    kept += n;
    chains.push_back({to, to + n});
    return chains.back();
  }

 private:
  static constexpr std::uint32_t none = ~std::uint32_t{0};
  static constexpr std::size_t blockelements = std::size_t{1} << 20;

  std::uint32_t* room(std::size_t n) {
    if (blocks.empty() || left < n) {
      const std::size_t size = n > blockelements ? n : blockelements;
      blocks.emplace_back(new std::uint32_t[size == 0 ? 1 : size]);
      next = blocks.back().get();
      left = size;
    }
    std::uint32_t* at_ = next;
    next += n;
    left -= n;
    return at_;
  }

  std::vector<std::uint32_t> at;  // cell -> index in chains, or none
  std::vector<facerange> chains;
  std::vector<std::unique_ptr<std::uint32_t[]>> blocks;
  std::uint32_t* next = nullptr;
  std::size_t left = 0;
  std::size_t kept = 0;
};

}  // namespace quarn::homology
