#pragma once
// An acyclic matching of the cells of a grid complex by collapses, kept in one byte per place.
//
// The byte of a place: bit 7 says the place is in the complex; the low 7 bits are 0 while the
// cell is not removed, 127 once it is critical, and 1 + 2k + s once it is paired with its
// neighbour on axis k (s = 0 the one below, s = 1 the one above), plus 64 when that neighbour is
// a coface (the lower cell of the pair), so that the kind of a cell needs no coordinates. The
// image's bits and this byte are all the state there is; partners, the kinds of cells and the
// critical cells are read off it.
//
// The lattice is cut into slabs along axis 0: the planes x_0 = 16 k with 0 < 16 k < e_0 - 1 are
// borders, and the planes between two borders (or between a border and the end of the box) are
// a slab. The planes are a constant, never the threads': the matching is the image's alone. A
// cell off the borders has its cofaces one plane away at most, so those of a slab's cells lie in
// the slab: its collapses read and write its own places alone. (A line, one axis, is one slab.)
//
// The order, deterministic and documented because the critical cells depend on it:
// 1. Collapses in each slab, in waves: a first sweep of the slab's places in increasing order
//    (rows of the last axis, axis 0 slowest) marks every free face (a remaining cell with
//    exactly one remaining coface); wave k then takes the cells marked in wave k - 1 in
//    increasing place order, pairs each that is still free with its coface, and marks the
//    remaining faces of both that lie in the slab for wave k + 1, until a wave pairs nothing.
//    The slabs touch disjoint places, so they run on the run's threads in any order with the
//    same result.
// 2. Collapses around each border, in waves as in 1 over the planes within 7 of it (its
//    neighbourhood, disjoint from the others'): the first wave is the free faces of the border
//    plane in place order (no other cell there can be free: the slabs' waves ran to the end).
//    The neighbourhoods touch disjoint places and run on the threads as the slabs do.
// 3. Collapses from the planes halfway between the borders (x_0 = 16 k + 8, when there are
//    borders), in waves as in 1 over the whole box: the first wave is those planes' free faces in
//    place order, until a wave pairs nothing. Waves are the order of one queue of all free faces,
//    first in, first out, with one bit a place instead of the queue; the collapses then move
//    inwards from every free face at once, and the projections onto the critical cells stay
//    short (collapsing from one free face at a time, to the end of its cascade, made them spread
//    over the whole set: chains of 4.7 million elements at 128^3 where the waves give 0.9
//    million, growing as the square). The waves of 1 and 2 are that order within their planes.
// 4. Critical cells, for dimension D from the top down to 0: the places are swept again, and
//    every remaining cell of dimension D becomes critical; its faces go on a queue, and the
//    collapses it sets off are done (first in, first out) before the sweep goes on. By then every
//    cell above D is gone, so the cell has no remaining coface, as the collapses' critical cells
//    are chosen; after the sweep of D no cell of dimension D is left.
// A pair (a, b) is formed only while b has no remaining coface (in a cubical complex the other
// cell between a and a coface of b would have been removed with that coface), so the steps in
// reverse are a filter order, every face before its cells, and the matching is acyclic. The
// steps of two slabs (or neighbourhoods) touch disjoint cells, whose cofaces are their own, so
// whatever order they interleave in is one sequence of such steps, and the argument holds for it.
//
// The sweeps read the bytes in order, eight at a time where no cell is left, and the collapses
// touch places a few strides away: the memory is read nearly sequentially, and the waves of 1
// and 2 stay within 16 planes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "cells/limits.h"
#include "grid/gridcomplex.h"
#include "support/stopcheck.h"
#include "support/threadpool.h"

namespace quarn::homology {

class gridmatching {
 public:
  // Called with (places passed, all places) every 2^26 places of each pass over the grid.
  using progressfunction = std::function<void(std::int64_t, std::int64_t)>;

  // The lattice planes of axis 0 from one border to the next.
  static constexpr std::uint64_t slabplanes = 16;

