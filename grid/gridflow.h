#pragma once
// Gradient paths over a grid matching, summed over Z_2: the projection f onto the critical cells
// and the homotopy h of the matching, both of a chain of cells of one dimension q.
//
// f(c) = c for a critical cell, f(b) = 0 for an upper cell, f(a) = f(bd b + a) for the lower cell
// a of a pair (a, b); h(a) = b + h(bd b + a), and h = 0 on the other cells. Unfolded, a q-cell
// of the chain reaches, through a path a -> b = partner(a) -> a face of b other than a -> ...,
// every lower or critical q-cell; f counts the paths ending in each critical cell and h those
// through each pair, both modulo 2. The paths form a graph without cycles (the matching is
// acyclic), so one pass in a topological order does it: the cells reached are found first, with the
// number of paths entering each, and then taken once nothing enters them any more, each odd lower
// cell adding its partner to h and toggling the cells it leads to.
//
// Scratch space: the cells reached, in an open-addressing table keyed by place and kept between
// calls (cleared in the time of the last flow), so one object serves many flows and must not be
// used from two threads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cells/limits.h"
#include "grid/gridcomplex.h"
#include "grid/gridmatching.h"

namespace quarn::homology {

// The slot of place p in an open-addressed table of places: the bits mixed, so that the places
// of a row spread over the table.
inline std::size_t placehash(std::uint64_t p) {
  p ^= p >> 33;
  p *= 0xff51afd7ed558ccdULL;
  p ^= p >> 29;
  return static_cast<std::size_t>(p);
}

class gridflow {
 public:
  explicit gridflow(const gridmatching& M) : M(M), G(M.grid()) {}

  // For the chain `start` of q-cells (a place given twice cancels): the critical cells of f(start)
  // into `criticals` and the (q + 1)-cells of h(start) into `uppers`, each in increasing place
  // order (either may be null when not wanted; both are cleared first).
  void run(const std::vector<std::uint64_t>& start, std::vector<std::uint64_t>* criticals,
           std::vector<std::uint64_t>* uppers) {
    if (criticals) criticals->clear();
    if (uppers) uppers->clear();
    clear();
    for (const std::uint64_t p : start) {
      const std::uint32_t k = find(p);
      if (k != none) nodes[k].parity ^= 1;
    }
    // Discovery: every reached cell once, in the order found, counting the paths entering it.
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].lower) next(i, [&](std::uint32_t k) { ++nodes[k].entering; });
    // Topological order: the cells nothing enters first.
    ready.clear();
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].entering == 0) ready.push_back(static_cast<std::uint32_t>(i));
    for (std::size_t r = 0; r < ready.size(); ++r) {
      const std::uint32_t i = ready[r];
      const bool odd = nodes[i].parity;
      if (!nodes[i].lower) {
        if (odd && criticals) criticals->push_back(nodes[i].place);
        continue;
      }
      if (odd && uppers) uppers->push_back(M.partner(nodes[i].place));
      next(i, [&](std::uint32_t k) {
        if (odd) nodes[k].parity ^= 1;
        if (--nodes[k].entering == 0) ready.push_back(k);
      });
    }
    if (criticals) std::sort(criticals->begin(), criticals->end());
    if (uppers) std::sort(uppers->begin(), uppers->end());
  }

  // The number of cells the largest flow so far reached.
  std::size_t largest() const { return widest; }

 private:
  static constexpr std::uint32_t none = ~std::uint32_t{0};
  struct node {
    std::uint64_t place;
    std::uint32_t entering;
    bool lower;  // otherwise critical
    bool parity;
  };

  // Calls use(k) for the node of every lower or critical face, other than the cell itself, of
  // the partner of lower node i; the nodes are made when first met.
  template <class function>
  void next(std::size_t i, function use) {
    const std::uint64_t a = nodes[i].place;
    const std::uint64_t b = M.partner(a);
    std::uint64_t x[maxspacedim];
    G.coordinates(b, x);
    G.faces(b, x, [&](std::uint64_t f) {
      if (f == a) return;
      const std::uint32_t k = find(f);
      if (k != none) use(k);
    });
  }

  // The node of place p, made if new; none for an upper cell, which every path drops.
  std::uint32_t find(std::uint64_t p) {
    if (2 * (nodes.size() + 1) > slots.size()) grow();
    const std::size_t mask = slots.size() - 1;
    std::size_t s = placehash(p) & mask;
    while (slots[s] != none) {
      if (nodes[slots[s]].place == p) return slots[s];
      s = (s + 1) & mask;
    }
    const bool critical = M.critical(p);
    if (!critical && !M.lower(p)) return none;
    slots[s] = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(node{p, 0, !critical, false});
    widest = std::max(widest, nodes.size());
    return slots[s];
  }
  void grow() {
    std::vector<std::uint32_t>(std::max<std::size_t>(64, 2 * slots.size()), none).swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      std::size_t s = placehash(nodes[i].place) & mask;
      while (slots[s] != none) s = (s + 1) & mask;
      slots[s] = static_cast<std::uint32_t>(i);
    }
  }
  void clear() {
    const std::size_t mask = slots.size() - 1;
    for (const node& n : nodes) {
      std::size_t s = placehash(n.place) & mask;
      while (slots[s] != none) {
        slots[s] = none;
        s = (s + 1) & mask;
      }
    }
    nodes.clear();
  }

  const gridmatching& M;
  const gridcomplex& G;
  std::vector<node> nodes;
  std::vector<std::uint32_t> slots;  // the node of each place, or none
  std::vector<std::uint32_t> ready;
  std::size_t widest = 0;
};

}  // namespace quarn::homology
