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
// The order, deterministic and documented because the critical cells depend on it:
// 1. Collapses, in waves: a first sweep of the places in increasing order (rows of the last axis,
//    axis 0 slowest) marks every free face (a remaining cell with exactly one remaining coface);
//    wave k then takes the cells marked in wave k - 1 in increasing place order, pairs each that
//    is still free with its coface, and marks the remaining faces of both for wave k + 1, until a
//    wave pairs nothing. This is the order of one queue of all free faces, first in, first out,
//    with one bit a place instead of the queue; the collapses then move inwards from every free
//    face at once, and the projections onto the critical cells stay short (collapsing from one
//    free face at a time, to the end of its cascade, made them spread over the whole set: chains
//    of 4.7 million elements at 128^3 where the waves give 0.9 million, growing as the square).
// 2. Critical cells, for dimension D from the top down to 0: the places are swept again, and
//    every remaining cell of dimension D becomes critical; its faces go on a queue, and the
//    collapses it sets off are done (first in, first out) before the sweep goes on. By then every
//    cell above D is gone, so the cell has no remaining coface, as the collapses' critical cells
//    are chosen; after the sweep of D no cell of dimension D is left.
// A pair (a, b) is formed only while b has no remaining coface (in a cubical complex the other
// cell between a and a coface of b would have been removed with that coface), so the steps in
// reverse are a filter order, every face before its cells, and the matching is acyclic.
//
// The sweeps read the bytes in order, eight at a time where no cell is left, and the collapses
// touch places a few strides away: the memory is read nearly sequentially.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "cells/limits.h"
#include "grid/gridcomplex.h"
#include "support/stopcheck.h"

namespace quarn::homology {

class gridmatching {
 public:
  // Called with (places passed, all places) every 2^26 places of each pass over the grid.
  using progressfunction = std::function<void(std::int64_t, std::int64_t)>;

  // Matches the cells of G. Throws "Not enough memory for the reduction." when an allocation
  // fails.
  explicit gridmatching(const gridcomplex& G, const progressfunction& progress = {})
      : G(G), progress(progress) {
    try {
      state.assign(static_cast<std::size_t>(G.places()), 0);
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

  // The number of critical cells per dimension (index = dimension, 0 .. d).
  const std::vector<std::int64_t>& criticalperdimension() const { return perdimension; }
  // Bytes held: one a place.
  std::size_t bytes() const { return state.capacity(); }

 private:
  static constexpr std::uint8_t memberbit = 0x80, codemask = 0x7f, criticalcode = 0x7f,
                                lowerflag = 0x40;
  static constexpr std::uint8_t freecell = memberbit;  // in the complex, not removed

  // Marks the closure of every present voxel: the 3^d places around its own.
  void paint() {
    const int d = G.dimension();
    const bitimage& image = G.image();
    std::vector<std::int64_t> around;  // place offsets of the closure of a voxel
    around.push_back(0);
    for (int k = 0; k < d; ++k) {
      const auto s = static_cast<std::int64_t>(G.stride(k));
      std::vector<std::int64_t> next;
      for (const std::int64_t o : around)
        for (const std::int64_t step : {-s, std::int64_t{0}, s}) next.push_back(o + step);
      around.swap(next);
    }
    std::int64_t v[maxspacedim] = {};
    std::uint64_t centre = 0;  // the place of voxel v
    for (int k = 0; k < d; ++k) centre += G.stride(k);
    const std::int64_t n = image.voxels();
    for (std::int64_t voxel = 0; voxel < n; ++voxel) {
      if (image.at(voxel))
        for (const std::int64_t o : around)
          state[static_cast<std::size_t>(static_cast<std::int64_t>(centre) + o)] = memberbit;
      for (int k = d - 1; k >= 0; --k) {
        centre += 2 * G.stride(k);
        if (++v[k] < image.shape[static_cast<std::size_t>(k)]) break;
        centre -= 2 * G.stride(k) * static_cast<std::uint64_t>(v[k]);
        v[k] = 0;
      }
    }
  }

  // The only remaining coface of the cell at p, x, as the code 1 + 2k + s of its axis k and side
  // s, or 0 if it has none or more than one. Branch-free over the axes: on random images the
  // tests of the neighbours' bytes would be mispredicted about half the time.
  int lastcoface(std::uint64_t p, const std::uint64_t* x) const {
    int count = 0, found = 0;
    const int d = G.dimension();
    for (int k = 0; k < d; ++k) {
      const std::uint64_t s = G.stride(k);
      const bool even = !(x[k] & 1);
      const bool left = even & (x[k] > 0), right = even & (x[k] + 1 < G.extent(k));
      const bool l = left && state[left ? p - s : p] == freecell;
      const bool r = right && state[right ? p + s : p] == freecell;
      count += l + r;
      found = l ? 1 + 2 * k : found;
      found = r ? 2 + 2 * k : found;
    }
    return count == 1 ? found : 0;
  }

  // Pairs a with its coface on the axis and side of `code` (from lastcoface) and queues the
  // remaining faces of both (or marks them for the next wave).
  void pair(std::uint64_t a, const std::uint64_t* x, int code) {
    const int k = (code - 1) >> 1, up = (code - 1) & 1;
    const std::uint64_t b = up ? a + G.stride(k) : a - G.stride(k);
    state[a] = static_cast<std::uint8_t>(memberbit | lowerflag | code);
    state[b] = static_cast<std::uint8_t>(memberbit | (1 + 2 * k + (1 - up)));
    pushfaces(a, x);
    std::uint64_t y[maxspacedim];
    for (int j = 0; j < G.dimension(); ++j) y[j] = x[j];
    y[k] = up ? x[k] + 1 : x[k] - 1;
    pushfaces(b, y);
  }
  void pushfaces(std::uint64_t p, const std::uint64_t* x) {
    G.faces(p, x, [&](std::uint64_t f) {
      if (state[f] != freecell) return;
      if (waiting)
        (*waiting)[f >> 6] |= std::uint64_t{1} << (f & 63);
      else
        queue.push_back(f);
    });
  }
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
      G.coordinates(a, x);
      const int code = lastcoface(a, x);
      if (code) pair(a, x, code);
    }
    queue.clear();
  }

