#pragma once
// The check of a tight basis by the gradient vector field itself: in every dimension as many
// cycles as generators, every cycle a cycle (dz = 0) of cells of its dimension, its class pi(z)
// the one recorded, and the classes independent over Z_2, hence a basis. A failed check is an
// error, never a printed basis.

#include <cstdint>
#include <vector>

#include "cells/complexinterface.h"
#include "tight/classbasis.h"
#include "tight/tightresult.h"

namespace quarn::homology {

// Throws the first failure found. `counts[d]` is the number of generators of dimension d, whose
// printed indices start at the sum of the counts below d; `classof(cells)` is pi of a chain.
template <class complex, class classfunction>
void certifytight(const complex& K, const std::vector<int>& counts, const tightresult& R,
                  classfunction&& classof) {
  if (R.cycles.size() > counts.size() && !R.cycles[counts.size()].empty())
    throw "Tight representatives: a cycle of a dimension without generators.";
  std::vector<char> parity(static_cast<std::size_t>(K.size()), 0);
  std::vector<std::uint32_t> touched;
  int first = 0;
  for (std::size_t d = 0; d < counts.size(); ++d) {
    const std::vector<tightcycle> none;
    const std::vector<tightcycle>& cycles = d < R.cycles.size() ? R.cycles[d] : none;
    if (static_cast<int>(cycles.size()) != counts[d])
      throw "Tight representatives: not as many cycles as generators.";
    classbasis basis;
    for (const tightcycle& z : cycles) {
      for (const std::uint32_t c : z.cells) {
        if (c >= parity.size() || K.dim(static_cast<int>(c)) != static_cast<int>(d))
          throw "Tight representatives: a cell of a wrong dimension.";
        if (parity[c] & 2) throw "Tight representatives: a cell twice in a cycle.";
        parity[c] |= 2;
        for (const std::uint32_t f : K.boundary(static_cast<int>(c))) {
          parity[f] ^= 1;
          touched.push_back(f);
        }
      }
      bool closed = true;
      for (const std::uint32_t f : touched) {
        closed = closed && !(parity[f] & 1);
        parity[f] = 0;
      }
      touched.clear();
      for (const std::uint32_t c : z.cells) parity[c] = 0;
      if (!closed) throw "Tight representatives: a cycle with a boundary.";
      if (classof(z.cells) != z.classes)
        throw "Tight representatives: a class other than pi of its cycle.";
      for (const int g : z.classes)
        if (g < first || g >= first + counts[d])
          throw "Tight representatives: a class of a wrong dimension.";
      if (!basis.add(z.classes)) throw "Tight representatives: the classes are not independent.";
    }
    first += counts[d];
  }
}

}  // namespace quarn::homology
