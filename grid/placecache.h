#pragma once
// Chains of 32-bit numbers kept for some places of a grid, in a cache of bounded size: an
// open-addressing table keyed by place and the elements one after the other in one array. The
// Morse complex of a grid keeps the projections of the lower cells it met here; its critical cells
// are taken in place order, so the cells a projection needs lie near those of the previous ones,
// and dropping the older half of the cache when the newer one is full costs a few
// recomputations, where keeping every chain would cost memory in proportion to the grid.
// A filter of bits, a few per chain the cache may hold and set at a hash of each key, answers
// most questions for a place the cache does not hold, the common case, with one bit in the
// processor's cache instead of probes into two tables; it is small enough to give one cache to
// every thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cells/complexinterface.h"

namespace quarn::homology {

class placecache {
 public:
  // A cache whose newer half counts as full from `entries` chains or `elements` elements on (it
  // may hold more: `full` is for the caller to age the cache when that is safe).
  explicit placecache(std::size_t entries = std::size_t{1} << 20,
                      std::size_t elements = std::size_t{1} << 22)
      : maxentries(entries),
        maxelements(elements),
        fullslots(tablesize(entries)),
        filtermask(filtersize(entries) - 1) {}

  bool full() const { return young().count >= maxentries || young().pool.size() >= maxelements; }
  // Whether the chain of place p is kept.
  bool has(std::uint64_t p) const {
    if (filter.empty() || !((filter[bit(p) >> 6] >> (bit(p) & 63)) & 1)) return false;
    return find(young(), p) || find(old(), p);
  }
  // has(p), and a chain kept only in the older half is copied into the newer one, so that the
  // chains in use outlive the next `age` and their paths are not walked again.
  bool refresh(std::uint64_t p) {
    if (!has(p)) return false;
    if (!find(young(), p)) {
      const slot* s = find(old(), p);
      const std::uint32_t* first = old().pool.data() + s->start;
      keep(p, first, first + s->length);
    }
    return true;
  }
  // The chain of place p, which must be kept; valid until the next `keep`, `age` or `clear`.
  facerange of(std::uint64_t p) const {
    const generation* g = &young();
    const slot* s = find(*g, p);
    if (!s) {
      g = &old();
      s = find(*g, p);
    }
    return {g->pool.data() + s->start, g->pool.data() + s->start + s->length};
  }
  // Keeps [first, last) as the chain of place p (not kept yet).
  void keep(std::uint64_t p, const std::uint32_t* first, const std::uint32_t* last) {
    generation& g = young();
    if (crowded(g)) grow(g);
    const std::size_t need = g.pool.size() + static_cast<std::size_t>(last - first);
    if (need >= (std::size_t{1} << 32)) throw "Not enough memory for the reduction.";
    if (need > g.pool.capacity()) g.pool.reserve(poolroom(g.pool.capacity(), need));
    slot& s = place(g, p);
    s.key = p;
    s.start = static_cast<std::uint32_t>(g.pool.size());
    s.length = static_cast<std::uint32_t>(last - first);
    g.pool.insert(g.pool.end(), first, last);
    ++g.count;
    mark(p);
  }
  // Drops the older half and makes the newer one the older: the chains kept lately stay, so a
  // sweep whose cells need those of their neighbours recomputes little.
  void age() {
    empty(old());
    newer = 1 - newer;
    // The filter cannot forget single keys: it is set again from the chains that stay.
    std::fill(filter.begin(), filter.end(), 0);
    for (const slot& s : old().slots)
      if (s.key != none) mark(s.key);
  }
  void clear() {
    for (generation& g : generations) empty(g);
    std::fill(filter.begin(), filter.end(), 0);
  }
  // Empties the cache and gives its memory back (the tables of a full cache are larger than the
  // Morse complex they served).
  void release() {
    for (generation& g : generations) g = generation();
    std::vector<std::uint64_t>().swap(filter);
  }
  // Makes room in both halves for the chains and elements at which they count as full, at once:
  // a cache made for a thread then takes its memory where it is made, not in growing steps on
  // the thread (whose allocations a later step of the caller could not reuse).
  void reserve() {
    for (generation& g : generations) {
      while (2 * maxentries > g.slots.size()) grow(g);
      g.pool.reserve(poollimit());
    }
  }
  // The number of elements held.
  std::size_t elements() const { return generations[0].pool.size() + generations[1].pool.size(); }