  // Matches the cells of G, the slabs and the read-only sweeps on the threads of `pool` (none:
  // the caller's alone; the matching is the same). Throws "Not enough memory for the
  // reduction." when an allocation fails.
  explicit gridmatching(const gridcomplex& G, const progressfunction& progress = {},
                        threadpool* pool = nullptr)
      : G(G), progress(progress), pool(pool), d(G.dimension()) {
    for (int k = 0; k < d; ++k) {
      stride[k] = G.stride(k);
      extent[k] = G.extent(k);
      reciprocal[k] = ~std::uint64_t{0} / extent[k];
    }
    try {
      // Not cleared: the paint writes every place once, on the thread that reads it next; the
      // margins of a plane either side, zero, let lastcoface read a missing neighbour's byte.
      const auto margin = static_cast<std::size_t>(d > 0 ? stride[0] : 0);
      const auto places = static_cast<std::size_t>(G.places());
      room.reset(new std::uint8_t[places + 2 * margin]);
      std::memset(room.get(), 0, margin);
      std::memset(room.get() + margin + places, 0, margin);
      state = room.get() + margin;
      perdimension.assign(static_cast<std::size_t>(G.dimension() + 1), 0);
      paint();
      collapse();
      std::vector<std::uint64_t>().swap(queue);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }
  gridmatching(const gridmatching&) = delete;
  gridmatching& operator=(const gridmatching&) = delete;

  const gridcomplex& grid() const { return G; }

  // Whether place p is in the complex; whether it is critical, the lower cell of a pair (its
  // partner is a coface) or the upper cell (its partner is a face).
  bool member(std::uint64_t p) const { return state[p] & memberbit; }
  bool critical(std::uint64_t p) const { return state[p] == (memberbit | criticalcode); }
  // The partner of p (p itself when p is critical or not in the complex).
  std::uint64_t partner(std::uint64_t p) const {
    const int code = state[p] & codemask;
    if (code == 0 || code == criticalcode) return p;
    const int side = (code & ~lowerflag) - 1;
    const std::uint64_t s = G.stride(side >> 1);
    return side & 1 ? p + s : p - s;
  }
  // Whether the paired p is the lower cell of its pair (its partner is a coface), or the upper.
  bool lower(std::uint64_t p) const {
    const int code = state[p] & codemask;
    return code != criticalcode && (code & lowerflag);
  }
  bool upper(std::uint64_t p) const {
    const int code = state[p] & codemask;
    return code != 0 && !(code & lowerflag);
  }

  // Calls visit(p) for every critical place p in increasing order; eight places are tested at
  // once, since few are critical.
  template <class function>
  void eachcritical(function visit) const {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const std::uint64_t n = G.places();
    for (std::uint64_t p = 0; p < n;) {
      if (p + 8 <= n) {
        std::uint64_t v;
        std::memcpy(&v, &state[p], 8);
        const std::uint64_t t = ~v;  // a critical byte, all ones, becomes 0
        if (!((t - ones) & ~t & highs)) {
          p += 8;
          continue;
        }
      }
      if (critical(p)) visit(p);
      ++p;
    }
  }

  // The number of critical cells per dimension (index = dimension, 0 .. d).
  const std::vector<std::int64_t>& criticalperdimension() const { return perdimension; }
  // Bytes held: one a place.
  std::size_t bytes() const { return static_cast<std::size_t>(G.places()); }

 private:
  static constexpr std::uint8_t memberbit = 0x80, codemask = 0x7f, criticalcode = 0x7f,
                                lowerflag = 0x40;
  static constexpr std::uint8_t freecell = memberbit;  // in the complex, not removed

  // The waves of the places [first, first + size): a bit a place for the wave being taken and
  // one for the next, and a bit per word of those that tells the words in use, so that the many
  // late waves, a few cells each, read and clear those words only.
  struct front {
    std::uint64_t first = 0, size = 0;
    std::vector<std::uint64_t> current, next, currentwords, nextwords;
    void reset(std::uint64_t from, std::uint64_t places) {
      first = from;
      size = places;
      const std::size_t words = static_cast<std::size_t>(places / 64 + 1);
      current.assign(words, 0);
      next.assign(words, 0);
      currentwords.assign(words / 64 + 1, 0);
      nextwords.assign(words / 64 + 1, 0);
    }
    // Marks place f (within the range) for the next wave.
    void mark(std::uint64_t f) {
      const std::uint64_t i = f - first;
      next[i >> 6] |= std::uint64_t{1} << (i & 63);
      nextwords[i >> 12] |= std::uint64_t{1} << ((i >> 6) & 63);
    }
    // The next wave becomes the current one.
    void advance() {
      current.swap(next);
      currentwords.swap(nextwords);
    }
  };

  // Calls f(b, e) on [b, e) for the blocks of `grain` of [0, count), on the pool's threads if
  // there is a pool; the blocks must touch disjoint places.
  template <class function>
  void parallel(std::uint64_t count, std::uint64_t grain, function f) const {
    if (pool) {
      pool->parallelfor(0, static_cast<long long>(count), static_cast<long long>(grain),
                        [&](long long b, long long e) {
                          f(static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(e));
                        });
      return;
    }
    for (std::uint64_t b = 0; b < count; b += grain) f(b, std::min(count, b + grain));
  }

  // The places of one plane of axis 0 (the whole line for one axis, taken as one plane).
  std::uint64_t planeplaces() const { return d == 1 ? G.places() : stride[0]; }
  std::uint64_t planes() const { return d == 1 ? 1 : extent[0]; }

  // Marks the closure of the present voxels, a lattice row at a time from the union of the voxel
  // rows around it (gridcomplex::rowunion): every place written once, no per-voxel loop over the
  // 3^d places around it. Planes of axis 0 are painted apart, on the threads.
  void paint() {
    if (d == 0 || G.places() == 0) return;
    const std::uint64_t row = extent[d - 1], unit = planeplaces();
    parallel(planes(), 4, [&](std::uint64_t from, std::uint64_t to) {
      std::vector<std::uint64_t> voxels;
      std::uint64_t x[maxspacedim] = {};
      x[0] = from;
      for (std::uint64_t p = from * unit; p < to * unit; p += row) {
        G.rowunion(x, voxels);
        std::uint8_t* out = &state[p];
        std::uint64_t before = 0;  // the voxel left of the place
        for (std::uint64_t j = 0; 2 * j + 1 < row; ++j) {
          const std::uint64_t v = (voxels[j >> 6] >> (j & 63)) & 1;
          out[2 * j] = static_cast<std::uint8_t>((before | v) << 7);
          out[2 * j + 1] = static_cast<std::uint8_t>(v << 7);
          before = v;
        }
        out[row - 1] = static_cast<std::uint8_t>(before << 7);
        for (int k = d - 2; k >= 0; --k) {
          if (++x[k] < extent[k]) break;
          x[k] = 0;
        }
        poll();
      }
    });
  }

  // The geometry in fixed arrays, and the hot loops compiled for the common dimensions (D = 0:
  // any): with the axes unrolled and the strides in registers, a place costs a few loads.
  template <int D>
  int axes() const {
    return D > 0 ? D : d;
  }
  // The lattice coordinates of p into x, as the grid's: each quotient by the high half of a
  // product with floor(2^64 / e), which is the quotient or one below it (p < 2^53), then
  // corrected without a branch.
  template <int D>
  void coordinates(std::uint64_t p, std::uint64_t* x) const {
    __extension__ using wide = unsigned __int128;
    for (int k = axes<D>() - 1; k > 0; --k) {
      const std::uint64_t e = extent[k];
      std::uint64_t q = static_cast<std::uint64_t>((static_cast<wide>(p) * reciprocal[k]) >> 64);
      std::uint64_t r = p - q * e;
      const std::uint64_t over = r >= e;
      q += over;
      r -= over * e;
      x[k] = r;
      p = q;
    }
    if (axes<D>() > 0) x[0] = p;
  }

  // The dimension of the cell at x, the grid's, with the axes unrolled: the sweeps for the
  // critical cells ask it of every free cell they pass.
  template <int D>
  int celldim(const std::uint64_t* x) const {
    int q = 0;
    for (int k = 0; k < axes<D>(); ++k) q += static_cast<int>(x[k] & 1);
    return q;
  }

  // The only remaining coface of the cell at p, x, as the code 1 + 2k + s of its axis k and side
  // s, or 0 if it has none or more than one. Branch-free over the axes, in arithmetic the
  // compiler keeps free of jumps: on random images the tests of the neighbours' bytes would be
  // mispredicted about half the time. The byte beyond an end of an axis is read (another row's,
  // or a margin's) and masked off.
  template <int D>
  int lastcoface(std::uint64_t p, const std::uint64_t* x) const {
    int count = 0, found = 0;
    const std::uint8_t* at = state + p;
    for (int k = 0; k < axes<D>(); ++k) {
      const auto s = static_cast<std::ptrdiff_t>(stride[k]);
      const unsigned even = ~static_cast<unsigned>(x[k]) & 1;
      const unsigned l = even & (x[k] != 0) & (at[-s] == freecell);
      const unsigned r = even & (x[k] + 1 != extent[k]) & (at[s] == freecell);
      count += static_cast<int>(l + r);
      // Only read when exactly one coface is left: then this sum is its code.
      found += static_cast<int>(l * (1 + 2 * k) + r * (2 + 2 * k));
    }
    return count == 1 ? found : 0;
  }

  // Pairs a with its coface on the axis and side of `code` (from lastcoface) and hands the faces
  // of both to push, which takes those still free.
  template <int D, class sink>
  void pair(std::uint64_t a, const std::uint64_t* x, int code, sink push) {
    const int k = (code - 1) >> 1, up = (code - 1) & 1;
    const std::uint64_t b = up ? a + stride[k] : a - stride[k];
    state[a] = static_cast<std::uint8_t>(memberbit | lowerflag | code);
    state[b] = static_cast<std::uint8_t>(memberbit | (1 + 2 * k + (1 - up)));
    // In the grid's face order (the right faces, then the left ones): the queue's order is the
    // matching's. The faces of b lie along the odd axes of a and along axis k.
    for (int j = 0; j < axes<D>(); ++j)
      if (x[j] & 1) push(a + stride[j]);
    for (int j = 0; j < axes<D>(); ++j)
      if (x[j] & 1) push(a - stride[j]);
    for (int j = 0; j < axes<D>(); ++j)
      if (j == k || (x[j] & 1)) push(b + stride[j]);
    for (int j = 0; j < axes<D>(); ++j)
      if (j == k || (x[j] & 1)) push(b - stride[j]);
  }
  void queuefree(std::uint64_t f) {
    if (state[f] == freecell) queue.push_back(f);
  }
  template <int D>
  void drain() {
    std::uint64_t x[maxspacedim];
    std::size_t head = 0;
    while (head < queue.size()) {
      const std::uint64_t a = queue[head++];
      if (head > (std::size_t{1} << 16) && 2 * head > queue.size()) {
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
      }
      if (state[a] != freecell) continue;
      coordinates<D>(a, x);
      const int code = lastcoface<D>(a, x);
      if (code) pair<D>(a, x, code, [this](std::uint64_t f) { queuefree(f); });
    }
    queue.clear();
  }

  // out[0 .. ceil(n / 64)) = the n bits of `bits` from bit `first` on, the rest of the last
  // word 0.
  static void extract(const std::vector<std::uint64_t>& bits, std::uint64_t first, std::uint64_t n,
                      std::uint64_t* out) {
    const std::size_t words = static_cast<std::size_t>((n + 63) / 64);
    const auto shift = static_cast<int>(first & 63);
    std::size_t at = static_cast<std::size_t>(first >> 6);
    for (std::size_t w = 0; w < words; ++w, ++at) {
      std::uint64_t v = bits[at] >> shift;
      if (shift && at + 1 < bits.size()) v |= bits[at + 1] << (64 - shift);
      out[w] = v;
    }
    if (n & 63) out[words - 1] &= (std::uint64_t{1} << (n & 63)) - 1;
  }

  // The member bits of the places [from, from + n), bit i of word w for place from + 64 w + i;
  // eight bytes a step (each byte's top bit gathered into one byte by a multiplication).
  void memberbits(std::uint64_t from, std::uint64_t n, std::vector<std::uint64_t>& out) const {
    out.assign(static_cast<std::size_t>(n / 64 + 1), 0);
    std::uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, &state[from + i], 8);
      const std::uint64_t gathered =
          (((v >> 7) & 0x0101010101010101ULL) * 0x0102040810204080ULL) >> 56;
      out[static_cast<std::size_t>(i >> 6)] |= gathered << (i & 63);
    }
    for (; i < n; ++i)
      out[static_cast<std::size_t>(i >> 6)] |= static_cast<std::uint64_t>(state[from + i] >> 7)
                                               << (i & 63);
  }

