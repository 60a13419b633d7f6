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
//   closuresize(c)      the number of cells in the closure of c (c and all its faces, of every
//                       dimension), as a long long; a free function like the hashes.
//   prefetchfaces(c)    a hint, changing nothing, that c's faces will be made soon: loads
//                       ahead what making them reads. A free function like the hashes.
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
// The 64-bit finaliser from which the cell hashes are built: every input bit changes about half of
// the output bits, so cells that differ in one coordinate, vertex or point number land far apart.
// A cell hashes its words into one 64-bit value; `hashvalue` takes the low half, `hashstep` the
// high half, so the probe step is independent of the start slot.
inline std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

// The start of a running hash of `count` words: a mixed count, so that the first word does not
// meet a small number it could cancel.
inline std::uint64_t seed(int count) { return mix(static_cast<std::uint32_t>(count) + 1u); }

// One more word folded into a running hash that is finished with `mix`: a multiplication by an
// odd constant and a fold, both invertible, so the order of the words matters and one word more
// costs one multiplication.
inline std::uint64_t combine(std::uint64_t h, std::uint32_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15u;
  return h ^ (h >> 32);
}

// The int of the same bits (two's complement), without relying on implementation-defined
// conversion.
inline int asint(std::uint32_t u) {
  return u <= 0x7FFFFFFFu ? static_cast<int>(u) : -static_cast<int>(~u) - 1;
}

inline int lowhalf(std::uint64_t h) { return asint(static_cast<std::uint32_t>(h)); }
inline int highhalf(std::uint64_t h) { return asint(static_cast<std::uint32_t>(h >> 32)); }
}  // namespace detail

}  // namespace quarn::homology
