#pragma once
// Chains of 32-bit numbers kept for some places of a grid, in a cache of bounded size: an
// open-addressing table keyed by place and the elements one after the other in one array. The
// Morse complex of a grid keeps the projections of the lower cells it met here; its critical cells
// are taken in place order, so the cells a projection needs lie near those of the previous ones,
// and emptying the cache when it is full costs a few recomputations, where keeping every chain
// would cost memory in proportion to the grid.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cells/complexinterface.h"

namespace quarn::homology {

class placecache {
 public:
  // A cache that counts as full from `entries` chains or `elements` elements on (it may hold
  // more: `full` is for the caller to empty it when that is safe).
  explicit placecache(std::size_t entries = std::size_t{1} << 20,
                      std::size_t elements = std::size_t{1} << 22)
      : maxentries(entries), maxelements(elements) {}

  bool full() const { return count >= maxentries || pool.size() >= maxelements; }
  // Whether the chain of place p is kept.
  bool has(std::uint64_t p) const { return find(p) != nullptr; }
  // The chain of place p, which must be kept; valid until the next `keep` or `clear`.
  facerange of(std::uint64_t p) const {
    const slot* s = find(p);
    return {pool.data() + s->start, pool.data() + s->start + s->length};
  }
  // Keeps [first, last) as the chain of place p (not kept yet).
  void keep(std::uint64_t p, const std::uint32_t* first, const std::uint32_t* last) {
    if (2 * (count + 1) > slots.size()) grow();
    slot& s = place(p);
    s.key = p;
    s.start = pool.size();
    s.length = static_cast<std::uint32_t>(last - first);
    pool.insert(pool.end(), first, last);
    ++count;
  }
  void clear() {
    for (slot& s : slots) s.key = none;
    pool.clear();
    count = 0;
  }
  // The number of elements held.
  std::size_t elements() const { return pool.size(); }

 private:
  static constexpr std::uint64_t none = ~std::uint64_t{0};
  struct slot {
    std::uint64_t key = none;
    std::uint64_t start = 0;
    std::uint32_t length = 0;
  };
  static std::size_t hash(std::uint64_t p) {
    p ^= p >> 33;
    p *= 0xff51afd7ed558ccdULL;
    p ^= p >> 29;
    return static_cast<std::size_t>(p);
  }
  const slot* find(std::uint64_t p) const {
    if (slots.empty()) return nullptr;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash(p) & mask;; i = (i + 1) & mask) {
      if (slots[i].key == p) return &slots[i];
      if (slots[i].key == none) return nullptr;
    }
  }
  slot& place(std::uint64_t p) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash(p) & mask;
    while (slots[i].key != none && slots[i].key != p) i = (i + 1) & mask;
    return slots[i];
  }
  void grow() {
    std::vector<slot> old(slots.empty() ? 64 : 2 * slots.size());
    old.swap(slots);
    for (const slot& s : old)
      if (s.key != none) place(s.key) = s;
  }

  std::size_t maxentries, maxelements;
  std::vector<slot> slots;
  std::vector<std::uint32_t> pool;
  std::size_t count = 0;
};

}  // namespace quarn::homology