  // The free faces of the planes lo .. hi of axis 0 before any collapse, into w.current (whose
  // range they are): a member with exactly one member coface. A row of the lattice at a time and
  // 64 places a word: the member bits of the row, of the rows one step away along its even axes,
  // and of the row shifted by one place, added in two bits (at least one, at least two). The same
  // cells as asking every place, without the cost per place of its coordinates and neighbours,
  // which the solid parts of an image make the bulk.
  void firstfree(front& w, std::uint64_t lo, std::uint64_t hi) const {
    const std::uint64_t unit = planeplaces();
    // The member bits of the planes around as well: a cell's cofaces lie one plane away.
    const std::uint64_t below = lo > 0 ? lo - 1 : 0, above = hi + 1 < planes() ? hi + 1 : hi;
    const std::uint64_t base = below * unit;
    std::vector<std::uint64_t> members;
    memberbits(base, (above + 1 - below) * unit, members);
    const std::uint64_t row = extent[d - 1];
    const std::size_t words = static_cast<std::size_t>((row + 63) / 64);
    std::vector<std::uint64_t> own(words), other(words), one(words), two(words), evens(words);
    for (std::uint64_t i = 0; i < row; i += 2) evens[i >> 6] |= std::uint64_t{1} << (i & 63);
    const auto add = [&](const std::uint64_t* bits) {
      for (std::size_t v = 0; v < words; ++v) {
        two[v] |= one[v] & bits[v];
        one[v] |= bits[v];
      }
    };
    std::uint64_t x[maxspacedim] = {};
    x[0] = lo;
    for (std::uint64_t p = lo * unit; p < (hi + 1) * unit; p += row) {
      extract(members, p - base, row, own.data());
      std::fill(one.begin(), one.end(), 0);
      std::fill(two.begin(), two.end(), 0);
      for (int k = 0; k + 1 < d; ++k) {
        if (x[k] & 1) continue;
        if (x[k] > 0) {
          extract(members, p - stride[k] - base, row, other.data());
          add(other.data());
        }
        if (x[k] + 1 < extent[k]) {
          extract(members, p + stride[k] - base, row, other.data());
          add(other.data());
        }
      }
      // Along the row: an even place's cofaces are the places beside it.
      for (std::size_t v = 0; v < words; ++v) {
        const std::uint64_t left = v > 0 ? own[v - 1] >> 63 : 0;
        other[v] = ((own[v] << 1) | left) & evens[v];
      }
      add(other.data());
      for (std::size_t v = 0; v < words; ++v) {
        const std::uint64_t right = v + 1 < words ? own[v + 1] << 63 : 0;
        other[v] = ((own[v] >> 1) | right) & evens[v];
      }
      add(other.data());
      const std::uint64_t local = p - w.first;
      const auto shift = static_cast<int>(local & 63);
      std::size_t at = static_cast<std::size_t>(local >> 6);
      for (std::size_t v = 0; v < words; ++v, ++at) {
        const std::uint64_t f = own[v] & one[v] & ~two[v];
        if (!f) continue;
        w.current[at] |= f << shift;
        if (shift && at + 1 < w.current.size()) w.current[at + 1] |= f >> (64 - shift);
      }
      for (int k = d - 2; k >= 0; --k) {
        if (++x[k] < extent[k]) break;
        x[k] = 0;
      }
      poll();
    }
    for (std::size_t i = 0; i < w.current.size(); ++i)
      if (w.current[i]) w.currentwords[i >> 6] |= std::uint64_t{1} << (i & 63);
  }

