#pragma once
// A finite chain complex held as one sparse matrix per level, reduced to the form with at most
// one nonzero entry in every row and column (over a field, the Smith normal form of the boundary
// operator) while every change of basis is recorded.
//
// Levels are q = 0 .. dim(). `boundary`(q) maps level q to level q-1: its columns are the
// generators of level q, its rows those of level q-1; `boundary`(0) has no rows. Optionally, per
// level, `generators`(q) holds in its columns the current basis vectors written in the initial
// generators, and `basischange`(q), its inverse, holds in its columns each initial generator
// written in the current basis. The matrices are linked (see sparsematrix.h) so that a column
// operation on `boundary`(q) reaches `generators`(q) as the same operation and `basischange`(q)
// and `boundary`(q+1) as the inverse row operation, and a row operation on `boundary`(q) reaches
// `basischange`(q-1) as the same operation and `boundary`(q-1) and `generators`(q-1) as the
// inverse column operation. Hence, at every moment after a level's two matrices were started as
// identities (by the reduction, when it first reaches them), with B0(q) the boundary as built:
//   boundary(q) = basischange(q-1) * B0(q) * generators(q),
//   basischange(q) * generators(q) = identity.
// After `reduce`, a basis vector k of level q with an empty column in `boundary`(q) and an empty
// row in `boundary`(q+1) (or q the top level) is a homology generator, represented by column k of
// `generators`(q).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "algebra/modint.h"
#include "algebra/sparsematrix.h"
#include "support/reporter.h"

namespace quarn::homology {

class chaincomplex {
 public:
  // dim + 1 levels of empty boundary matrices (none for dim < 0), with the requested matrices of
  // basis changes, all linked. Allocation failures are the runtime's std::bad_alloc.
  chaincomplex(int dim, bool withgenerators, bool withbasischange) {
    if (dim == 2147483647) throw "Trying to create a chain complex of too high dimension.";
    levels = dim < 0 ? 0 : dim + 1;
    boundaries.reset(new sparsematrix[levels]);
    if (withgenerators) {
      gens.reset(new sparsematrix[levels]);
      gensready.reset(new bool[levels]());
    }
    if (withbasischange) {
      basis.reset(new sparsematrix[levels]);
      basisready.reset(new bool[levels]());
    }
    sizes.reset(new int[levels]);
    for (int i = 0; i < levels; ++i) sizes[i] = -1;
    for (int i = 0; i < levels; ++i) {
      sparsematrix& d = boundaries[i];
      if (i < levels - 1) d.inverserows.append(&boundaries[i + 1]);
      if (i > 0) d.inversecolumns.append(&boundaries[i - 1]);
      if (gens) {
        d.samecolumns.append(&gens[i]);
        if (i > 0) d.inversecolumns.append(&gens[i - 1]);
      }
      if (basis) {
        d.inverserows.append(&basis[i]);
        if (i > 0) d.samerows.append(&basis[i - 1]);
      }
    }
  }

  // The matrices point at one another.
  chaincomplex(const chaincomplex&) = delete;
  chaincomplex& operator=(const chaincomplex&) = delete;

  // The top level, -1 if there are no levels.
  int dim() const { return levels - 1; }

  // Adds e to entry (r, c) of `boundary`(q): generator c of level q gets e times generator r of
  // level q-1 in its boundary. q must be in 1 .. dim(), or it throws.
  void addboundary(int q, int r, int c, modint e) {
    if (q <= 0 || q >= levels) throw "Trying to add a boundary for dimension out of range";
    // The entry goes first: it rejects bad indices before they could change the level sizes.
    boundaries[q].addentry(r, c, e);
    if (sizes[q] < c + 1) sizes[q] = c + 1;
    if (sizes[q - 1] < r + 1) sizes[q - 1] = r + 1;
  }

  // Adds e at (rowsof[k], c) of `boundary`(q) for every k in [start[c], start[c + 1]): the
  // boundaries of the generators of level q all at once, the same as `addboundary` entry by entry
  // but in time linear in the entries (see sparsematrix::fillcolumns). q must be in 1 .. dim(),
  // or it throws.
  void addboundaries(int q, const std::vector<std::size_t>& start, const std::vector<int>& rowsof,
                     modint e) {
    addboundaries(q, start, std::vector<int>(rowsof), e);
  }

  // `addboundaries` handing the list of rows over to the matrix, which may keep it as its
  // storage instead of copying it.
  void addboundaries(int q, const std::vector<std::size_t>& start, std::vector<int>&& rowsof,
                     modint e) {
    if (q <= 0 || q >= levels) throw "Trying to add a boundary for dimension out of range";
    boundaries[q].fillcolumns(start, std::move(rowsof), e);
    followsizes(q);
  }

