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
//
// Several threads may keep chains at once (after `share`), each through a `writer` of its own:
// a writer fills blocks and pages of its own, and a chain is published by one atomic exchange of
// its cell's index, so a cell that two threads computed at the same time keeps the first chain
// (both are the same) and the other's room is taken back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "cells/complexinterface.h"

namespace quarn::homology {

class chainstore {
 public:
  // The room one thread keeps chains in; its blocks go to the store with `absorb`.
  class writer {
    friend class chainstore;
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks;
    std::uint32_t* next = nullptr;
    std::size_t left = 0;
    std::uint32_t page = 0;
    std::size_t slot = pagemask + 1;  // none taken yet
    std::size_t kept = 0;
  };

  // Whether the chain of cell x is kept.
  bool has(std::uint32_t x) const { return x < at.size() && load(x) != none; }
  // The chain of cell x; x must be kept.
  facerange of(std::uint32_t x) const {
    const std::uint32_t k = load(x);
    if (k == empty) return {};
    const std::uint32_t* p = pages[k >> pagebits][k & pagemask];
    return {p + 1, p + 1 + *p};
  }

  // The number of elements kept.
  std::size_t elements() const { return kept + mine.kept; }

  // Keeps [first, last) as the chain of cell x (not kept yet) of a complex of `cells` cells.
  facerange keep(std::uint32_t x, std::size_t cells, const std::uint32_t* first,
                 const std::uint32_t* last) {
    if (at.size() != cells) at.assign(cells, none);
    return keep(mine, x, first, last);
  }

  // Makes the index for a complex of `cells` cells and the whole page list, so that writers on
  // several threads can keep chains at once.
  void share(std::size_t cells) {
    if (at.size() != cells) at.assign(cells, none);
    if (pages.size() < maxpages) pages.resize(maxpages);
  }
  // Keeps [first, last) as the chain of cell x through w, unless x was kept meanwhile, and
  // returns x's chain. From several threads at once (one writer each) only after `share`.
  facerange keep(writer& w, std::uint32_t x, const std::uint32_t* first,
                 const std::uint32_t* last) {
    const auto n = static_cast<std::size_t>(last - first);
    if (n == 0) {
      publish(x, empty);
      return of(x);
    }
    std::uint32_t* to = room(w, n + 1);
    to[0] = static_cast<std::uint32_t>(n);
    for (std::size_t k = 0; k < n; ++k) to[k + 1] = first[k];
    if (w.slot > pagemask) {
      w.page = newpage();
      w.slot = 0;
    }
    pages[w.page][w.slot] = to;
    const auto id = static_cast<std::uint32_t>((std::size_t{w.page} << pagebits) | w.slot);
    if (publish(x, id)) {
      ++w.slot;
      w.kept += n;
    } else {  // the room goes back: nothing points at it
      w.next -= n + 1;
      w.left += n + 1;
    }
    return of(x);
  }
  // Takes over the blocks and the counts of w, once no thread uses it.
  void absorb(writer& w) {
    for (auto& block : w.blocks) blocks.push_back(std::move(block));
    w.blocks.clear();
    kept += w.kept;
    w = writer();
  }

 private:
  static constexpr std::uint32_t none = ~std::uint32_t{0};
  static constexpr std::uint32_t empty = none - 1;
  static constexpr std::size_t blockelements = std::size_t{1} << 20;
  static constexpr int pagebits = 16;
  static constexpr std::size_t pagemask = (std::size_t{1} << pagebits) - 1;
  // The last page would hold the index values `none` and `empty`.
  static constexpr std::size_t maxpages = (std::size_t{1} << (32 - pagebits)) - 1;

  std::uint32_t load(std::uint32_t x) const { return __atomic_load_n(&at[x], __ATOMIC_ACQUIRE); }
  // Sets x's index to k unless it is set; whether it was k that was set.
  bool publish(std::uint32_t x, std::uint32_t k) {
    std::uint32_t expected = none;
    return __atomic_compare_exchange_n(&at[x], &expected, k, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_ACQUIRE);
  }
  std::uint32_t newpage() {
    const std::size_t p = __atomic_fetch_add(&usedpages, std::size_t{1}, __ATOMIC_RELAXED);
    if (p >= maxpages) throw std::bad_alloc();
    if (p >= pages.size()) pages.resize(p + 1);  // one thread only: `share` made them all
    pages[p].reset(new const std::uint32_t*[pagemask + 1]);
    return static_cast<std::uint32_t>(p);
  }
  static std::uint32_t* room(writer& w, std::size_t n) {
    if (w.blocks.empty() || w.left < n) {
      const std::size_t size = n > blockelements ? n : blockelements;
      w.blocks.emplace_back(new std::uint32_t[size]);
      w.next = w.blocks.back().get();
      w.left = size;
    }
    std::uint32_t* at_ = w.next;
    w.next += n;
    w.left -= n;
    return at_;
  }

  std::vector<std::uint32_t> at;  // cell -> index of its chain, `empty`, or `none`
  std::vector<std::unique_ptr<const std::uint32_t*[]>> pages;  // chain k -> its length word
  std::size_t usedpages = 0;
  writer mine;                                           // of the one-thread `keep`
  std::vector<std::unique_ptr<std::uint32_t[]>> blocks;  // of absorbed writers
  std::size_t kept = 0;                                  // elements of absorbed writers
};

}  // namespace quarn::homology
