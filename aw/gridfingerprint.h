#pragma once
// The fingerprint of the decomposition of a generator's cycle on a voxel image under Serre's
// diagonal, read off the grid without forming the cycle, numbering its cells or projecting its
// edges one flow at a time.
//
// It is the form r P s over GF(2^64) of productfingerprint (aw/awdecomposition.h), with values of
// the generators of its own: P = 0 gives 0, any other P gives 0 but for a chance of 2 in 2^64. A
// square's pairs of edges are its faces 3 x 0 and 2 x 1 in face order, and a pair (a, b) adds
// rho(a) sigma(b), rho and sigma the sums of the values over pi(a) and over pi(b). Both are
// linear in the edge, and so is the sum over h of an edge, so all three follow the gradient paths
// as pi and h do: kept per lower edge once reached, a path shared by many edges and many cycles
// is walked once. On a solid with many small cavities, whose cycles are long and decompose into
// nothing, this is what spares a flow per cycle and per edge.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "aw/awdecomposition.h"
#include "grid/gridflow.h"
#include "grid/gridhomology.h"
#include "reduce/flatchainmap.h"
#include "support/stopcheck.h"

namespace quarn::homology {

class gridfingerprint {
 public:
  // For the reduction `R`, which must outlive it, and the entry of every Morse cell in its incl
  // map (inclentries(R), shared by the threads); one object a thread.
  gridfingerprint(const gridreduction& R, const std::vector<std::int64_t>& inclentry)
      : R(R), inclentry(inclentry), paths(R.matching), s(paths) {}
  gridfingerprint(const gridfingerprint&) = delete;
  gridfingerprint& operator=(const gridfingerprint&) = delete;

  // The entries of the Morse cells in R's composed incl map, -1 for a cell without one.
  static std::vector<std::int64_t> inclentries(const gridreduction& R) {
    std::vector<std::int64_t> entry(static_cast<std::size_t>(R.morse.size()), -1);
    const flatchainmap& incl = R.morsefield.incl;
    for (int k = 0; k < incl.size(); ++k) entry[incl.entry(k)] = k;
    return entry;
  }

  // The fingerprint of the cycle of the 2-dimensional generator g under Serre's diagonal. The
  // cycle is C + h(bd C) for C the Morse cycle of g, so its sum is that of C plus, over the faces
  // of C, the sums of the homotopy: kept per lower edge with the edge's own sums, no cycle formed.
  std::uint64_t ofgenerator(std::uint64_t g) {
    const std::int64_t m = R.morse.number(g);
    const std::int64_t k = m < 0 ? -1 : inclentry[static_cast<std::size_t>(m)];
    if (k < 0) return 0;
    const gridcomplex& G = R.grid;
    std::uint64_t sum = 0;
    std::uint64_t x[maxspacedim];
    for (const std::uint32_t c : R.morsefield.incl.image(static_cast<int>(k))) {
      const std::uint64_t p = R.morse.place(static_cast<int>(c));
      G.coordinates(p, x);
      std::uint64_t f[4];
      int n = 0;
      G.faces(p, x, [&](std::uint64_t face) { f[n++] = face; });
      sum ^= square(value(f[0]), value(f[1]), value(f[2]), value(f[3]));
      for (int i = 0; i < 4; ++i) sum ^= value(f[i]).homotopy;
    }
    return sum;
  }

 private:
  struct sums {
    std::uint64_t rho = 0, sigma = 0;  // of the edge's projection
    std::uint64_t homotopy = 0;        // of the fingerprint over h of the edge
  };

  // The fingerprint of a square from the sums of its faces a .. d, in face order.
  static std::uint64_t square(const sums& a, const sums& b, const sums& c, const sums& d) {
    return productfingerprint::multiply(d.rho, a.sigma) ^
           productfingerprint::multiply(c.rho, b.sigma);
  }

