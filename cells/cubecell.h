#pragma once
// Cubical cells: products of intervals [a1,b1] x ... x [an,bn] with integer ends, given by the
// left corner (a1, ..., an) and the right corner (b1, ..., bn). Ends are kept in the order they
// come: an interval may be degenerate ([a], b = a), elementary (b = a + 1) or any other pair,
// even decreasing ([2,0]). The cell dimension is the number of intervals whose ends differ.
//
// A cell is two 32-bit words and holds no pointers: the first word is the space dimension n
// (bits 31..26) and the number of the left corner in the point registry of dimension n (bits
// 25..0), the second the cell dimension and the number of the right corner. The empty cell has
// both words 0. Since the registry gives equal points equal numbers, equal words mean equal
// corners; the coordinates are looked up only to print and make faces.
//
// Text forms: intervals "[a,b]" or "[a]" joined by "x", as in [0,1]x[2]; on input also the full
// cube "(c1,...,cn)" (a blank may replace a comma), the cell with left corner c and right corner
// c + (1, ..., 1). "[]" and "()" are the empty cell, written "[]".

#include <climits>
#include <cstdint>
#include <istream>
#include <ostream>

#include "cells/cell.h"
#include "cells/limits.h"
#include "cells/pointregistry.h"

namespace quarn::homology {

class cubecell {
 public:
  // The empty cell.
  constexpr cubecell() = default;

  // The full cube with left corner c[0..n-1] and right corner c + (1, ..., 1); the empty cell if
  // n <= 0. Fails with "Dimension too high." for n > 25 and with "Too high coordinate of a full
  // cube." if a coordinate is INT_MAX (it has no right end); registers the left corner, then the
  // right one.
  cubecell(int n, const int* c) {
    if (n <= 0) return;
    if (n > maxspacedim) throw "Dimension too high.";
    int r[maxspacedim];
    for (int i = 0; i < n; ++i) {
      if (c[i] == INT_MAX) throw "Too high coordinate of a full cube.";
      r[i] = c[i] + 1;
    }
    setcorners(n, c, r, n);
  }

  // The cell with left corner a[0..n-1] and right corner b[0..n-1]; the empty cell if n <= 0.
  // Fails with "Dimension too high." for n > 25; registers a, then b.
  cubecell(int n, const int* a, const int* b) {
    if (n <= 0) return;
    int d = 0;
    for (int i = 0; i < n; ++i) d += a[i] != b[i];
    setcorners(n, a, b, d);
  }

  // The cell dimension, -1 for the empty cell.
  int dim() const { return first == 0 ? -1 : static_cast<int>(second >> pointbits); }
  // The number of intervals, 0 for the empty cell.
  int spacedim() const { return static_cast<int>(first >> pointbits); }

  // Coordinate i (0 <= i < spacedim(), unchecked) of the left or the right corner. Each call
  // looks the corner up in the registry; to read many coordinates use leftcorner/rightcorner.
  int left(int i) const { return leftcorner()[i]; }
  int right(int i) const { return rightcorner()[i]; }

  // The corners' coordinates in the registry (spacedim() ints, valid until the program ends);
  // nullptr for the empty cell.
  const int* leftcorner() const { return pointcoords(spacedim(), leftpoint()); }
  const int* rightcorner() const { return pointcoords(spacedim(), rightpoint()); }

  // The corners' numbers in the registry of dimension spacedim() (0 for the empty cell).
  int leftpoint() const { return static_cast<int>(first & pointmask); }
  int rightpoint() const { return static_cast<int>(second & pointmask); }

  // The two words themselves (both 0 for the empty cell), for hashing.
  std::uint32_t firstword() const { return first; }
  std::uint32_t secondword() const { return second; }

  // 2 x dim(), 0 for a vertex and for the empty cell.
  int facecount() const {
    const int d = dim();
    return d > 0 ? 2 * d : 0;
  }

  // Face i for 0 <= i < facecount(): for i < d the right face in the i-th non-degenerate
  // direction, for d <= i < 2d the left face in the (i - d)-th. Fails with "Wrong boundary element
  // requested." for any other i. Costs O(n) and one registry search: a face shares one corner
  // with the cell, whose number it keeps, and only the other corner is looked up (registered if
  // new). The shared corner is registered already, so the order in which points are registered
  // is that of registering the left corner first and then the right one.
  cubecell face(int i) const {
    const int d = dim();
    if (i < 0 || i >= 2 * d) throw "Wrong boundary element requested.";
    const int n = spacedim();
    const bool rightface = i < d;
    const int* a = leftcorner();
    const int* b = rightcorner();
    int corner[maxspacedim] = {};        // initialised only to keep the compiler from warning
    int wanted = rightface ? i : i - d;  // index of the direction among the non-degenerate ones
    for (int j = 0; j < n; ++j) {
      if (a[j] != b[j] && wanted-- == 0)
        corner[j] = rightface ? b[j] : a[j];
      else
        corner[j] = rightface ? a[j] : b[j];
    }
    return facewith(i, pointnumber(n, corner));
  }

  // Face i (0 <= i < facecount(), unchecked) when the number of the corner it does not share with
  // this cell is known: `moved`, the number of its left corner for i < dim(), of its right corner
  // otherwise, as `face` would register it. No registry search.
  cubecell facewith(int i, int moved) const {
    const int d = dim();
    const std::uint32_t m = static_cast<std::uint32_t>(moved);
    cubecell f;
    f.first = i < d ? (first & ~pointmask) | m : first;
    f.second = (static_cast<std::uint32_t>(d - 1) << pointbits) | (i < d ? second & pointmask : m);
    return f;
  }

  // Two word comparisons.
  bool operator==(const cubecell& o) const { return first == o.first && second == o.second; }
  bool operator!=(const cubecell& o) const { return !(*this == o); }

