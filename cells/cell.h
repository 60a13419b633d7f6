#pragma once
// The cell interface, met by `cubecell` and `simplex`. Everything above the cells (the filtered
// complex, chains and maps, the homology algorithms, the A-W diagonals) is a template written
// against this interface and nothing else.
//
//   cell()              the empty cell: dim() == -1. It marks the absence of a cell; a reader
//                       leaves it unchanged when the next item is not a cell, so it ends a list.
//   dim()               the cell dimension, -1 for the empty cell.
//   facecount()         the number of faces in the boundary: 2 x dim for a cube, dim + 1 for a
//                       simplex of positive dimension, 0 for a vertex and for the empty cell.
//   face(i)             the i-th face for 0 <= i < facecount(), in the fixed face order below;
//                       the faces of one cell are pairwise different.
//   ==, !=              equality of cells (equal cells are the same set of points).
//   hashvalue(c), hashstep(c)
//                       free 32-bit hash functions for `hashset`, found by argument-dependent
//                       lookup; equal cells hash equally.
//   out << c            the text form; in >> c reads one cell after skipping blanks and comments.
//
// Face orders (the boundary over Z_2 is the sum of the faces in this order, so the order decides
// the order of every printed chain):
//   simplex (v0, ..., vd): face i leaves out vertex vi, for i = 0, 1, ..., d.
//   cube with non-degenerate directions j(0) < ... < j(d-1): face i < d is the right face in
//   direction j(i) (its left end set to the right one), face d + i the left face in direction
//   j(i) (its right end set to the left one). For [0,1]x[0,1]: [1]x[0,1], [0,1]x[1], [0]x[0,1],
//   [0,1]x[0].
//
// Input: cells are separated by blanks and ";" comments, which run to the end of the line (or of
// the input). The first item that is not a cell ends a list of cells.

#include <cstdint>
#include <istream>
#include <limits>

namespace quarn::homology {

// Consumes any mix of blanks (space, tab, carriage return, line feed) and ";" comments up to the
// next other character, which is left unread. Linear in the characters skipped; stops at the end
// of the input.
inline void skipblanks(std::istream& in) {
  for (;;) {
    const int c = in.peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
      in.get();
    else if (c == ';')
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    else
      return;
  }
}

namespace detail {
// The two integer hash functions from which the cell hashes are built, as 32-bit words so that
// masks and shifts never touch a sign bit: hv(x) = x, hs(x) = (x XOR 0xFA5A75A7) << 8, the left
// shift dropping the bits that leave the word.
inline std::uint32_t hv(int x) { return static_cast<std::uint32_t>(x); }
inline std::uint32_t hs(int x) { return (static_cast<std::uint32_t>(x) ^ 0xFA5A75A7u) << 8; }

// The int of the same bits (two's complement), without relying on implementation-defined
// conversion.
inline int asint(std::uint32_t u) {
  return u <= 0x7FFFFFFFu ? static_cast<int>(u) : -static_cast<int>(~u) - 1;
}
}  // namespace detail

}  // namespace quarn::homology
