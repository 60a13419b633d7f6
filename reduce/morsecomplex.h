#pragma once
// The Morse complex of an acyclic matching of a complex K: its cells are the critical cells, in
// removal order, and the boundary of a critical cell c is dM(c) = f(bd c), where the projection f
// is f(c) = c on a critical cell, f(b) = 0 on the upper cell of a pair, and f(a) = f(bd b + a) on
// the lower cell a of the pair (a, b). Every face of a critical cell, and every face of b other
// than a, was removed before, so one pass over the removal steps computes f of every lower cell
// and every dM(c); both only hold critical cells removed earlier, so removal order is a filter
// order and dM(c) has numbers lower than c's.
//
// Element order: f(a) and dM(c) are built by toggling, face by face in face order, the elements
// of the f chain of each face (f(c') = c' alone for a critical face), in their order, into an
// empty chain: an absent element is appended, a present one is removed and the last element
// takes its place. The homology algorithms choose their generators by this order.
//
// The class offers the complex interface of homology/numberedcomplex.h (celltype, size, dim,
// boundary as Morse numbers, cell for printing), so the algorithms run on it as on K. K and the
// matching must outlive it. Beside them it holds 4 bytes per removal step (8 once the f chains
// pass 2^32 elements) and the elements of the f chains and of dM.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "homology/numberedcomplex.h"
#include "reduce/acyclicmatching.h"
#include "reduce/compactoffsets.h"

namespace quarn::homology {

template <class complex>
class morsecomplex {
 public:
  using celltype = typename complex::celltype;

  // Builds the Morse complex of K for the matching M, which must be a matching of K. `progress`,
  // if given, is called after every `every` removal steps. Throws "Not enough memory for the
  // reduction." when an allocation fails.
  morsecomplex(const complex& K, const acyclicmatching& M,
               const acyclicmatching::progressfunction& progress = {}, std::int64_t every = 1 << 20)
      : K(K), M(M) {
    try {
      build(progress, every);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }

  // The complex interface: Morse cell i is the critical cell criticalcell(i) of K.
  int size() const { return static_cast<int>(criticals.size()); }
  int dim(int i) const { return K.dim(criticalcell(i)); }
  facerange boundary(int i) const {
    const std::uint32_t* base = boundaries.data();
    return {base + boundarystart[static_cast<std::size_t>(i)],
            base + boundarystart[static_cast<std::size_t>(i) + 1]};
  }
  const celltype& cell(int i) const { return K.cell(criticalcell(i)); }

  // The number in K of Morse cell i.
  int criticalcell(int i) const { return static_cast<int>(criticals[static_cast<std::size_t>(i)]); }
  // f of cell x of K, as Morse numbers in the order above; empty for an upper cell, the Morse
  // number of x alone for a critical cell. A lookup: every chain was stored by the pass.
  facerange projection(int x) const {
    if (M.upper(x)) return {};
    const std::size_t k = M.step(x);
    const std::uint32_t* base = chains.data();
    return {base + chainstart[k], base + chainstart[k + 1]};
  }

  const complex& base() const { return K; }
  const acyclicmatching& matching() const { return M; }
  // Bytes held, for the memory figures.
  std::size_t bytes() const {
    return chainstart.bytes() + chains.capacity() * 4 + boundarystart.bytes() +
           boundaries.capacity() * 4 + criticals.capacity() * 4;
  }

 private:
  void build(const acyclicmatching::progressfunction& progress, std::int64_t every) {
    const std::vector<std::uint32_t>& steps = M.steps();
    criticals.reserve(static_cast<std::size_t>(M.criticalcount()));
    chainstart.reserve(steps.size() + 1);
    boundarystart.reserve(static_cast<std::size_t>(M.criticalcount()) + 1);
    chainstart.push_back(0);
    boundarystart.push_back(0);
    // The place of each Morse cell in the chain being built, or -1: toggling in constant time.
    std::vector<std::int32_t> place(static_cast<std::size_t>(M.criticalcount()), -1);
    std::vector<std::uint32_t> sum;
    auto toggle = [&](std::uint32_t m) {
      std::int32_t& at = place[m];
      if (at < 0) {
        at = static_cast<std::int32_t>(sum.size());
        sum.push_back(m);
      } else {
        const std::uint32_t last = sum.back();
        sum[static_cast<std::size_t>(at)] = last;
        place[last] = at;
        sum.pop_back();
        at = -1;
      }
    };
    auto addfaces = [&](int cell, int skip) {
      for (const std::uint32_t y : K.boundary(cell))
        if (static_cast<int>(y) != skip)
          for (const std::uint32_t m : projection(static_cast<int>(y))) toggle(m);
    };
    std::int64_t next = every > 0 ? every : -1;
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const int x = static_cast<int>(steps[k]);
      if (M.critical(x)) {
        addfaces(x, -1);
        const auto m = static_cast<std::uint32_t>(criticals.size());
        criticals.push_back(static_cast<std::uint32_t>(x));
        boundaries.insert(boundaries.end(), sum.begin(), sum.end());
        boundarystart.push_back(boundaries.size());
        for (const std::uint32_t e : sum) place[e] = -1;
        sum.clear();
        sum.push_back(m);  // f(c) = c
      } else {
        addfaces(x, M.partner(x));  // f(a) = f(bd b + a)
      }
      for (const std::uint32_t m : sum) place[m] = -1;
      chains.insert(chains.end(), sum.begin(), sum.end());
      chainstart.push_back(chains.size());
      sum.clear();
      if (progress && next > 0 && static_cast<std::int64_t>(k + 1) % next == 0)
        progress(static_cast<std::int64_t>(k + 1), static_cast<std::int64_t>(steps.size()));
    }
    chains.shrink_to_fit();
    boundaries.shrink_to_fit();
  }

  const complex& K;
  const acyclicmatching& M;
  std::vector<std::uint32_t> criticals;  // Morse number -> number in K
  compactoffsets chainstart;             // f chain of removal step k: chains[chainstart[k] ..)
  std::vector<std::uint32_t> chains;
  compactoffsets boundarystart;  // dM of Morse cell i: boundaries[boundarystart[i] ..)
  std::vector<std::uint32_t> boundaries;
};

}  // namespace quarn::homology
