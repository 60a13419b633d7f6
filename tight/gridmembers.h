#pragma once
// The tight representatives of an image's result (the grid path). The tight basis reads a
// numbered complex; here the members of the grid are numbered without cell objects: a bit per
// place and dimension marks them, a count per word of bits ranks them, and faces are found by
// place arithmetic, so the view costs about a byte a place and 8 bytes a member (its place). pi
// and incl are read from the grid's field through it, pi split over the grid's matching. The
// generators are the grid's, so the classes of the tight cycles name the generators that the grid
// run printed.

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "cells/limits.h"
#include "containers/compactchain.h"
#include "grid/gridcomplex.h"
#include "grid/gridflow.h"
#include "grid/gridhomology.h"
#include "grid/gridmatching.h"
#include "homology/gridrun.h"
#include "support/stopcheck.h"
#include "tight/cavities.h"
#include "tight/shortloops.h"
#include "tight/tightbasis.h"
#include "tight/tightresult.h"

namespace quarn::homology {

// The faces of one member as numbers, held by value (a model of the range of facerange).
struct gridfaces {
  std::uint32_t face[2 * maxspacedim];
  int count = 0;
  const std::uint32_t* begin() const { return face; }
  const std::uint32_t* end() const { return face + count; }
  int size() const { return count; }
  std::uint32_t operator[](int k) const { return face[k]; }
};

// The members of a result's grid as a numbered complex for the tight basis: numbered by
// dimension, then by decreasing place (the order in which the tight basis met them when they
// were cubical cells, so that it chooses the same cycles), each face before its cells. Cells
// print in the input's coordinates. `r` must outlive it.
class gridmembers {
 public:
  using celltype = gridinputcell;

  // Throws "The voxel image is too large for the tight representatives." when the members cannot
  // be numbered in 31 bits.
  explicit gridmembers(const gridresult& r) : result(&r), G(&r.grid()), M(&r.reduced->matching) {
    const int d = G->dimension();
    const std::uint64_t n = G->places();
    const std::size_t words = static_cast<std::size_t>((n + 63) / 64);
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(d + 1), 0);
    try {
      bits.assign(static_cast<std::size_t>(d + 1), std::vector<std::uint64_t>(words, 0));
      low.assign(static_cast<std::size_t>(d), std::numeric_limits<std::uint64_t>::max());
      high.assign(static_cast<std::size_t>(d), 0);
      // The lattice in place order, its coordinates and their count of odd ones carried along.
      std::uint64_t x[maxspacedim] = {};
      int q = 0;
      for (std::uint64_t p = 0; p < n; ++p) {
        if ((p & 0xFFFF) == 0) poll();
        if (M->member(p)) {
          bits[static_cast<std::size_t>(q)][p >> 6] |= std::uint64_t{1} << (p & 63);
          ++counts[static_cast<std::size_t>(q)];
          for (int k = 0; k < d; ++k) {
            if (x[k] < low[static_cast<std::size_t>(k)]) low[static_cast<std::size_t>(k)] = x[k];
            if (x[k] > high[static_cast<std::size_t>(k)]) high[static_cast<std::size_t>(k)] = x[k];
          }
        }
        for (int k = d - 1; k >= 0; --k) {
          q -= static_cast<int>(x[k] & 1);
          if (++x[k] < G->extent(k)) {
            q += static_cast<int>(x[k] & 1);
            break;
          }
          x[k] = 0;
        }
      }
      first.assign(1, 0);
      for (const std::uint64_t c : counts) first.push_back(first.back() + c);
      if (first.back() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw "The voxel image is too large for the tight representatives.";
      below.assign(static_cast<std::size_t>(d + 1), std::vector<std::uint32_t>(words, 0));
      places.resize(static_cast<std::size_t>(first.back()));
      for (std::size_t e = 0; e < bits.size(); ++e) {
        std::uint32_t rank = 0;
        for (std::size_t w = 0; w < words; ++w) {
          below[e][w] = rank;
          for (std::uint64_t b = bits[e][w]; b; b &= b - 1)
            places[numberof(e, rank++)] = w * 64 + static_cast<std::uint64_t>(__builtin_ctzll(b));
        }
      }
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the tight representatives.";
    }
  }
  gridmembers(const gridmembers&) = delete;
  gridmembers& operator=(const gridmembers&) = delete;