  // Calls visit(p, x) for every place in increasing order, with its coordinates.
  template <class function>
  void sweep(function visit) {
    const int d = G.dimension();
    const std::uint64_t n = G.places();
    if (n == 0) return;
    std::uint64_t x[maxspacedim] = {};
    const std::uint64_t row = G.extent(d - 1);
    for (std::uint64_t p = 0; p < n; p += row) {
      for (std::uint64_t i = 0; i < row; ++i) {
        x[d - 1] = i;
        visit(p + i, x);
      }
      for (int k = d - 2; k >= 0; --k) {
        if (++x[k] < G.extent(k)) break;
        x[k] = 0;
      }
      poll();
      if (progress && ((p + row) >> 26) != (p >> 26))
        progress(static_cast<std::int64_t>(p + row), static_cast<std::int64_t>(n));
    }
  }

  void collapse() {
    // The collapses go in waves, as a queue of all free faces would take them: wave k pairs the
    // cells that became free in wave k - 1, in place order; a wave is a bit a place.
    const std::size_t words = static_cast<std::size_t>(G.places() / 64 + 1);
    std::vector<std::uint64_t> current(words, 0), next(words, 0);
    sweep([&](std::uint64_t p, const std::uint64_t* x) {
      if (state[p] == freecell && lastcoface(p, x)) current[p >> 6] |= std::uint64_t{1} << (p & 63);
    });
    waiting = &next;
    const int last = G.dimension() - 1;
    const std::uint64_t row = last >= 0 ? G.extent(last) : 1;
    for (bool more = true; more;) {
      more = false;
      // The places of a wave come in increasing order: their coordinates follow from those of
      // the one before by an addition within a row, and a division only from row to row.
      std::uint64_t x[maxspacedim] = {}, at = 0;
      for (std::size_t i = 0; i < words; ++i) {
        if ((i & 0x3FF) == 0) poll();  // a stop may come within a wave
        for (std::uint64_t w = current[i]; w; w &= w - 1) {
          const std::uint64_t a =
              64 * static_cast<std::uint64_t>(i) + static_cast<std::uint64_t>(__builtin_ctzll(w));
          if (state[a] != freecell) continue;
          if (x[last] + (a - at) < row)
            x[last] += a - at;
          else
            G.coordinates(a, x);
          at = a;
          const int code = lastcoface(a, x);
          if (!code) continue;
          pair(a, x, code);
          more = true;
        }
      }
      std::fill(current.begin(), current.end(), 0);
      current.swap(next);
    }
    waiting = nullptr;
    std::vector<std::uint64_t>().swap(current);
    std::vector<std::uint64_t>().swap(next);
    std::uint64_t x[maxspacedim];
    for (int D = G.dimension(); D >= 0; --D)
      scanfree([&](std::uint64_t p) {
        // Every stride is odd (a product of extents 2 n + 1), so a place is as odd as its
        // dimension: half the places need no coordinates.
        if ((p & 1) != static_cast<std::uint64_t>(D & 1)) return;
        G.coordinates(p, x);
        if (G.dim(x) != D) return;
        state[p] = memberbit | criticalcode;
        ++perdimension[static_cast<std::size_t>(D)];
        pushfaces(p, x);
        drain();
        poll();
      });
  }

  // Calls visit(p) for every place p still free when the scan reaches it, in increasing order;
  // eight bytes are tested at once, since after the collapses few cells are left.
  template <class function>
  void scanfree(function visit) {
    const std::uint64_t n = G.places();
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    for (std::uint64_t p = 0; p < n;) {
      if (p + 8 <= n) {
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
      if (progress && (p & ((std::uint64_t{1} << 26) - 1)) == 0)
        progress(static_cast<std::int64_t>(p), static_cast<std::int64_t>(n));
    }
  }

  const gridcomplex& G;
  progressfunction progress;
  std::vector<std::uint8_t> state;  // one byte a place, see above
  std::vector<std::uint64_t> queue;
  std::vector<std::uint64_t>* waiting = nullptr;  // the next wave's bits, during the waves
  std::vector<std::int64_t> perdimension;
};

}  // namespace quarn::homology
