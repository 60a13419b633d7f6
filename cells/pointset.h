#pragma once
// A set of integer points of one dimension, numbered 0, 1, 2, ... in the order of their first
// insertion; points are never removed. The coordinates are kept once per point in blocks of B
// points (block k holds points kB .. kB + B - 1) that never move, so a pointer to a point's
// coordinates stays valid for the life of the set. An open-addressing table (a few adjacent slots,
// then double hashing), whose entries are point numbers, finds a point; it is rebuilt to the
// prime at or above 4 x count + 131 once 2 x count reaches its size, so that at most half of it
// is ever in use (most searches then end at their first slot; the table is small beside the
// cells).

#include <cstddef>
#include <cstdint>
#include <new>

#include "cells/cell.h"
#include "cells/limits.h"
#include "containers/primes.h"

namespace quarn::homology {

class pointset {
 public:
  // An empty set of dimension 0. B is `initial` if it lies in 1 .. 10000, 3000 if it is 0 or
  // less, 10000 if it is larger; the first hash table has the prime at or above r + r/5 + 3
  // entries for r = `initial` > 0 (r capped at the number of points a registry dimension holds,
  // since a larger table could never fill), else the prime at or above 131.
  explicit pointset(int initial = 0)
      : perblock(initial <= 0      ? 3000
                 : initial > 10000 ? 10000
                                   : initial),
        initialhash(initial <= 0 ? 0 : capped(initial) + capped(initial) / 5 + 3) {}

  pointset(const pointset&) = delete;
  pointset& operator=(const pointset&) = delete;

  ~pointset() {
    for (int k = 0; k < blockcount; ++k) delete[] blocks[k];
    delete[] blocks;
    delete[] table;
  }

  // Sets the number of coordinates of each point; has no effect once the set holds a point, or
  // for d < 0.
  void setdimension(int d) {
    if (count == 0 && d >= 0) dim = d;
  }

  int dimension() const { return dim; }
  int size() const { return count; }
  // Entries of the current hash table (0 before the first insertion).
  int hashsize() const { return hsize; }

  // The number of the point p (dimension() coordinates), adding it if it is new. Amortised
  // constant time.
  int insert(const int* p) {
    if (2 * count >= hsize - removedmarks) rebuild();
    const int slot = locate(p);
    if (table[slot] >= 0) return table[slot];
    // The block is made before the table entry is written, so a failed allocation leaves no entry
    // that names a point without coordinates.
    int* block = blockfor(count);
    int* q = block + (count % perblock) * dim;
    for (int i = 0; i < dim; ++i) q[i] = p[i];
    table[slot] = count;
    return count++;
  }

  // The coordinates of point n, or nullptr if n is outside 0 .. size() - 1. Constant time.
  const int* coords(int n) const {
    if (n < 0 || n >= count) return nullptr;
    return blocks[n / perblock] + (n % perblock) * dim;
  }

 private:
  static constexpr int nearprobes = 4;

  static int capped(int r) { return r < maxpointcount ? r : maxpointcount; }

  // The block that holds point n, allocated (and the block table enlarged) when first needed.
  int* blockfor(int n) {
    const int k = n / perblock;
    if (k >= blockcount) {
      const int length = 2 * blockcount + 13;
      int** grown = new (std::nothrow) int*[length];
      if (!grown) throw "Unable to alloc a table for tables.";
      for (int i = 0; i < length; ++i) grown[i] = i < blockcount ? blocks[i] : nullptr;
      delete[] blocks;
      blocks = grown;
      blockcount = length;
    }
    if (!blocks[k]) {
      blocks[k] = new (std::nothrow) int[static_cast<std::size_t>(perblock) * dim];
      if (!blocks[k]) throw "Unable to alloc a table for coords.";
    }
    return blocks[k];
  }

  // The slot that holds p, or the empty slot where p's probe sequence ends. The table always has
  // an empty slot (2 x count < hsize), and hsize is prime, so the probes end.
  //
  // The first slot keeps neighbours together: the coordinates divided by 4 (the block of p) are
  // mixed into a random base, to which the low 2 bits of the last three coordinates (p's place in
  // its block) add up to 4 x 63. Faces of nearby cells have nearby corners, so the lookups of a
  // closure touch a few stretches of the table instead of missing the cache on every one. Points
  // in different blocks start apart at random, points in one block at different slots; the step
  // mixes every coordinate, so points that meet at one stretch part after it.
  int locate(const int* p) const {
    std::uint64_t block = detail::seed(dim);
    std::uint32_t place = 0;
    for (int i = 0; i < dim; ++i) {
      const std::uint32_t x = static_cast<std::uint32_t>(p[i]);
      block = detail::combine(block, x >> 2);
      if (i + 3 >= dim) place = (place << 2) | (x & 3u);
    }
    const std::uint32_t base = static_cast<std::uint32_t>(detail::mix(block) >> 1);
    int slot = static_cast<int>((base % static_cast<std::uint32_t>(hsize) + 4 * place) %
                                static_cast<std::uint32_t>(hsize));
    // The first slots after the start are tried in turn: they are the gaps between the points
    // of p's block, mostly on the same cache line, so a collision rarely costs another miss.
    for (int near = 0; near < nearprobes; ++near) {
      const int v = table[slot];
      if (v == -1) return slot;
      if (v >= 0 && samepoint(coords(v), p)) return slot;
      if (++slot >= hsize) slot -= hsize;
    }
    int step = 0;
    for (;;) {
      const int v = table[slot];
      if (v == -1) return slot;
      if (v >= 0 && samepoint(coords(v), p)) return slot;
      if (step == 0) {
        std::uint64_t h = detail::seed(dim);
        for (int i = 0; i < dim; ++i) h = detail::combine(h, static_cast<std::uint32_t>(p[i]));
        step = static_cast<int>((detail::mix(h) >> 32) % static_cast<std::uint32_t>(hsize - 1)) + 1;
      }
      slot += step;
      if (slot >= hsize) slot -= hsize;
    }
  }

  bool samepoint(const int* a, const int* b) const {
    for (int i = 0; i < dim; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  // A new table for the current points; the old one is kept if the allocation fails.
  void rebuild() {
    int n = (count == 0 && !table && initialhash != 0) ? primeatleast(initialhash) : 0;
    if (2 * count >= n) n = primeatleast(4 * count + 131);
    int* fresh = new (std::nothrow) int[n];
    if (!fresh) throw "Can't allocate memory for a hashing table.";
    for (int s = 0; s < n; ++s) fresh[s] = -1;
    delete[] table;
    table = fresh;
    hsize = n;
    removedmarks = 0;
    for (int i = 0; i < count; ++i) {
      const int slot = locate(coords(i));
      if (table[slot] != -1) throw "A repeated point found in the hashing table.";
      table[slot] = i;
    }
  }

  int dim = 0;
  int count = 0;
  int perblock;
  int blockcount = 0;      // length of the block table
  int** blocks = nullptr;  // block k holds points k * perblock ..; null until first needed
  int hsize = 0;
  int removedmarks = 0;  // entries marked -2; points are never removed, so it stays 0
  int* table = nullptr;  // -1 empty, else a point number
  int initialhash;       // 0: size the first table from the count alone
};

}  // namespace quarn::homology
