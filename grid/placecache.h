#pragma once
// Chains of 32-bit numbers kept for some places of a grid, in a cache of bounded size: an
// open-addressing table keyed by place and the elements one after the other in one array. The
// Morse complex of a grid keeps the projections of the lower cells it met here; its critical cells
// are taken in place order, so the cells a projection needs lie near those of the previous ones,
// and dropping the older half of the cache when the newer one is full costs a few
// recomputations, where keeping every chain would cost memory in proportion to the grid.
// Given the number of places, it also keeps a bit a place of the chains it holds, so that asking
// for a place it does not hold, the common case, reads a bit instead of probing two tables far
// larger than the processor's caches.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cells/complexinterface.h"

namespace quarn::homology {

class placecache {
 public:
  // A cache whose newer half counts as full from `entries` chains or `elements` elements on (it
  // may hold more: `full` is for the caller to age the cache when that is safe); with `places`,
  // the keys are below it and a bit a place tells which are kept.
  explicit placecache(std::size_t entries = std::size_t{1} << 20,
                      std::size_t elements = std::size_t{1} << 22, std::uint64_t places = 0)
      : maxentries(entries), maxelements(elements), places(places) {}

  bool full() const { return young().count >= maxentries || young().pool.size() >= maxelements; }
  // Whether the chain of place p is kept.
  bool has(std::uint64_t p) const {
    if (places) return !marks.empty() && ((marks[p >> 6] >> (p & 63)) & 1);
    return find(young(), p) || find(old(), p);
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
    if (2 * (g.count + 1) > g.slots.size()) grow(g);
    if (g.pool.size() + static_cast<std::size_t>(last - first) >= (std::size_t{1} << 32))
      throw "Not enough memory for the reduction.";
    slot& s = place(g, p);
    s.key = p;
    s.start = static_cast<std::uint32_t>(g.pool.size());
    s.length = static_cast<std::uint32_t>(last - first);
    g.pool.insert(g.pool.end(), first, last);
    ++g.count;
    if (places) {
      if (marks.empty()) marks.assign(static_cast<std::size_t>(places / 64 + 1), 0);
      marks[p >> 6] |= std::uint64_t{1} << (p & 63);
    }
  }
  // Drops the older half and makes the newer one the older: the chains kept lately stay, so a
  // sweep whose cells need those of their neighbours recomputes little.
  void age() {
    unmark(old());
    empty(old());
    newer = 1 - newer;
  }
  void clear() {
    for (generation& g : generations) {
      unmark(g);
      empty(g);
    }
  }
  // Empties the cache and gives its memory back (the tables of a full cache are larger than the
  // Morse complex they served).
  void release() {
    for (generation& g : generations) g = generation();
    std::vector<std::uint64_t>().swap(marks);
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
  static const slot* find(const generation& g, std::uint64_t p) {
    if (g.count == 0) return nullptr;
    const std::size_t mask = g.slots.size() - 1;
    for (std::size_t i = hash(p) & mask;; i = (i + 1) & mask) {
      if (g.slots[i].key == p) return &g.slots[i];
      if (g.slots[i].key == none) return nullptr;
    }
  }
  static slot& place(generation& g, std::uint64_t p) {
    const std::size_t mask = g.slots.size() - 1;
    std::size_t i = hash(p) & mask;
    while (g.slots[i].key != none && g.slots[i].key != p) i = (i + 1) & mask;
    return g.slots[i];
  }
  static void grow(generation& g) {
    std::vector<slot> old(g.slots.empty() ? 64 : 2 * g.slots.size());
    old.swap(g.slots);
    for (const slot& s : old)
      if (s.key != none) place(g, s.key) = s;
  }
  // Clears the bits of g's keys, before g is emptied.
  void unmark(const generation& g) {
    if (marks.empty() || g.count == 0) return;
    for (const slot& s : g.slots)
      if (s.key != none) marks[s.key >> 6] &= ~(std::uint64_t{1} << (s.key & 63));
  }
  static void empty(generation& g) {
    if (g.count == 0) return;
    for (slot& s : g.slots) s.key = none;
    g.pool.clear();
    g.count = 0;
  }

  std::size_t maxentries, maxelements;
  std::uint64_t places;              // 0: no bits, the tables alone
  std::vector<std::uint64_t> marks;  // with `places`: a bit a place, whether its chain is kept
  generation generations[2];
  int newer = 0;
};

}  // namespace quarn::homology
