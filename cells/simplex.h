#pragma once
// Simplices, given by the list of their vertex numbers. Vertex numbers are plain integers chosen
// by the input and carry no coordinates. Every simplex the system builds has strictly increasing
// vertices: the reader checks it, and the other makers (the A-W code, the subdivision of cubes)
// supply them in increasing order; the list constructors copy the numbers as they come.
//
// Face i of (v0, ..., vd) leaves out vi; the boundary over Z_2 is the sum of the faces for
// i = 0 .. d, in this order. The empty simplex (dimension -1, no vertices) marks the absence of a
// simplex and ends a list of simplices.
//
// Text form: "(" vertices separated by "," ")", as in (0,1,2); the empty simplex is "()". On input
// the separators after a number are any mix of spaces and commas.
//
// Storage: a simplex owns its vertex numbers. Up to three of them are kept inside the object
// (16 bytes in all), so vertices, edges and triangles, which fill most chains, need no allocation
// of their own; larger simplices keep their array on the heap.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <utility>
#include <vector>

#include "cells/cell.h"

namespace quarn::homology {

class simplex {
 public:
  // The empty simplex.
  simplex() = default;

  // The simplex of the given dimension d (-1 if d < -1) on the first d + 1 numbers of
  // `vertices`, copied in order; the array must hold that many. Costs O(d).
  simplex(int dimension, const int* vertices) {
    resize(dimension < -1 ? -1 : dimension);
    int* v = data();
    for (int i = 0; i <= d; ++i) v[i] = vertices[i];
  }

  // The simplex on all the numbers, in order (the empty simplex if v is empty).
  explicit simplex(const std::vector<int>& vertices)
      : simplex(static_cast<int>(vertices.size()) - 1, vertices.data()) {}

  // The face of s opposite its vertex i (0 <= i <= s.dim()): one dimension less, the other
  // vertices in order. The face of the empty simplex is empty. Fails with "Wrong boundary element
  // requested." for any other i of a non-empty s.
  simplex(const simplex& s, int i) {
    if (s.d >= 0 && (i < 0 || i > s.d)) throw "Wrong boundary element requested.";
    resize(s.d < 0 ? -1 : s.d - 1);
    const int* from = s.data();
    int* v = data();
    for (int j = 0, k = 0; j <= s.d; ++j)
      if (j != i) v[k++] = from[j];
  }

  // Deep copy.
  simplex(const simplex& s) : simplex(s.d, s.data()) {}

  // Takes the other's vertices in constant time; the other becomes empty.
  simplex(simplex&& s) noexcept : d(s.d) {
    std::memcpy(local, s.local, sizeof local);
    s.d = -1;
  }

  // Deep copy that reuses this simplex's storage when the dimensions agree.
  simplex& operator=(const simplex& s) {
    if (this == &s) return *this;
    if (d != s.d) {
      release();
      resize(s.d);
    }
    const int* from = s.data();
    int* v = data();
    for (int i = 0; i <= d; ++i) v[i] = from[i];
    return *this;
  }

  // Takes the other's vertices in constant time; the other gets this one's old contents.
  simplex& operator=(simplex&& s) noexcept {
    std::swap(d, s.d);
    int keep[inlinecount];
    std::memcpy(keep, local, sizeof local);
    std::memcpy(local, s.local, sizeof local);
    std::memcpy(s.local, keep, sizeof local);
    return *this;
  }

  ~simplex() { release(); }

  // The dimension: number of vertices minus 1, -1 for the empty simplex.
  int dim() const { return d; }

  // Vertex i, for 0 <= i <= dim() (unchecked).
  int operator[](int i) const { return data()[i]; }

  // dim() + 1 for a positive dimension, else 0.
  int facecount() const { return d > 0 ? d + 1 : 0; }

  // The face opposite vertex i, as the face constructor. Costs O(dim()).
  simplex face(int i) const { return simplex(*this, i); }

