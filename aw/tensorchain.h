#pragma once
// Chains of the tensor product of a complex with itself, over Z_2: a tensor chain is a set of
// pairs (a, b) of cells, each standing for the generator a x b. As with cell chains, adding a
// pair toggles it and the set's element order is the order in which pairs are written.

#include <ostream>

#include "containers/hashset.h"

namespace quarn::homology {

template <class cell>
struct cellpair {
  cell first;
  cell second;
  bool operator==(const cellpair& o) const { return first == o.first && second == o.second; }
  bool operator!=(const cellpair& o) const { return !(*this == o); }
};

template <class cell>
int hashvalue(const cellpair<cell>& p) {
  return hashvalue(p.first) ^ hashvalue(p.second);
}

template <class cell>
int hashstep(const cellpair<cell>& p) {
  return hashstep(p.first) ^ hashstep(p.second);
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
