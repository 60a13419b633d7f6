#pragma once
// A growable array indexed by a non-negative int, stored in pieces of one power-of-two length
// that are allocated only when an element in them is first written. Elements never move once
// their piece exists, so references to them stay valid while the table grows, and a sparsely
// written table costs memory only for the pieces it touches. The table keeps no count of the
// elements in use: its users do.

#include <climits>
#include <new>
#include <utility>

namespace quarn::homology {

template <class T>
class multitable {
 public:
  // An empty table whose piece length is the smallest power of two >= p and >= 2 (32 if p <= 0).
  explicit multitable(int p = 0) {
    if (p <= 0) p = 32;
    while ((1 << shift) < p && shift < 30) ++shift;
    mask = (1 << shift) - 1;
  }

  // An exact copy: the same piece length, a piece exactly where the source has one.
  multitable(const multitable& s) : shift(s.shift), mask(s.mask) {
    if (s.count == 0) return;
    pieces = new (std::nothrow) T*[s.count];
    if (!pieces) throw "Cannot alloc mem in copying constructor of a table.";
    count = s.count;
    for (int i = 0; i < count; ++i) pieces[i] = nullptr;
    try {  // a constructor that throws gets no destructor call: free what was made
      for (int i = 0; i < count; ++i) {
        if (!s.pieces[i]) continue;
        pieces[i] = newpiece();
        if (!pieces[i]) throw "No memory in copying constr.";
        assignpiece(pieces[i], s.pieces[i]);
      }
    } catch (...) {
      release();
      throw;
    }
  }

  // Takes the other table's pieces; the other table is left empty with its piece length.
  multitable(multitable&& s) noexcept
      : count(s.count), shift(s.shift), mask(s.mask), pieces(s.pieces) {
    s.count = 0;
    s.pieces = nullptr;
  }

  // Makes this table an exact copy of s, reusing the pieces it already holds.
  multitable& operator=(const multitable& s) {
    if (this == &s) return *this;
    bool freed = false;
    if (shift != s.shift) {
      for (int i = 0; i < count; ++i) {
        delete[] pieces[i];
        pieces[i] = nullptr;
      }
      shift = s.shift;
      mask = s.mask;
      freed = true;
    }
    if (count != s.count) {
      T** fresh = nullptr;
      if (s.count > 0) {
        fresh = new (std::nothrow) T*[s.count];
        if (!fresh) throw "No memory for a table in operator =.";
        for (int i = 0; i < s.count; ++i) fresh[i] = nullptr;
      }
      // Existing pieces move, in slot order, into the first slots; those that do not fit go.
      int next = 0;
      for (int i = 0; i < count; ++i) {
        if (!pieces[i]) continue;
        if (!freed && next < s.count)
          fresh[next++] = pieces[i];
        else
          delete[] pieces[i];
      }
      delete[] pieces;
      pieces = fresh;
      count = s.count;
    }
    for (int c = 0; c < count; ++c) {
      if (s.pieces[c]) {
        if (!pieces[c]) {
          int later = c + 1;
          while (later < count && !pieces[later]) ++later;
          if (later < count) {
            pieces[c] = pieces[later];
            pieces[later] = nullptr;
          } else {
            pieces[c] = newpiece();
            if (!pieces[c]) throw "Error in operator =.";
          }
        }
        assignpiece(pieces[c], s.pieces[c]);
      } else if (pieces[c]) {
        int empty = c + 1;
        while (empty < count && pieces[empty]) ++empty;
        if (empty < count)
          pieces[empty] = pieces[c];
        else
          delete[] pieces[c];
        pieces[c] = nullptr;
      }
    }
    return *this;
  }

  multitable& operator=(multitable&& s) noexcept {
    if (this != &s) {
      multitable gone(std::move(*this));
      swap(s);
    }
    return *this;
  }

  ~multitable() { release(); }

  // Writable element n; grows the pointer array and creates the piece as needed. n must be >= 0.
  T& operator[](int n) {
    if (n < 0) throw "Negative index of an element in a table used.";
    int k = n >> shift;
    if (k >= count) {
      // At least 2 x count + 1 slots, so a table filled in order reallocates logarithmically
      // often; never more slots than an int index can reach.
      long long wanted = 2LL * count + 1;
      long long limit = (static_cast<long long>(INT_MAX) >> shift) + 1;
      if (wanted > limit) wanted = limit;
      if (wanted < k + 1) wanted = k + 1;
      increase(static_cast<int>(wanted));
    }
    if (!pieces[k]) {
      pieces[k] = newpiece();
      if (!pieces[k]) throw "Cannot allocate a piece of a table";
    }
    return pieces[k][n & mask];
  }

  // Read-only element n; never grows the table, fails if the piece of n does not exist.
  const T& operator[](int n) const {
    if (n < 0) throw "Negative index of an element in a table used.";
    int k = n >> shift;
    if (k >= count || !pieces[k]) throw "Non-existent table entry requested.";
    return pieces[k][n & mask];
  }

  // Enlarges the pointer array to c slots (c must exceed the current count); returns c.
  int increase(int c) {
    if (c <= count || c <= 0) throw "Trying to increase a multitable incorrectly.";
    T** fresh = new (std::nothrow) T*[c]();  // new slots are null
    if (!fresh) throw "Cannot increase a table.";
    for (int i = 0; i < count; ++i) fresh[i] = pieces[i];
    delete[] pieces;
    pieces = fresh;
    count = c;
    return c;
  }

  // Sets elements 0 .. n-1 to v, creating pieces as needed; elements from n on keep their values.
  void fill(const T& v, int n) {
    if (n <= 0) return;
    const int length = mask + 1;
    const int needed = static_cast<int>((static_cast<long long>(n) + length - 1) / length);
    if (count < needed) increase(needed);
    for (int i = 0; i < needed; ++i) {
      if (!pieces[i]) {
        pieces[i] = newpiece();
        if (!pieces[i]) throw "Too little mem for a piece.";
      }
      int upto = length;
      if (i == needed - 1 && (n & mask) != 0) upto = n & mask;
      for (int j = 0; j < upto; ++j) pieces[i][j] = v;
    }
  }

  // Exchanges the contents of the two tables in constant time.
  void swap(multitable& other) noexcept {
    std::swap(count, other.count);
    std::swap(shift, other.shift);
    std::swap(mask, other.mask);
    std::swap(pieces, other.pieces);
  }

  int piecelength() const { return mask + 1; }
  int piececount() const { return count; }
  // Whether piece k exists (k may be out of range).
  bool haspiece(int k) const { return k >= 0 && k < count && pieces[k] != nullptr; }

 private:
  T* newpiece() const { return new (std::nothrow) T[mask + 1]; }
  void assignpiece(T* to, const T* from) const {
    for (int j = 0; j <= mask; ++j) to[j] = from[j];
  }
  void release() {
    for (int i = 0; i < count; ++i) delete[] pieces[i];
    delete[] pieces;
    pieces = nullptr;
    count = 0;
  }

  int count = 0;  // slots in the array of piece pointers
  int shift = 1;  // base-2 logarithm of the piece length
  int mask = 1;   // piece length - 1
  T** pieces = nullptr;
};

}  // namespace quarn::homology