  // The waves of w from its current one on, until a wave pairs nothing; the faces outside w's
  // range are left alone.
  template <int D>
  void waves(front& w) {
    const int last = axes<D>() - 1;
    const std::uint64_t row = extent[last];
    const auto push = [&](std::uint64_t f) {
      if (f - w.first < w.size && state[f] == freecell) w.mark(f);
    };
    for (bool more = true; more;) {
      more = false;
      // The places of a wave come in increasing order: their coordinates follow from those of
      // the one before by an addition within a row, and a division only from row to row.
      std::uint64_t x[maxspacedim] = {}, at = 0;
      for (std::size_t j = 0; j < w.currentwords.size(); ++j) {
        if ((j & 0xF) == 0) poll();  // a stop may come within a wave
        for (std::uint64_t used = w.currentwords[j]; used; used &= used - 1) {
          const std::size_t i = 64 * j + static_cast<std::size_t>(__builtin_ctzll(used));
          for (std::uint64_t bits = w.current[i]; bits; bits &= bits - 1) {
            const std::uint64_t a = w.first + 64 * static_cast<std::uint64_t>(i) +
                                    static_cast<std::uint64_t>(__builtin_ctzll(bits));
            if (state[a] != freecell) continue;
            if (x[last] + (a - at) < row)
              x[last] += a - at;
            else
              coordinates<D>(a, x);
            at = a;
            const int code = lastcoface<D>(a, x);
            if (!code) continue;
            pair<D>(a, x, code, push);
            more = true;
          }
          w.current[i] = 0;
        }
        w.currentwords[j] = 0;
      }
      w.advance();
    }
  }

