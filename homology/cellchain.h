#pragma once
// Chains over Z_2. A chain is a set of cells: a cell has coefficient 1 when it is an element.
// Adding a cell toggles it: removed if present (the last element takes its number), appended
// otherwise. The element order is a deterministic function of the toggles applied, and it decides
// the printed output and which generator an algorithm kills, so every loop walks chains in
// element order.

#include <ostream>

#include "containers/hashset.h"

namespace quarn::homology {

template <class cell>
class cellchain : public hashset<cell> {
 public:
  cellchain() : hashset<cell>(1) {}
  // The chain holding the one cell c.
  explicit cellchain(const cell& c) : hashset<cell>(1) { this->insert(c); }
};

// Adds c with coefficient 1 modulo 2. Constant time once the chain hashes.
template <class T>
void togglecell(hashset<T>& chain, const T& c) {
  chain.toggle(c);
}

// chain += other, toggling the elements of other in their order. Linear in the size of other.
template <class T>
void addchain(hashset<T>& chain, const hashset<T>& other) {
  if (&chain == &other) {  // x + x = 0; toggling a set against itself while walking it would not
    hashset<T> empty(1);
    chain.swap(empty);
    return;
  }
  const int n = other.size();
  for (int i = 0; i < n; ++i) togglecell(chain, other.element(i));
}

// chain += the boundary of c: its faces toggled in face order.
template <class cell>
void addcellboundary(hashset<cell>& chain, const cell& c) {
  const int faces = c.facecount();
  for (int j = 0; j < faces; ++j) togglecell(chain, c.face(j));
}

// chain += the boundary of other, cell by cell in element order.
template <class cell>
void addchainboundary(hashset<cell>& chain, const hashset<cell>& other) {
  const int n = other.size();
  for (int i = 0; i < n; ++i) addcellboundary(chain, other.element(i));
}

template <class cell>
cellchain<cell> cellboundary(const cell& c) {
  cellchain<cell> b;
  addcellboundary(b, c);
  return b;
}

template <class cell>
cellchain<cell> chainboundary(const hashset<cell>& ch) {
  cellchain<cell> b;
  addchainboundary(b, ch);
  return b;
}

// Equal as sets: the same size and every element of a in b; the order is ignored.
template <class cell>
bool operator==(const cellchain<cell>& a, const cellchain<cell>& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (!b.contains(a.element(i))) return false;
  return true;
}

template <class cell>
bool operator!=(const cellchain<cell>& a, const cellchain<cell>& b) {
  return !(a == b);
}

// The cells in element order joined by "+"; an empty chain writes nothing.
template <class cell>
std::ostream& operator<<(std::ostream& out, const cellchain<cell>& ch) {
  for (int i = 0; i < ch.size(); ++i) {
    if (i) out << "+";
    out << ch.element(i);
  }
  return out;
}

}  // namespace quarn::homology