  // Same dimension and the same vertex at every position; O(dim()).
  bool operator==(const simplex& s) const {
    if (d != s.d) return false;
    const int* a = data();
    const int* b = s.data();
    for (int i = 0; i <= d; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  bool operator!=(const simplex& s) const { return !(*this == s); }

 private:
  // Up to `inlinecount` vertices (vertices, edges, triangles) live in the simplex itself, so the
  // many small simplices of chains cost no allocation of their own; a larger simplex keeps a
  // pointer to its own array in the first two words of the same storage.
  static constexpr int inlinecount = 3;
  bool inlined() const { return d < inlinecount; }
  int* heap() const {
    int* p;
    std::memcpy(&p, local, sizeof p);
    return p;
  }
  const int* data() const { return inlined() ? local : heap(); }
  int* data() { return inlined() ? local : heap(); }
  // Sets the dimension of an empty or released simplex, allocating an array if it needs one.
  void resize(int dimension) {
    if (dimension >= inlinecount) {
      int* p = new int[static_cast<std::size_t>(dimension) + 1];
      std::memcpy(local, &p, sizeof p);
    }
    d = dimension;
  }
  void release() {
    if (!inlined()) delete[] heap();
    d = -1;
  }

  int d = -1;
  int local[inlinecount] = {};  // the vertices, or a pointer to them when there are more
  static_assert(sizeof(int*) <= sizeof(int[inlinecount]), "a pointer fits in the inline storage");
};

static_assert(sizeof(simplex) == 16, "a simplex of up to three vertices is 16 bytes");

// The hash functions for `hashset`: the dimension and every vertex, in order, folded into one
// 64-bit value; `hashvalue` is its low half, `hashstep` its high half. 0 and 0 for the empty
// simplex. Costs O(dim()).
inline std::uint64_t hashword(const simplex& s) {
  const int d = s.dim();
  if (d < 0) return 0;
  std::uint64_t h = detail::seed(d + 1);
  for (int i = 0; i <= d; ++i) h = detail::combine(h, static_cast<std::uint32_t>(s[i]));
  return detail::mix(h);
}
inline int hashvalue(const simplex& s) { return detail::lowhalf(hashword(s)); }
inline int hashstep(const simplex& s) { return detail::highhalf(hashword(s)); }

// A hint that s's faces will be made soon; a simplex keeps up to three vertices inside itself,
// and larger ones are rare, so there is nothing worth fetching ahead.
inline void prefetchfaces(const simplex&) {}

// The number of cells in the closure of s, s included: its 2^(d + 1) - 1 non-empty faces, 0 for
// the empty simplex; LLONG_MAX when that does not fit (from 63 vertices on).
inline long long closuresize(const simplex& s) {
  const int vertices = s.dim() + 1;
  return vertices >= 63 ? LLONG_MAX : (1LL << vertices) - 1;
}

// Writes "(" the vertices separated by "," ")"; "()" for the empty simplex.
inline std::ostream& operator<<(std::ostream& out, const simplex& s) {
  out << "(";
  for (int i = 0; i <= s.dim(); ++i) {
    if (i > 0) out << ",";
    out << s[i];
  }
  out << ")";
  return out;
}

// Reads one simplex after skipping blanks and comments. The next character is consumed; if it is
// not "(", s is left unchanged. "()" gives the empty simplex and leaves its ")" unread. Fails with
// "Simplex reading error: ')' expected.\n" if the input ends, or a number is missing, before the
// closing ")", and with "Simplex reading error: wrong vertices.\n" if the numbers do not
// increase strictly.
inline std::istream& operator>>(std::istream& in, simplex& s) {
  constexpr int eof = std::char_traits<char>::eof();
  skipblanks(in);
  if (in.get() != '(') return in;
  std::vector<int> vertices;
  int c = in.peek();
  while (c != ')' && c != eof) {
    int x;
    if (!(in >> x)) break;  // the end of the input, or a character that cannot start a number
    vertices.push_back(x);
    while (in.peek() == ' ' || in.peek() == ',') c = in.get();
    if (in.peek() == ')') {
      in.get();
      c = ')';
    }
  }
  if (c != ')') throw "Simplex reading error: ')' expected.\n";
  for (std::size_t i = 1; i < vertices.size(); ++i)
    if (vertices[i] <= vertices[i - 1]) throw "Simplex reading error: wrong vertices.\n";
  s = simplex(vertices);
  return in;
}

}  // namespace quarn::homology