  // The slabs: the planes lo .. hi of axis 0 of slab s (see the top of the file).
  std::uint64_t slabs() const {
    if (G.places() == 0) return 0;
    if (d == 1) return 1;
    return (extent[0] - 1 + slabplanes - 1) / slabplanes;
  }
  std::uint64_t slabfirst(std::uint64_t s) const { return s == 0 ? 0 : s * slabplanes + 1; }
  std::uint64_t slablast(std::uint64_t s) const {
    return s + 1 == slabs() ? planes() - 1 : (s + 1) * slabplanes - 1;
  }

  void collapse() {
    switch (d) {
      case 2:
        return collapse<2>();
      case 3:
        return collapse<3>();
      default:
        return collapse<0>();
    }
  }
  template <int D>
  void collapse() {
    const std::uint64_t n = G.places(), unit = planeplaces(), m = slabs();
    if (m == 0) return;
    // 1. Each slab to the end of its waves, with waves of its own size.
    parallel(m, 1, [&](std::uint64_t b, std::uint64_t e) {
      front w;
      for (std::uint64_t s = b; s < e; ++s) {
        const std::uint64_t lo = slabfirst(s), hi = slablast(s);
        w.reset(lo * unit, (hi + 1 - lo) * unit);
        firstfree(w, lo, hi);
        waves<D>(w);
      }
    });
    // A pass over the box, reported as the sweeps report theirs: once 2^26 places are passed.
    if (progress && n >> 26) progress(static_cast<std::int64_t>(n), static_cast<std::int64_t>(n));
    // 2. Around each border, from its free faces, the waves within 7 planes of it.
    const std::uint64_t half = slabplanes / 2;
    parallel(m - 1, 1, [&](std::uint64_t b, std::uint64_t e) {
      front w;
      for (std::uint64_t k = b + 1; k < e + 1; ++k) {
        const std::uint64_t border = k * slabplanes;
        const std::uint64_t lo = border - half + 1, hi = std::min(border + half - 1, planes() - 1);
        w.reset(lo * unit, (hi + 1 - lo) * unit);
        for (const std::uint64_t p : freefaces<D>(border)) w.mark(p);
        w.advance();
        waves<D>(w);
      }
    });
    // 3. From the free faces of the planes halfway between the borders, the waves over the box.
    {
      std::vector<std::vector<std::uint64_t>> found(static_cast<std::size_t>(m));
      parallel(m, 1, [&](std::uint64_t b, std::uint64_t e) {
        for (std::uint64_t s = b; s < e; ++s) {
          const std::uint64_t middle = s * slabplanes + half;
          if (m > 1 && middle < planes()) found[static_cast<std::size_t>(s)] = freefaces<D>(middle);
        }
      });
      front w;
      w.reset(0, n);
      for (std::vector<std::uint64_t>& faces : found) {
        for (const std::uint64_t p : faces) w.mark(p);
        std::vector<std::uint64_t>().swap(faces);
      }
      w.advance();
      waves<D>(w);
    }
    // 4. The critical cells, dimension by dimension from the top.
    std::uint64_t x[maxspacedim];
    for (int q = axes<D>(); q >= 0; --q)
      scanfree(0, n, [&](std::uint64_t p) {
        // Every stride is odd (a product of extents 2 n + 1), so a place is as odd as its
        // dimension: half the places need no coordinates.
        if ((p & 1) != static_cast<std::uint64_t>(q & 1)) return;
        coordinates<D>(p, x);
        if (celldim<D>(x) != q) return;
        state[p] = memberbit | criticalcode;
        ++perdimension[static_cast<std::size_t>(q)];
        G.faces(p, x, [&](std::uint64_t f) { queuefree(f); });
        drain<D>();
        poll();
      });
  }

