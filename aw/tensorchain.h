#pragma once
// Chains of the tensor product of a complex with itself, over Z_2: a tensor chain is a set of
// pairs (a, b) of cells, each standing for the generator a x b. As with cell chains, adding a
// pair toggles it and the set's element order is the order in which pairs are written.

#include <cstdint>
#include <ostream>

#include "cells/cell.h"
#include "containers/hashset.h"

namespace quarn::homology {

template <class cell>
struct cellpair {
  cell first;
  cell second;
  bool operator==(const cellpair& o) const { return first == o.first && second == o.second; }
  bool operator!=(const cellpair& o) const { return !(*this == o); }
};

// The hash functions of a pair: each cell's two hash words as one 64-bit value, the second cell's
// mixed before it is folded into the first's, so that (a, b) and (b, a) hash apart and a pair of
// cells with equal hashes (a, a) does not hash to 0. The two halves of the mix are the value and
// the step.
template <class cell>
std::uint64_t hashword(const cellpair<cell>& p) {
  const auto words = [](const cell& c) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hashstep(c))) << 32) |
           static_cast<std::uint32_t>(hashvalue(c));
  };
  return detail::mix(words(p.first) ^ detail::mix(words(p.second) + 0x9E3779B97F4A7C15u));
}

template <class cell>
int hashvalue(const cellpair<cell>& p) {
  return detail::lowhalf(hashword(p));
}

template <class cell>
int hashstep(const cellpair<cell>& p) {
  return detail::highhalf(hashword(p));
}

template <class cell>
class tensorchain : public hashset<cellpair<cell>> {
 public:
  tensorchain() : hashset<cellpair<cell>>(1) {}
  // Number of pairs, and the two cells of pair k, in element order.
  int paircount() const { return this->size(); }
  const cell& firstcell(int k) const { return this->element(k).first; }
  const cell& secondcell(int k) const { return this->element(k).second; }
};

// T += p modulo 2: erased by number if present (the last pair takes its place), else appended.
template <class cell>
void togglepair(hashset<cellpair<cell>>& T, const cellpair<cell>& p) {
  T.toggle(p);
}

template <class cell>
void togglepair(hashset<cellpair<cell>>& T, const cell& a, const cell& b) {
  togglepair(T, cellpair<cell>{a, b});
}

// T += U, pair by pair in U's order.
template <class cell>
void addtensorchain(hashset<cellpair<cell>>& T, const hashset<cellpair<cell>>& U) {
  if (&T == &U) {  // U + U = 0
    hashset<cellpair<cell>> empty(1);
    T.swap(empty);
    return;
  }
  for (int k = 0; k < U.size(); ++k) togglepair(T, U.element(k));
}

// T += A x B: every cell of A (in A's order) with every cell of B (in B's order).
template <class cell>
void addtensorproduct(hashset<cellpair<cell>>& T, const hashset<cell>& A, const hashset<cell>& B) {
  for (int i = 0; i < A.size(); ++i)
    for (int j = 0; j < B.size(); ++j) togglepair(T, A.element(i), B.element(j));
}

// The pairs in element order joined by " + ", each written "a x b"; nothing for an empty chain.
template <class cell>
std::ostream& operator<<(std::ostream& out, const tensorchain<cell>& T) {
  for (int k = 0; k < T.size(); ++k) {
    if (k) out << " + ";
    out << T.element(k).first << " x " << T.element(k).second;
  }
  return out;
}

}  // namespace quarn::homology
