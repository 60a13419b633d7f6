#pragma once
// Homology algorithm 3: a homology gradient vector field from the Smith normal form. The complex
// becomes a chain complex with one generator per cell (coefficients in Z_2, every face with
// coefficient 1). Every boundary matrix is reduced to at most one entry per row and column while
// the changes of basis are recorded: per level, `generators` (columns: the current basis in
// cells) and `basischange` (its inverse). In the reduced basis a vector whose column and whose
// row in the next matrix are empty is a homology generator: its `generators` column is its cycle
// and its `basischange` row lists the cells whose expansion contains it; that gives incl and pi.
// psi sends a reduced vector r of level q-1 back to the vector k of level q whose boundary it is,
// and phi = generators . psi . basischange carries that homotopy back to the cells.
//
// The first cell read must have the highest dimension of the complex: it sets the top level.
//
// Naming: a generator is named by a cell of its cycle, the first one by per-level number that
// does not name another generator of its dimension. When the first cells of two cycles coincide,
// the later generator takes its next cell, and only if all of them are taken are names moved
// along an augmenting path; independent cycles always have distinct representatives (Hall), so
// the names of one dimension stay distinct and every identity of the field holds.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "algebra/chain.h"
#include "algebra/chaincomplex.h"
#include "algebra/modint.h"
#include "algebra/sparsematrix.h"
#include "containers/compactchain.h"
#include "containers/hashset.h"
#include "containers/multitable.h"
#include "homology/gvfframe.h"
#include "homology/numbermap.h"
#include "support/reporter.h"
#include "support/stopwatch.h"

namespace quarn::homology {

namespace detail {

// Distinct names for independent cycles, as per-level numbers: each cycle (a chain of per-level
// numbers) gets a cell of its own, the first free one in its order, or one freed by moving
// earlier names along an augmenting path. Throws if no system of distinct names exists.
class cyclenames {
 public:
  explicit cyclenames(const std::vector<const chain*>& cycles)
      : cycles(cycles), names(cycles.size(), -1) {
    for (int v = 0; v < static_cast<int>(cycles.size()); ++v) {
      const chain& c = *cycles[v];
      for (int i = 0; i < c.size() && names[v] < 0; ++i)
        if (owner.find(c.num(i)) < 0) take(v, c.num(i));
      if (names[v] >= 0) continue;
      visited = hashset<int>(0);
      if (!augment(v)) throw "Cannot name the homology generators.";
    }
  }
  int name(int v) const { return names[v]; }

 private:
  bool augment(int v) {
    const chain& c = *cycles[v];
    for (int i = 0; i < c.size(); ++i) {
      const int u = c.num(i);
      if (visited.contains(u)) continue;
      visited.insert(u);
      const int k = owner.find(u);
      if (k < 0 || augment(ownerof[k])) {
        take(v, u);
        return true;
      }
    }
    return false;
  }
  void take(int v, int u) {
    int k = owner.insert(u);
    if (k == static_cast<int>(ownerof.size())) ownerof.push_back(v);
    ownerof[k] = v;
    names[v] = u;
  }

