#pragma once
// The text of a tight basis, the block that follows the generators:
//
//   Tight representatives:
//   tight_0: [1]x[1]x[0] -> gen_0
//   tight_1: [0,1]x[1]x[0]+[1]x[1,2]x[0]+... -> gen_1 + gen_2
//
// one line per cycle, numbered over all dimensions from the lowest up, as the generators are: the
// cells of the cycle joined by "+" as a chain is written, then its class, the names of its
// generators joined by " + ".

#include <cstdint>

#include "tight/tightresult.h"

namespace quarn::homology {

// Writes the block to `out` (a std::ostream, or a channel such as `textout` or a `blockwriter`
// of it); `cell(out, c)` writes the cell number c.
template <class stream, class cellprinter>
void writetightblock(stream& out, const tightresult& R, cellprinter&& cell) {
  out << "Tight representatives:\n";
  int k = 0;
  for (const auto& dimension : R.cycles)
    for (const tightcycle& z : dimension) {
      out << "tight_" << k++ << ": ";
      bool first = true;
      for (const std::uint32_t c : z.cells) {
        if (!first) out << "+";
        first = false;
        cell(out, c);
      }
      out << " ->";
      first = true;
      for (const int g : z.classes) {
        out << (first ? " " : " + ") << "gen_" << g;
        first = false;
      }
      out << "\n";
    }
}

// The same with the cells of the complex K.
template <class stream, class complex>
void writetightblock(stream& out, const complex& K, const tightresult& R) {
  writetightblock(out, R, [&K](stream& o, std::uint32_t c) { o << K.cell(static_cast<int>(c)); });
}

}  // namespace quarn::homology