  // The number of members.
  int size() const { return static_cast<int>(places.size()); }
  // The dimension of member i.
  int dim(int i) const {
    int q = 0;
    while (static_cast<std::uint64_t>(i) >= first[static_cast<std::size_t>(q) + 1]) ++q;
    return q;
  }
  // The numbers of the faces of member i, in face order.
  gridfaces boundary(int i) const {
    gridfaces f;
    const std::uint64_t p = places[static_cast<std::size_t>(i)];
    std::uint64_t x[maxspacedim];
    G->coordinates(p, x);
    const auto q = static_cast<std::size_t>(G->dim(x));
    G->faces(p, x, [&](std::uint64_t y) { f.face[f.count++] = numberin(q - 1, y); });
    return f;
  }
  // The numbers of the members of which member i is a face, increasing, as a table of cofaces
  // over the members would list them.
  gridfaces cofaces(int i) const {
    gridfaces f;
    const std::uint64_t p = places[static_cast<std::size_t>(i)];
    std::uint64_t x[maxspacedim];
    G->coordinates(p, x);
    const auto q = static_cast<std::size_t>(G->dim(x)) + 1;
    G->cofaceplaces(p, x, [&](std::uint64_t y) {
      if (!M->member(y)) return;
      // Insertion: at most two per axis.
      const std::uint32_t n = numberin(q, y);
      int k = f.count++;
      for (; k > 0 && f.face[k - 1] > n; --k) f.face[k] = f.face[k - 1];
      f.face[k] = n;
    });
    return f;
  }
  // Member i, for printing.
  gridinputcell cell(int i) const { return {result, places[static_cast<std::size_t>(i)]}; }
  // The number of axes.
  int spacedim() const { return G->dimension(); }

  // The place of member n, and the member number of place p (which must be a member).
  std::uint64_t place(std::uint32_t n) const { return places[n]; }
  std::uint32_t number(std::uint64_t p) const {
    return numberin(static_cast<std::size_t>(G->dim(p)), p);
  }
  // The member number of the place p of dimension q.
  std::uint32_t numberin(std::size_t q, std::uint64_t p) const {
    const std::size_t w = static_cast<std::size_t>(p >> 6);
    const std::uint64_t before = bits[q][w] & ((std::uint64_t{1} << (p & 63)) - 1);
    return numberof(q, below[q][w] + static_cast<std::uint32_t>(__builtin_popcountll(before)));
  }

  // Calls use(i, x) for every member i with lattice coordinates x, in place order; the
  // coordinates are carried from place to place, not divided out of each.
  template <class function>
  void eachmember(function use) const {
    const int d = G->dimension();
    const std::uint64_t n = G->places();
    std::vector<std::uint32_t> rank(static_cast<std::size_t>(d + 1), 0);
    std::uint64_t x[maxspacedim] = {};
    int q = 0;  // the number of odd coordinates: the dimension of the place
    for (std::uint64_t p = 0; p < n; ++p) {
      if ((p & 0xFFFF) == 0) poll();
      if (bits[static_cast<std::size_t>(q)][p >> 6] >> (p & 63) & 1)
        use(numberof(static_cast<std::size_t>(q), rank[static_cast<std::size_t>(q)]++),
            static_cast<const std::uint64_t*>(x));
      for (int k = d - 1; k >= 0; --k) {
        q -= static_cast<int>(x[k] & 1);
        if (++x[k] < G->extent(k)) {
          q += static_cast<int>(x[k] & 1);
          break;
        }
        x[k] = 0;
      }
    }
  }

  const gridresult& owner() const { return *result; }
  const gridcomplex& grid() const { return *G; }
  const gridmatching& matching() const { return *M; }
  // The least and greatest lattice coordinate of a member on axis k.
  std::uint64_t lowest(int k) const { return low[static_cast<std::size_t>(k)]; }
  std::uint64_t highest(int k) const { return high[static_cast<std::size_t>(k)]; }

 private:
  // The number of the member of dimension q with `rank` members of q at lower places.
  std::uint32_t numberof(std::size_t q, std::uint32_t rank) const {
    return static_cast<std::uint32_t>(first[q + 1] - 1 - rank);
  }