 private:
  static constexpr std::uint64_t none = ~std::uint64_t{0};
  struct slot {  // 16 bytes: a generation's pool stays below 2^32 elements
    std::uint64_t key = none;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
  };
  struct generation {
    std::vector<slot> slots;
    std::vector<std::uint32_t> pool;
    std::size_t count = 0;
  };
  generation& young() { return generations[newer]; }
  const generation& young() const { return generations[newer]; }
  const generation& old() const { return generations[1 - newer]; }
  generation& old() { return generations[1 - newer]; }

  static std::size_t hash(std::uint64_t p) {
    p ^= p >> 33;
    p *= 0xff51afd7ed558ccdULL;
    p ^= p >> 29;
    return static_cast<std::size_t>(p);
  }
  // The first slot to probe for p. Places are hashed by blocks of four, each block's places
  // side by side in one line of 64 bytes: a sweep asks for places near one another, and so
  // reads a line for several of them instead of a line apiece.
  static std::size_t home(std::uint64_t p) { return (hash(p >> 2) << 2) | (p & 3); }
  static const slot* find(const generation& g, std::uint64_t p) {
    if (g.count == 0) return nullptr;
    const std::size_t mask = g.slots.size() - 1;
    for (std::size_t i = home(p) & mask;; i = (i + 1) & mask) {
      if (g.slots[i].key == p) return &g.slots[i];
      if (g.slots[i].key == none) return nullptr;
    }
  }
  static slot& place(generation& g, std::uint64_t p) {
    const std::size_t mask = g.slots.size() - 1;
    std::size_t i = home(p) & mask;
    while (g.slots[i].key != none && g.slots[i].key != p) i = (i + 1) & mask;
    return g.slots[i];
  }
  // Whether the table of g must grow before one more chain: at half its slots, until it has the
  // slots of a full half; beyond that, the chains kept past `full` (those of one projection's
  // paths) fill it up to three quarters instead of doubling a table that is aged soon after.
  bool crowded(const generation& g) const {
    const std::size_t n = g.slots.size();
    if (n < fullslots) return 2 * (g.count + 1) > n;
    return 4 * (g.count + 1) > 3 * n;
  }
  // The capacity of a pool of `capacity` that must hold `need` elements: doubling up to the
  // elements of a full half and an eighth more for the chains kept past `full` (the doubling of
  // the vector itself would leave up to as much again unused), then by halves.
  std::size_t poollimit() const { return maxelements + maxelements / 8; }
  std::size_t poolroom(std::size_t capacity, std::size_t need) const {
    const std::size_t limit = poollimit();
    const std::size_t room = capacity < limit
                                 ? std::min(std::max<std::size_t>(2 * capacity, 64), limit)
                                 : capacity + capacity / 2;
    return std::max(room, need);
  }
  static void grow(generation& g) {
    std::vector<slot> old(g.slots.empty() ? 64 : 2 * g.slots.size());
    old.swap(g.slots);
    for (const slot& s : old)
      if (s.key != none) place(g, s.key) = s;
  }
  // The slots of a table that holds `entries` chains at half load: a power of two, at least 64.
  static std::size_t tablesize(std::size_t entries) {
    std::size_t n = 64;
    while (n < 2 * entries && n < (std::size_t{1} << 40)) n *= 2;
    return n;
  }
  // Bits of the filter: 32 a chain the cache holds when full (both halves), so that about one
  // place in 16 that it does not hold needs the tables; at least a word.
  static std::size_t filtersize(std::size_t entries) {
    std::size_t n = 64;
    while (n < 64 * entries && n < (std::size_t{1} << 40)) n *= 2;
    return n;
  }
  // A word of the filter for each block of 64 places, hashed, and the place's own bit in it:
  // the places near one another that a sweep asks for share a word.
  std::size_t bit(std::uint64_t p) const { return ((hash(p >> 6) << 6) | (p & 63)) & filtermask; }
  void mark(std::uint64_t p) {
    if (filter.empty()) filter.assign((filtermask + 1) / 64, 0);
    filter[bit(p) >> 6] |= std::uint64_t{1} << (bit(p) & 63);
  }
  static void empty(generation& g) {
    if (g.count == 0) return;
    for (slot& s : g.slots) s.key = none;
    g.pool.clear();
    g.count = 0;
  }

  std::size_t maxentries, maxelements;
  std::size_t fullslots;              // the slots of a table that holds maxentries at half load
  std::size_t filtermask;             // the filter's bits, less one
  std::vector<std::uint64_t> filter;  // set at bit(p) for every key p held
  generation generations[2];
  int newer = 0;
};

}  // namespace quarn::homology