 private:
  // Registers a (left corner) and then b, and stores the words; d is the cell dimension.
  void setcorners(int n, const int* a, const int* b, int d) {
    const std::uint32_t l = static_cast<std::uint32_t>(pointnumber(n, a));
    const std::uint32_t r = static_cast<std::uint32_t>(pointnumber(n, b));
    first = (static_cast<std::uint32_t>(n) << pointbits) | l;
    second = (static_cast<std::uint32_t>(d) << pointbits) | r;
  }

  std::uint32_t first = 0;   // space dimension | left corner number
  std::uint32_t second = 0;  // cell dimension | right corner number
};

static_assert(sizeof(cubecell) == 2 * sizeof(std::uint32_t), "a cubical cell is two words");

// The hash functions for `hashset`, from the two words, which identify the cell: both mixed as one
// 64-bit value (an invertible mix, so no two cells share it; the empty cell, both words 0, gets
// 0). `hashstep` is the high half of the mix. `hashvalue`, which picks the first slot of a
// search, is 8 x the left corner's number plus 3 bits of the mix: cells that are near in space
// share corners or have corners registered near in time, so the searches of a closure or of a
// chain over a region stay within a few stretches of the table instead of missing the cache on
// every lookup, while cells that share a left corner still start apart, and the fully mixed step
// parts them from the second probe on. Constant time; no lookup in the point registry.
inline std::uint64_t hashword(const cubecell& c) {
  return detail::mix((static_cast<std::uint64_t>(c.firstword()) << 32) | c.secondword());
}
inline int hashvalue(const cubecell& c) {
  return static_cast<int>((static_cast<std::uint32_t>(c.leftpoint()) << 5) |
                          (static_cast<std::uint32_t>(hashword(c)) & 31u));
}
inline int hashstep(const cubecell& c) { return detail::highhalf(hashword(c)); }

// A hint that c's faces will be made soon: asks the processor to load its corners' coordinates,
// which on a large complex miss the cache. Changes nothing.
inline void prefetchfaces(const cubecell& c) {
#if defined(__GNUC__)
  if (c.dim() <= 0) return;
  __builtin_prefetch(c.leftcorner());
  __builtin_prefetch(c.rightcorner());
#else
  (void)c;
#endif
}

// The number of cells in the closure of c, c included: 3^dim (each non-degenerate interval
// gives its two ends and itself), 0 for the empty cell. At most 3^25, so it fits.
inline long long closuresize(const cubecell& c) {
  long long cells = c.dim() < 0 ? 0 : 1;
  for (int i = 0; i < c.dim(); ++i) cells *= 3;
  return cells;
}

// Writes the intervals joined by "x", "[a]" for a degenerate one, "[a,b]" otherwise; "[]" for
// the empty cell.
inline std::ostream& operator<<(std::ostream& out, const cubecell& c) {
  const int n = c.spacedim();
  out << "[";
  if (n > 0) {
    const int* L = c.leftcorner();
    const int* R = c.rightcorner();
    for (int i = 0; i < n; ++i) {
      if (i > 0) out << "]x[";
      out << L[i];
      if (R[i] != L[i]) out << "," << R[i];
    }
  }
  out << "]";
  return out;
}

// Reads one cell after skipping blanks and comments. If the next character is neither "[" nor
// "(", nothing is consumed and c is left unchanged. Blanks may stand only where the integer
// extraction skips them (before a number), and in a full cube a single blank may replace a comma.
// Failures: "Can't read a cubical cell." (a left or right end that cannot be read, a character
// other than "]" or "," after a left end, or the input ending before an interval's closing
// bracket), "An interval expected for a cubical cell." ("x" not followed by "["), "Can't read a
// full cube.", and "Too high dimension of a cubical cell." for more than 26 intervals or
// coordinates. A cell of 26 fails in the registry with "Dimension too high.".
inline std::istream& operator>>(std::istream& in, cubecell& c) {
  constexpr int eof = std::char_traits<char>::eof();
  skipblanks(in);
  const int open = in.peek();
  if (open != '[' && open != '(') return in;
  in.get();
  if (in.peek() == ']' || in.peek() == ')') {
    in.get();
    c = cubecell();
    return in;
  }
  // One more than the encoding holds, so that a 26-interval cell reaches the registry's check.
  int a[maxspacedim + 1];
  int b[maxspacedim + 1];
  if (open == '[') {
    for (int k = 1;; ++k) {
      // A failed extraction leaves the stream failed: no character follows, so it ends here.
      if (!(in >> a[k - 1])) throw "Can't read a cubical cell.";
      if (in.peek() == ']') {
        b[k - 1] = a[k - 1];
      } else {
        if (in.get() != ',') throw "Can't read a cubical cell.";
        if (!(in >> b[k - 1])) throw "Can't read a cubical cell.";
      }
      // The closing bracket: any character is taken as one, but the input must not end here.
      if (in.get() == eof) throw "Can't read a cubical cell.";
      if (in.peek() != 'x') {
        c = cubecell(k, a, b);
        return in;
      }
      in.get();
      if (in.get() != '[') throw "An interval expected for a cubical cell.";
      if (k > maxspacedim) throw "Too high dimension of a cubical cell.";
    }
  }
  for (int k = 1;; ++k) {
    const bool read = static_cast<bool>(in >> a[k - 1]);
    const int next = read ? in.get() : eof;
    if (next == ')') {
      c = cubecell(k, a);
      return in;
    }
    if (next != ',' && next != ' ') throw "Can't read a full cube.";
    if (k > maxspacedim) throw "Too high dimension of a cubical cell.";
  }
}

}  // namespace quarn::homology