  const gridresult* result;
  const gridcomplex* G;
  const gridmatching* M;
  std::vector<std::vector<std::uint64_t>> bits;   // per dimension, a bit per place: a member
  std::vector<std::vector<std::uint32_t>> below;  // per dimension and word, the members before
  std::vector<std::uint64_t> first;               // the first number of each dimension, then size
  std::vector<std::uint64_t> places;              // by number
  std::vector<std::uint64_t> low, high;           // the members' lattice box
};

// The cavity cycles of the members (cavities.h), their box read off the view's bits.
inline bool cavitycycles(const gridmembers& K, std::vector<std::vector<std::uint32_t>>& out) {
  out.clear();
  const int n = K.spacedim();
  if (K.size() == 0 || n < 2) return false;
  // Lattice coordinate x is the doubled coordinate a + b of the cell's intervals (up to the
  // origin, which moves the whole box).
  std::vector<long long> lo(static_cast<std::size_t>(n)), hi(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    lo[static_cast<std::size_t>(k)] = static_cast<long long>(K.lowest(k) >> 1);
    hi[static_cast<std::size_t>(k)] = static_cast<long long>((K.highest(k) + 1) >> 1);
  }
  cavitybox box;
  if (!box.shape(lo, hi, K.size())) return false;
  K.eachmember([&](std::uint32_t i, const std::uint64_t* x) {
    long long at = 0;
    for (int k = 0; k < n; ++k) at += box.offset(k, static_cast<long long>(x[k]));
    box.number[static_cast<std::size_t>(at)] = i;
  });
  return boxcavities(K, box, out);
}

// pi through the grid's matching without its projection, as matchingsplit does for a numbered
// complex: the lower cell a of a pair (a, b) into the other faces of b, the upper cell into
// nothing; critical cells are asked directly.
inline cellsplit gridmatchingsplit(const gridmembers& K) {
  return [&K](std::uint32_t x, std::vector<std::uint32_t>& cells) {
    const gridmatching& M = K.matching();
    const std::uint64_t a = K.place(x);
    if (M.upper(a)) return true;
    if (!M.lower(a)) return false;
    const std::uint64_t b = M.partner(a);
    const auto q = static_cast<std::size_t>(K.dim(static_cast<int>(x)));
    std::uint64_t y[maxspacedim];
    K.grid().coordinates(b, y);
    K.grid().faces(b, y, [&](std::uint64_t f) {
      if (f != a) cells.push_back(K.numberin(q, f));
    });
    return true;
  };
}

// pi of the members through the grid's field, for one thread: the field's maps read the reduction
// only, so each thread brings its own gradient paths and chains.
inline cellpi gridthreadpi(const gridreduction& R, const gridmembers& M) {
  struct state {
    explicit state(const gridmatching& matching) : paths(matching), s(paths) {}
    gridflow paths;
    gridreduction::scratch s;  // points at `paths`, so the state stays where it is made
    std::vector<std::uint64_t> places;
  };
  auto own = std::make_shared<state>(R.matching);
  return [&R, &M, own](std::uint32_t x, std::vector<std::uint32_t>& out) {
    R.pi(M.place(x), own->places, own->s);
    out.clear();
    for (const std::uint64_t p : own->places) out.push_back(M.number(p));
  };
}

// The tight basis of the result `r` (reduced, its generators computed) over its members `M`,
// with pi and incl of the grid's field; the trees on the threads of `pool`, if given.
inline tightresult gridtightbasis(gridresult& r, const gridmembers& M, threadpool* pool = nullptr) {
  gridreduction& R = *r.reduced;
  numberchain H;
  for (const std::uint64_t g : r.generators) H.toggle(M.number(g));
  std::vector<std::uint64_t> places;
  const auto through = [&M, &places](std::vector<std::uint32_t>& out) {
    out.clear();
    for (const std::uint64_t p : places) out.push_back(M.number(p));
  };
  tightoptions options;
  options.split = gridmatchingsplit(M);
  options.pool = pool;
  options.threadpi = [&R, &M] { return gridthreadpi(R, M); };
  return tightbasis(
      M, H,
      [&](std::uint32_t x, std::vector<std::uint32_t>& out) {
        R.pi(M.place(x), places);
        through(out);
      },
      [&](std::uint32_t g, std::vector<std::uint32_t>& out) {
        R.incl(M.place(g), places);
        through(out);
      },
      options);
}

}  // namespace quarn::homology