  // `addboundaries` for a level whose rows are all below 128, each generator's boundary given as
  // a bit set of two words, sets[2c] (rows 0 .. 63) and sets[2c + 1] (rows 64 .. 127) for column
  // c (see sparsematrix::fillnarrow). q must be in 1 .. dim(), or it throws.
  void addnarrowboundaries(int q, const std::vector<std::uint64_t>& sets, modint e) {
    if (q <= 0 || q >= levels) throw "Trying to add a boundary for dimension out of range";
    boundaries[q].fillnarrow(sets, e);
    followsizes(q);
  }

  // Raises the number of generators of level q to at least n and sizes the two boundary matrices
  // next to it to the levels' sizes known so far. A level out of range, or one whose size stays
  // unknown (n < 0 and nothing added yet), is left alone.
  void definelevel(int q, int n) {
    if (q < 0 || q >= levels) return;
    if (sizes[q] < n) sizes[q] = n;
    if (sizes[q] < 0) return;
    if (q == 0) boundaries[0].define(0, sizes[0]);
    if (q > 0 && sizes[q - 1] >= 0) boundaries[q].define(sizes[q - 1], sizes[q]);
    if (q < levels - 1 && sizes[q + 1] >= 0) boundaries[q + 1].define(sizes[q], sizes[q + 1]);
  }

  // The number of generators of level q, -1 while unknown (also for a level out of range).
  int levelsize(int q) const { return q >= 0 && q < levels ? sizes[q] : -1; }

  // The boundary matrix of level q, q in 0 .. dim().
  const sparsematrix& boundary(int q) const {
    if (q < 0 || q >= levels) throw "Boundary matrix out of range from chain complex.";
    return boundaries[q];
  }

  // The basis vectors of level q in the initial generators; exists once a reduction prepared the
  // level.
  const sparsematrix& generators(int q) const {
    if (q < 0 || q >= levels) throw "Level for homology generators out of range.";
    if (!gens || !gensready[q]) throw "Trying to get non-existent homology generators.";
    return gens[q];
  }

  // The initial generators of level q in the current basis; exists once a reduction prepared the
  // level.
  const sparsematrix& basischange(int q) const {
    if (q < 0 || q >= levels) throw "Level for basis change matrix out of range.";
    if (!basis || !basisready[q]) throw "Trying to get non-existent basis change matrix.";
    return basis[q];
  }

  // Reduces every level from the top down; the order lets each level's basis matrices start as
  // identities before the level above first changes them.
  void reduce(bool quiet, const reporter& report) {
    for (int q = levels - 1; q >= 0; --q) reducelevel(q, quiet, report);
  }

  // Reduces `boundary`(q), first preparing every matrix the forwarded operations reach. Unless
  // quiet, and for q > 0, writes the line "Reducing D_q: " with the counts of the reduction to the
  // reporter's messages. A level out of range is left alone.
  void reducelevel(int q, bool quiet, const reporter& report) {
    if (q < 0 || q >= levels) return;
    if (gens) {
      prepare(gens[q], gensready[q], sizes[q]);
      if (q > 0) prepare(gens[q - 1], gensready[q - 1], sizes[q - 1]);
    }
    if (basis) {
      prepare(basis[q], basisready[q], sizes[q]);
      if (q > 0) prepare(basis[q - 1], basisready[q - 1], sizes[q - 1]);
    }
    sparsematrix& d = boundaries[q];
    if (q > 0 && boundaries[q - 1].numcolumns() < d.numrows())
      boundaries[q - 1].define(boundaries[q - 1].numrows(), d.numrows());
    if (q < levels - 1 && boundaries[q + 1].numrows() < d.numcolumns())
      boundaries[q + 1].define(d.numcolumns(), boundaries[q + 1].numcolumns());
    if (!quiet && q != 0) report.messages << "Reducing D_" << q << ": ";
    d.reduce(quiet, report);
    if (!quiet && q != 0) report.messages << "\n";
  }

 private:
  // The sizes of levels q and q-1 raised to those of the boundary matrix of level q once it was
  // filled at once.
  void followsizes(int q) {
    const sparsematrix& d = boundaries[q];
    if (d.numcolumns() == 0) return;  // nothing listed: the sizes stay unknown, as they were
    if (sizes[q] < d.numcolumns()) sizes[q] = d.numcolumns();
    if (sizes[q - 1] < d.numrows()) sizes[q - 1] = d.numrows();
  }

  static void prepare(sparsematrix& m, bool& ready, int size) {
    if (ready) return;
    m.identity(size);
    ready = true;
  }

  int levels = 0;
  std::unique_ptr<sparsematrix[]> boundaries;
  std::unique_ptr<sparsematrix[]> gens;
  std::unique_ptr<sparsematrix[]> basis;
  std::unique_ptr<bool[]> gensready;
  std::unique_ptr<bool[]> basisready;
  std::unique_ptr<int[]> sizes;
};

}  // namespace quarn::homology