  // The free faces of the plane x_0 = plane, in place order.
  template <int D>
  std::vector<std::uint64_t> freefaces(std::uint64_t plane) const {
    std::vector<std::uint64_t> found;
    std::uint64_t x[maxspacedim];
    const std::uint64_t from = plane * planeplaces();
    scanfree(from, from + planeplaces(), [&](std::uint64_t p) {
      coordinates<D>(p, x);
      if (lastcoface<D>(p, x)) found.push_back(p);
    });
    return found;
  }

  // Calls visit(p) for every place p of [from, to) still free when the scan reaches it, in
  // increasing order; eight bytes are tested at once, since after the collapses few cells are
  // left. The progress is that of a pass over the whole box.
  template <class function>
  void scanfree(std::uint64_t from, std::uint64_t to, function visit) const {
    const std::uint64_t n = G.places();
    const bool whole = from == 0 && to == n;
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    for (std::uint64_t p = from; p < to;) {
      if (p + 8 <= to) {
        std::uint64_t v;
        std::memcpy(&v, &state[p], 8);
        const std::uint64_t t = v ^ (ones * freecell);  // a free byte becomes 0
        if (!((t - ones) & ~t & highs)) {
          p += 8;
          continue;
        }
      }
      if (state[p] == freecell) visit(p);
      ++p;
      if (whole && progress && (p & ((std::uint64_t{1} << 26) - 1)) == 0)
        progress(static_cast<std::int64_t>(p), static_cast<std::int64_t>(n));
    }
  }

  const gridcomplex& G;
  progressfunction progress;
  threadpool* pool = nullptr;
  int d = 0;
  std::uint64_t stride[maxspacedim] = {}, extent[maxspacedim] = {};
  std::uint64_t reciprocal[maxspacedim] = {};  // floor((2^64 - 1) / extent)
  std::unique_ptr<std::uint8_t[]> room;        // the bytes and their margins
  std::uint8_t* state = nullptr;               // one byte a place, see above
  std::vector<std::uint64_t> queue;
  std::vector<std::int64_t> perdimension;
};

}  // namespace quarn::homology