  // The sums of the edge p, from those kept, walking the paths not yet walked.
  sums value(std::uint64_t p) {
    const gridmatching& M = R.matching;
    if (!M.member(p)) return {};
    if (M.critical(p)) return ofcritical(p);
    if (!M.lower(p)) return {};
    if (const sums* found = known.find(p)) return *found;
    // Depth first without recursion (paths run long): a lower edge is summed once every lower
    // face it leads to is known; the matching is acyclic, so none leads back to it.
    const gridcomplex& G = R.grid;
    stack.assign(1, {p, false});
    std::uint64_t x[maxspacedim];
    while (!stack.empty()) {
      const std::pair<std::uint64_t, bool> top = stack.back();
      const std::uint64_t q = top.first;
      stack.pop_back();
      if (known.find(q)) continue;
      const std::uint64_t b = M.partner(q);
      G.coordinates(b, x);
      std::uint64_t f[4];
      int n = 0;
      G.faces(b, x, [&](std::uint64_t face) { f[n++] = face; });
      if (!top.second) {
        stack.push_back({q, true});
        for (int i = 0; i < 4; ++i)
          if (f[i] != q && M.member(f[i]) && !M.critical(f[i]) && M.lower(f[i]) &&
              !known.find(f[i]))
            stack.push_back({f[i], false});
        continue;
      }
      // f(q) = f(bd b + q), h(q) = b + h(bd b + q).
      sums v[4];
      sums own;
      for (int i = 0; i < 4; ++i) {
        if (f[i] == q) continue;
        v[i] = shallow(f[i]);
        own.rho ^= v[i].rho;
        own.sigma ^= v[i].sigma;
        own.homotopy ^= v[i].homotopy;
      }
      for (int i = 0; i < 4; ++i)
        if (f[i] == q) v[i] = own;
      own.homotopy ^= square(v[0], v[1], v[2], v[3]);
      known.insert(q, own);
      if ((known.size() & 4095) == 0) poll();
    }
    return *known.find(p);
  }

  // The sums of an edge whose paths, if any, are known already.
  sums shallow(std::uint64_t p) {
    const gridmatching& M = R.matching;
    if (!M.member(p)) return {};
    if (M.critical(p)) return ofcritical(p);
    if (!M.lower(p)) return {};
    return *known.find(p);
  }

  // The sums of a critical edge: of its projection (h is 0 on it).
  sums ofcritical(std::uint64_t p) {
    R.pi(p, image, s);
    sums total;
    for (const std::uint64_t u : image) {
      total.rho ^= mix(u << 1);
      total.sigma ^= mix(u << 1 | 1);
    }
    return total;
  }

  // A fixed pseudo-random value (every bit of the result depends on every bit of z).
  static std::uint64_t mix(std::uint64_t z) {
    z = z * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // The sums of the lower edges reached, by place: open addressing, linear probing, at most half
  // full, 32 bytes a slot.
  class table {
   public:
    const sums* find(std::uint64_t p) const {
      if (keys.empty()) return nullptr;
      const std::size_t mask = keys.size() - 1;
      for (std::size_t i = placehash(p) & mask;; i = (i + 1) & mask) {
        if (keys[i] == empty) return nullptr;
        if (keys[i] == p) return &values[i];
      }
    }
    void insert(std::uint64_t p, const sums& v) {
      if (2 * (count + 1) > keys.size()) grow();
      const std::size_t mask = keys.size() - 1;
      std::size_t i = placehash(p) & mask;
      while (keys[i] != empty) i = (i + 1) & mask;
      keys[i] = p;
      values[i] = v;
      ++count;
    }
    std::size_t size() const { return count; }

   private:
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    void grow() {
      std::vector<std::uint64_t> oldkeys(std::max<std::size_t>(1024, 2 * keys.size()), empty);
      std::vector<sums> oldvalues(oldkeys.size());
      oldkeys.swap(keys);
      oldvalues.swap(values);
      const std::size_t mask = keys.size() - 1;
      for (std::size_t j = 0; j < oldkeys.size(); ++j) {
        if (oldkeys[j] == empty) continue;
        std::size_t i = placehash(oldkeys[j]) & mask;
        while (keys[i] != empty) i = (i + 1) & mask;
        keys[i] = oldkeys[j];
        values[i] = oldvalues[j];
      }
    }
    std::vector<std::uint64_t> keys;
    std::vector<sums> values;
    std::size_t count = 0;
  };

  const gridreduction& R;
  const std::vector<std::int64_t>& inclentry;
  gridflow paths;
  gridreduction::scratch s;
  std::vector<std::uint64_t> image;
  std::vector<std::pair<std::uint64_t, bool>> stack;
  table known;  // the lower edges reached
};

}  // namespace quarn::homology
