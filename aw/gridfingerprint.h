#pragma once
// The fingerprint of the decomposition of a cycle on a voxel image under Serre's diagonal, read
// off the grid without numbering its cells or projecting its edges one flow at a time.
//
// It is the form r P s over GF(2^64) of productfingerprint (aw/awdecomposition.h), with values of
// the generators of its own: P = 0 gives 0, any other P gives 0 but for a chance of 2 in 2^64. A
// square's pairs of edges are its faces 3 x 0 and 2 x 1 in face order, and an edge a adds
// rho(a) sigma(b) for each pair (a, b), rho and sigma the sums of the values over pi(a) and over
// pi(b). Those sums are linear functions of the edge, so they follow the gradient paths as pi
// does: the value of a critical edge from its own projection, 0 for an upper edge, and for a lower
// edge the sum over the other faces of its partner. Each edge's value is kept once reached, so a
// path shared by many edges and many cycles is walked once: on a solid with many small cavities,
// whose cycles are long and decompose into nothing, this is what spares a flow per edge.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "aw/awdecomposition.h"
#include "grid/gridflow.h"
#include "grid/gridhomology.h"
#include "support/stopcheck.h"

namespace quarn::homology {

class gridfingerprint {
 public:
  // For the reduction `R`, which must outlive it; one object a thread.
  explicit gridfingerprint(const gridreduction& R) : R(R), paths(R.matching), s(paths) {}
  gridfingerprint(const gridfingerprint&) = delete;
  gridfingerprint& operator=(const gridfingerprint&) = delete;

  // The fingerprint of the squares `cycle` (places of a 2-chain of a 3-dimensional or planar
  // grid, each once), under Serre's diagonal.
  std::uint64_t of(const std::vector<std::uint64_t>& cycle) {
    const gridcomplex& G = R.grid;
    std::uint64_t sum = 0;
    std::uint64_t x[maxspacedim];
    for (const std::uint64_t c : cycle) {
      poll();
      G.coordinates(c, x);
      if (G.dim(x) != 2) continue;  // a cycle of dimension 2 has none other
      std::uint64_t f[4];
      int n = 0;
      G.faces(c, x, [&](std::uint64_t face) { f[n++] = face; });
      const sums a = value(f[3]), b = value(f[0]), e = value(f[2]), g = value(f[1]);
      sum ^= productfingerprint::multiply(a.first, b.second) ^
             productfingerprint::multiply(e.first, g.second);
    }
    return sum;
  }

 private:
  using sums = std::pair<std::uint64_t, std::uint64_t>;  // rho, sigma of an edge

  // rho and sigma of the edge p, from the values kept, walking the paths not yet walked.
  sums value(std::uint64_t p) {
    const gridmatching& M = R.matching;
    if (!M.member(p)) return {0, 0};
    if (M.critical(p)) return ofcritical(p);
    if (!M.lower(p)) return {0, 0};
    const auto found = known.find(p);
    if (found != known.end()) return found->second;
    // Depth first without recursion (paths run long): a lower edge is summed once every lower
    // face it leads to is known; the matching is acyclic, so none leads back to it.
    const gridcomplex& G = R.grid;
    stack.assign(1, {p, false});
    std::uint64_t x[maxspacedim];
    while (!stack.empty()) {
      const auto [q, expanded] = stack.back();
      stack.pop_back();
      if (known.count(q)) continue;
      const std::uint64_t b = M.partner(q);
      G.coordinates(b, x);
      if (!expanded) {
        stack.push_back({q, true});
        G.faces(b, x, [&](std::uint64_t f) {
          if (f != q && M.member(f) && !M.critical(f) && M.lower(f) && !known.count(f))
            stack.push_back({f, false});
        });
        continue;
      }
      sums total{0, 0};
      G.faces(b, x, [&](std::uint64_t f) {
        if (f == q || !M.member(f)) return;
        sums v{0, 0};
        if (M.critical(f))
          v = ofcritical(f);
        else if (M.lower(f))
          v = known.at(f);
        total.first ^= v.first;
        total.second ^= v.second;
      });
      known.emplace(q, total);
      if ((known.size() & 4095) == 0) poll();
    }
    return known.at(p);
  }

  // rho and sigma of a critical edge: of its projection.
  sums ofcritical(std::uint64_t p) {
    R.pi(p, image, s);
    sums total{0, 0};
    for (const std::uint64_t u : image) {
      total.first ^= mix(u << 1);
      total.second ^= mix(u << 1 | 1);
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

  const gridreduction& R;
  gridflow paths;
  gridreduction::scratch s;
  std::vector<std::uint64_t> image;
  std::vector<std::pair<std::uint64_t, bool>> stack;
  std::unordered_map<std::uint64_t, sums> known;  // the lower edges reached
};

}  // namespace quarn::homology