  const std::vector<const chain*>& cycles;
  std::vector<int> names;
  hashset<int> owner;        // the per-level numbers in use as names
  std::vector<int> ownerof;  // the cycle that each of them names
  hashset<int> visited;
};

// Fills `chains` (levels 0 .. the dimension of K's last cell, empty) with one generator per cell
// of K, per level in increasing filter order, and every face of a cell with coefficient 1 in its
// boundary; `levelcells`[q] becomes the cells of level q. The modulus must be set.
template <class complex>
void fillchaincomplex(const complex& K, chaincomplex& chains,
                      std::vector<std::vector<std::uint32_t>>& levelcells) {
  const int n = K.size();
  const int top = chains.dim();
  levelcells.assign(static_cast<std::size_t>(top) + 1, {});
  // Each level's boundaries in one list, counted first so that every array is allocated once at
  // its length: a level's cells, the offsets of their boundaries and the faces' places in the
  // level below.
  const auto levels = static_cast<std::size_t>(top) + 1;
  std::vector<std::size_t> cellcount(levels, 0), facecount(levels, 0);
  for (int i = 0; i < n; ++i) {
    if ((i & 0xFF) == 0) poll();
    const auto d = static_cast<std::size_t>(K.dim(i));
    if (d >= levels) throw "Trying to add a boundary for dimension out of range";
    ++cellcount[d];
    facecount[d] += static_cast<std::size_t>(K.boundary(i).size());
  }
  // A level with at most 128 cells below it (a Morse complex's level 2: a few critical edges in
  // long rows) takes each column as a bit set of two words straight from the faces, and nothing
  // else: the matrix writes its rows and columns from the sets. A repeat, or a row of 128 or more
  // (a face not in the level below), sends the level back to the general fill, which sums or
  // sorts what the sets cannot.
  struct narrowlevel {
    bool on = false;
    std::vector<std::uint64_t> sets;  // two words a column
  };
  std::vector<narrowlevel> narrow(levels);
  for (std::size_t d = 1; d < levels; ++d)
    if (cellcount[d - 1] <= 128 && facecount[d] > 0) {
      narrow[d].on = true;
      narrow[d].sets.reserve(2 * cellcount[d]);
    }
  std::vector<std::vector<std::size_t>> starts(levels);
  std::vector<std::vector<int>> faces(levels);
  for (std::size_t d = 0; d < levels; ++d) {
    levelcells[d].reserve(cellcount[d]);
    if (narrow[d].on) continue;  // made only if the level goes back to the general fill
    starts[d].reserve(cellcount[d] + 1);
    starts[d].push_back(0);
    faces[d].reserve(facecount[d]);
  }
  // The bit of each row below 128 in a column's two words; any higher row has none, so that the
  // set falls short of the face count as a repeat makes it.
  std::uint64_t rowbit[129][2] = {};
  for (int r = 0; r < 128; ++r) rowbit[r][r / 64] = std::uint64_t{1} << (r % 64);
  std::vector<int> levelnumber(static_cast<std::size_t>(n));  // each cell's place in its level
  for (int i = 0; i < n; ++i) {
    if ((i & 0xFF) == 0) poll();
    const auto d = static_cast<std::size_t>(K.dim(i));
    std::vector<std::uint32_t>& level = levelcells[d];
    levelnumber[static_cast<std::size_t>(i)] = static_cast<int>(level.size());
    level.push_back(static_cast<std::uint32_t>(i));
    std::vector<int>& out = faces[d];
    narrowlevel& bits = narrow[d];
    if (bits.on) {
      std::uint64_t low = 0, high = 0;
      const auto& boundary = K.boundary(i);
      const int* const number = levelnumber.data();
      for (const std::uint32_t f : boundary) {
        const std::uint64_t* bit = rowbit[std::min(number[f], 128)];
        low |= bit[0];
        high |= bit[1];
      }
      if (static_cast<std::size_t>(__builtin_popcountll(low) + __builtin_popcountll(high)) ==
          static_cast<std::size_t>(boundary.size())) {
        bits.sets.push_back(low);
        bits.sets.push_back(high);
        continue;
      }
      // The columns so far, listed from their sets in increasing order, then the general way.
      bits.on = false;
      starts[d].reserve(cellcount[d] + 1);
      starts[d].push_back(0);
      out.reserve(facecount[d]);
      for (std::size_t k = 0; k < bits.sets.size(); k += 2) {
        for (int half = 0; half < 2; ++half)
          for (std::uint64_t w = bits.sets[k + half]; w != 0; w &= w - 1)
            out.push_back(64 * half + __builtin_ctzll(w));
        starts[d].push_back(out.size());
      }
      bits.sets = {};
    }
    for (const std::uint32_t f : K.boundary(i)) out.push_back(levelnumber[f]);
    starts[d].push_back(out.size());
  }
  // The matrices are filled a level at a time: entry by entry, a long row (a critical edge of a
  // Morse complex in thousands of boundaries) would be copied once per entry.
  for (std::size_t d = 0; d < levels; ++d) {
    if (narrow[d].on)
      chains.addnarrowboundaries(static_cast<int>(d), narrow[d].sets, modint(1));
    else if (!faces[d].empty())
      chains.addboundaries(static_cast<int>(d), starts[d], std::move(faces[d]), modint(1));
  }
  for (int q = 0; q <= top; ++q)
    chains.definelevel(q, static_cast<int>(levelcells[static_cast<std::size_t>(q)].size()));
}

}  // namespace detail

// Algorithm 3 takes its top level from the last cell of K: throws, after the message with which
// the algorithm starts, if that cell is not of the highest dimension. An empty K passes.
template <class complex>
void requiretoplast(const complex& K, const reporter& report) {
  const int n = K.size();
  if (n == 0) return;
  int top = 0;
  for (int i = 0; i < n; ++i) top = std::max(top, K.dim(i));
  if (K.dim(n - 1) == top) return;
  report.messages << "Constructing the chain complex of K...\n";
  throw "Trying to add a boundary for dimension out of range";
}

// Fills H, pi, incl and phi (expected empty) with a homology gradient vector field of K.
template <class complex>
void homologygvf3(const complex& K, numberchain& H, numbermap& pi, numbermap& incl, numbermap& phi,
                  const reporter& report) {
  const int n = K.size();
  if (n == 0) return;
  stopwatch whole;
  requiretoplast(K, report);

  report.messages << "Constructing the chain complex of K...\n";
  stopwatch phase;
  setmodulus(2);
  const modint one(1);
  const int top = K.dim(n - 1);
  chaincomplex chains(top, true, true);
  // Per dimension, the cells in increasing filter order.
  std::vector<std::vector<std::uint32_t>> levelcells;
  detail::fillchaincomplex(K, chains, levelcells);
  report.messages << "The chain complex created in " << phase << ".\n";

  report.messages << "Computing the SNF of the boundary operator...\n";
  stopwatch reduction;
  chains.reduce(false, report);
  report.messages << "The SNF computed in " << reduction << ".\n";

  report.messages << "Composing a homology gradient vector field from the SNF...\n";
  stopwatch composing;
  multitable<sparsematrix> psi(0);
  for (int q = 0; q <= top; ++q) {
    const sparsematrix& D = chains.boundary(q);
    const sparsematrix& G = chains.generators(q);
    const sparsematrix& B = chains.basischange(q);
    const std::vector<std::uint32_t>& level = levelcells[static_cast<std::size_t>(q)];
    const int size = static_cast<int>(level.size());
    if (q > 0)
      psi[q - 1].define(size, static_cast<int>(levelcells[static_cast<std::size_t>(q) - 1].size()));
    std::vector<int> found;  // reduced basis vectors that are homology generators
    for (int k = 0; k < size; ++k) {
      if (!D.column(k).empty()) {
        if (q == 0) throw "Negative psi index.";
        psi[q - 1].addentry(k, D.column(k).num(0), one);
      } else if (q < top && !chains.boundary(q + 1).row(k).empty()) {
        // vector k is a boundary
      } else {
        found.push_back(k);
      }
    }
    std::vector<const chain*> cycles;
    for (int k : found) cycles.push_back(&G.column(k));
    const detail::cyclenames names(cycles);
    for (int v = 0; v < static_cast<int>(found.size()); ++v) {
      poll();
      const std::uint32_t h = level[static_cast<std::size_t>(names.name(v))];
      insertinto(H, h);
      const chain& g = *cycles[v];
      for (int t = 0; t < g.size(); ++t) incl.add(h, level[static_cast<std::size_t>(g.num(t))]);
      const chain& b = B.row(found[v]);
      for (int t = 0; t < b.size(); ++t) pi.add(level[static_cast<std::size_t>(b.num(t))], h);
    }
  }

  report.messages << "Transferring the computed gvf to the original basis...\n";
  for (int q = 1; q <= top; ++q) {
    const sparsematrix& B = chains.basischange(q - 1);
    const sparsematrix& P = psi[q - 1];
    const sparsematrix& G = chains.generators(q);
    const std::vector<std::uint32_t>& lower = levelcells[static_cast<std::size_t>(q) - 1];
    const std::vector<std::uint32_t>& upper = levelcells[static_cast<std::size_t>(q)];
    for (int k = 0; k < B.numcolumns(); ++k) {
      poll();
      chain s;
      const chain& b = B.column(k);
      for (int t = 0; t < b.size(); ++t)
        if (b.num(t) < P.numcolumns()) s.addmultiple(P.column(b.num(t)), one);
      chain y;
      for (int t = 0; t < s.size(); ++t)
        if (s.num(t) < G.numcolumns()) y.addmultiple(G.column(s.num(t)), one);
      for (int t = 0; t < y.size(); ++t)
        phi.add(lower[static_cast<std::size_t>(k)], upper[static_cast<std::size_t>(y.num(t))]);
    }
  }
  report.messages << "Homology gvf composed from the SNF in " << composing << ".\n";
  report.messages << "Homology gvf computed in " << whole << ".\n";
}

}  // namespace quarn::homology
