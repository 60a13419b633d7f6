/*
 * Checks the reduction of chain complexes against separate dense arithmetic. Simplicial complexes
 * are built from lists of simplices, their boundary entries are fed into a `chaincomplex`, and
 * after `reduce` the resulting matrices are multiplied out and compared with the original
 * boundaries. The number of homology representatives is compared with ranks found by a plain
 * elimination that shares no code with the reduction. Smaller tests fix the error messages, the
 * growth of level sizes and the printed text. The ring is global and must be set before boundary
 * entries are computed.
 */
#include "algebra/chaincomplex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "algebra/matrixview.h"
#include "capture.h"

namespace quarn::homology {
namespace {

using testing::capture;
using testing::dense;
using testing::thrown;
using testing::view;

// Multiplies in the current ring, so the result can be compared directly with matrices read from
// the complex. `inner` is the shared dimension; if b has no rows its width cannot be seen, and the
// result then has rows without columns.
dense product(const dense& a, const dense& b, int inner) {
  const std::size_t columns = b.empty() ? 0 : b[0].size();
  dense p(a.size(), std::vector<int>(columns, 0));
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      modint s = 0;
      for (int k = 0; k < inner; ++k) s += modint(a[i][k]) * modint(b[k][j]);
      p[i][j] = s.value();
    }
  }
  return p;
}

dense unit(int n) {
  dense d(n, std::vector<int>(n, 0));
  for (int i = 0; i < n; ++i) d[i][i] = 1;
  return d;
}

// Rank of a matrix of small integers modulo the prime p, by elimination in 64 bits.
int rank(dense d, long long p) {
  // Rows 0 .. r-1 already hold a pivot each, so r is both the next row to fill and the rank found
  // so far.
  int r = 0;
  const int rows = static_cast<int>(d.size());
  const int columns = rows == 0 ? 0 : static_cast<int>(d[0].size());
  std::vector<std::vector<long long>> a(rows, std::vector<long long>(columns));
  // The extra + p is needed because % keeps the sign in C++: for p = 3, -1 becomes -1 + 3 = 2.
  // Residues below 1000003 have products near 10^12, well inside 64 bits.
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) a[i][j] = ((d[i][j] % p) + p) % p;
  for (int c = 0; c < columns && r < rows; ++c) {
    int pivot = r;
    while (pivot < rows && a[pivot][c] == 0) ++pivot;
    if (pivot == rows) continue;
    std::swap(a[pivot], a[r]);
    // Computes base^(p-2) by repeated squaring, which is the inverse for a prime p. For p = 2 the
    // exponent is 0 and inv stays 1, right because 1 is the only non-zero residue.
    long long inv = 1, base = a[r][c], e = p - 2;  // Fermat
    for (; e > 0; e >>= 1, base = base * base % p)
      if (e & 1) inv = inv * base % p;
    for (int i = 0; i < rows; ++i) {
      if (i == r || a[i][c] == 0) continue;
      const long long f = a[i][c] * inv % p;
      for (int j = 0; j < columns; ++j) a[i][j] = ((a[i][j] - f * a[r][j]) % p + p) % p;
    }
    ++r;
  }
  return r;
}

// A simplicial complex given by its simplices (closed under faces when built); simplex k of
// dimension q is generator k of level q, and face i (vertex i left out) enters with sign (-1)^i.
struct simplicialcomplex {
  // levels[q] lists the simplices of dimension q in the order they were added; `number` maps a
  // sorted simplex back to its index there. Both must change together, as `boundary` finds its
  // rows through the map.
  std::vector<std::vector<std::vector<int>>> levels;
  std::map<std::vector<int>, int> number;

  // Sorting gives each vertex set one key, whatever order the caller used. Faces are added first,
  // recursively down to single vertices, so every face of a stored simplex has a number. A simplex
  // already present returns at once, since its faces are present too. s must have at least one
  // vertex.
  void add(std::vector<int> s) {
    std::sort(s.begin(), s.end());
    if (number.count(s)) return;
    if (s.size() > 1) {
      for (std::size_t i = 0; i < s.size(); ++i) {
        std::vector<int> face = s;
        face.erase(face.begin() + static_cast<long>(i));
        add(face);
      }
    }
    const std::size_t q = s.size() - 1;
    if (levels.size() <= q) levels.resize(q + 1);
    number[s] = static_cast<int>(levels[q].size());
    levels[q].push_back(s);
  }

  int top() const { return static_cast<int>(levels.size()) - 1; }
  int size(int q) const { return static_cast<int>(levels[q].size()); }

  // The boundary of level q >= 1 as built, rows = level q-1, in the current ring.
  dense boundary(int q) const {
    dense d(size(q - 1), std::vector<int>(size(q), 0));
    for (int k = 0; k < size(q); ++k) {
      const auto& s = levels[q][k];
      for (std::size_t i = 0; i < s.size(); ++i) {
        std::vector<int> face = s;
        face.erase(face.begin() + static_cast<long>(i));
        // For the edge {0, 1}, leaving out vertex 0 puts +1 in the row of {1}, and leaving out
        // vertex 1 puts -1 in the row of {0}. The sign is mapped into the current ring, so over
        // Z_2 both entries are 1.
        d[number.at(face)][k] = modint(i % 2 == 0 ? 1 : -1).value();
      }
    }
    return d;
  }

  // Passes on the non-zero entries only. Without `definelevels` the complex learns its level sizes
  // from those entries alone, which misses a vertex that lies on no edge; such complexes need the
  // sizes defined.
  void fillin(chaincomplex& k, bool definelevels) const {
    for (int q = 1; q <= top(); ++q) {
      const dense d = boundary(q);
      for (int c = 0; c < size(q); ++c)
        for (int r = 0; r < size(q - 1); ++r)
          if (d[r][c] != 0) k.addboundary(q, r, c, d[r][c]);
    }
    if (definelevels)
      for (int q = 0; q <= top(); ++q) k.definelevel(q, size(q));
  }
};

// Basis vectors of level q that are cycles but not boundaries in the reduced complex.
std::vector<int> representatives(const chaincomplex& k, int q) {
  // Valid only after `reduce`, when each line has at most one entry: an empty column i of
  // boundary(q) makes vector i a cycle, and an empty row i of boundary(q+1) means no boundary hits
  // it. Over Z any entry in that row excludes the vector, even one that is not a unit, so only the
  // free part is counted. The test of q against `dim` comes first because boundary(dim + 1)
  // throws.
  std::vector<int> found;
  const sparsematrix& d = k.boundary(q);
  for (int i = 0; i < d.numcolumns(); ++i) {
    if (!d.column(i).empty()) continue;
    if (q < k.dim() && !k.boundary(q + 1).row(i).empty()) continue;
    found.push_back(i);
  }
  return found;
}

class Chaincomplex : public ::testing::Test {
 protected:
  // Neither the ring nor the pivots belong to the complex under test, so both are set back to keep
  // the tests independent of their order.
  void SetUp() override {
    setmodulus(2);
    currentpivots().reset();
  }
  void TearDown() override { setmodulus(2); }
};

TEST_F(Chaincomplex, NegativeDimensionHasNoLevels) {
  // With no levels at all, reducing and defining a level are silent no-ops, while every access to
  // a matrix is an error.
  chaincomplex k(-1, true, true);
  EXPECT_EQ(k.dim(), -1);
  capture text(textout), progress(progressout);
  k.reduce(false, programreporter());
  k.definelevel(0, 3);
  EXPECT_EQ(text.str(), "");
  EXPECT_EQ(progress.str(), "");
  EXPECT_EQ(thrown([&] { k.boundary(0); }), "Boundary matrix out of range from chain complex.");
  EXPECT_EQ(thrown([&] { k.generators(0); }), "Level for homology generators out of range.");
  EXPECT_EQ(thrown([&] { k.basischange(0); }), "Level for basis change matrix out of range.");
  EXPECT_EQ(thrown([&] { k.addboundary(0, 0, 0, 1); }),
            "Trying to add a boundary for dimension out of range");
}

TEST_F(Chaincomplex, AccessErrors) {
  chaincomplex k(2, true, true);
  // Built with both flags off, so even after a reduction it has neither generators nor basis
  // changes to hand out.
  chaincomplex bare(2, false, false);
  const struct {
    std::function<void()> call;
    const char* message;
  } errors[] = {
      {[&] { k.addboundary(0, 0, 0, 1); }, "Trying to add a boundary for dimension out of range"},
      {[&] { k.addboundary(3, 0, 0, 1); }, "Trying to add a boundary for dimension out of range"},
      {[&] { k.addboundary(1, -1, 0, 1); }, "Incorrect row number."},
      {[&] { k.boundary(3); }, "Boundary matrix out of range from chain complex."},
      {[&] { k.boundary(-1); }, "Boundary matrix out of range from chain complex."},
      {[&] { k.generators(0); }, "Trying to get non-existent homology generators."},
      {[&] { k.basischange(2); }, "Trying to get non-existent basis change matrix."},
      {[&] { k.generators(3); }, "Level for homology generators out of range."},
      {[&] { k.basischange(-1); }, "Level for basis change matrix out of range."},
  };
  // The level is checked before the matrix: on the unreduced k, level 0 reports a missing matrix,
  // but level 3 reports the range.
  for (const auto& e : errors) EXPECT_EQ(thrown(e.call), e.message);
  EXPECT_EQ(k.levelsize(0), -1);  // the rejected entry changed no level size

  bare.addboundary(1, 0, 0, 1);
  bare.reduce(true, programreporter());
  EXPECT_EQ(thrown([&] { bare.generators(0); }), "Trying to get non-existent homology generators.");
  EXPECT_EQ(thrown([&] { bare.basischange(1); }),
            "Trying to get non-existent basis change matrix.");
}

TEST_F(Chaincomplex, LevelSizesFollowEntriesAndDefinitions) {
  chaincomplex k(2, true, true);
  // Row 4 and column 2 count from 0, so level 0 needs at least 5 generators and level 1 at least
  // 3.
  k.addboundary(1, 4, 2, 1);
  EXPECT_GE(k.levelsize(1), 3);
  EXPECT_GE(k.levelsize(0), 5);
  EXPECT_GE(k.boundary(1).numrows(), 5);
  EXPECT_GE(k.boundary(1).numcolumns(), 3);

  k.definelevel(2, 4);  // sizes boundary(2) from the known sizes of levels 1 and 2
  EXPECT_EQ(k.boundary(2).numrows(), 3);
  EXPECT_EQ(k.boundary(2).numcolumns(), 4);
  k.definelevel(1, 6);  // and both matrices next to level 1
  EXPECT_EQ(k.boundary(1).numrows(), 5);
  EXPECT_EQ(k.boundary(1).numcolumns(), 6);
  EXPECT_EQ(k.boundary(2).numrows(), 6);
  // Level 0 has no level below it: boundary(0) gets columns but no rows, and the new size also
  // sets the rows of boundary(1).
  k.definelevel(0, 7);
  EXPECT_EQ(k.boundary(0).numrows(), 0);
  EXPECT_EQ(k.boundary(0).numcolumns(), 7);
  EXPECT_EQ(k.boundary(1).numrows(), 7);
  k.definelevel(1, 2);  // never lowered
  EXPECT_EQ(k.levelsize(1), 6);
  k.definelevel(5, 2);  // out of range: nothing
}

// Two vertices a = 0, b = 1 and the edge ab over Z_2.
TEST_F(Chaincomplex, SingleEdgeRecordsTheOneRowOperation) {
  chaincomplex k(1, true, true);
  k.addboundary(1, 0, 0, 1);
  k.addboundary(1, 1, 0, 1);
  k.definelevel(0, 2);
  k.definelevel(1, 1);
  EXPECT_EQ(thrown([&] { k.generators(0); }), "Trying to get non-existent homology generators.");
  {
    capture text(textout), progress(progressout);
    k.reduce(false, programreporter());
    EXPECT_EQ(text.str(), "Reducing D_1: 1 + 0 reductions made. \n");
    // The counter is padded with blanks and followed by backspaces, so that the next output
    // overwrites it.
    EXPECT_EQ(progress.str(), "           0\b\b\b\b\b\b\b\b\b\b\b\b");
  }
  // The column started as (1, 1); adding row a to row b leaves (1, 0). Basis vector 1 of level 0
  // is then hit by nothing and stands for the single connected component.
  EXPECT_EQ(view(k.boundary(1)), (dense{{1}, {0}}));
  EXPECT_EQ(representatives(k, 0), std::vector<int>{1});
  EXPECT_EQ(representatives(k, 1), std::vector<int>{});
  // row b += row a, so the new basis of level 0 is a + b, b and its inverse is the same matrix.
  EXPECT_EQ(view(k.generators(0)), (dense{{1, 0}, {1, 1}}));
  EXPECT_EQ(view(k.basischange(0)), (dense{{1, 0}, {1, 1}}));
  // Only a row operation was needed, so the basis of level 1 is unchanged.
  EXPECT_EQ(view(k.generators(1)), unit(1));
  EXPECT_EQ(view(k.basischange(1)), unit(1));
}

TEST_F(Chaincomplex, VerticesOnlyReduceSilentlyAndAllRepresentHomology) {
  // With level 0 alone there is no boundary to reduce, yet the reduction must still supply unit
  // matrices for the basis.
  chaincomplex k(0, true, true);
  k.definelevel(0, 3);
  {
    capture text(textout), progress(progressout);
    k.reduce(false, programreporter());
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(progress.str(), "");
  }
  EXPECT_EQ(representatives(k, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(view(k.generators(0)), unit(3));
  EXPECT_EQ(view(k.basischange(0)), unit(3));
}

simplicialcomplex fixed(std::initializer_list<std::vector<int>> simplices) {
  simplicialcomplex s;
  for (const auto& x : simplices) s.add(x);
  return s;
}

// Vertex sets are drawn from the 127 non-empty subsets of 7 vertices; every vertex is kept, larger
// sets with falling chance. An edge that was not drawn can still enter as a face of a drawn
// triangle.
simplicialcomplex randomcomplex(unsigned seed) {
  std::mt19937 random(seed);
  const int vertices = 7;
  simplicialcomplex s;
  std::vector<std::vector<int>> all;
  for (int mask = 1; mask < (1 << vertices); ++mask) {
    std::vector<int> x;
    for (int v = 0; v < vertices; ++v)
      if (mask & (1 << v)) x.push_back(v);
    const unsigned chance[] = {100, 30, 25, 8, 0, 0, 0, 0};  // percent, by dimension
    if (random() % 100 < chance[x.size() - 1]) all.push_back(x);
  }
  // Mixes dimensions and order, so the numbering of generators does not follow the vertex order
  // and the reduction meets less regular matrices.
  std::shuffle(all.begin(), all.end(), random);
  for (const auto& x : all) s.add(x);
  return s;
}

// After `reduce`, for every level: at most one entry per line of the boundary,
// boundary(q) = basischange(q-1) * B0(q) * generators(q), basischange(q) * generators(q) = 1,
// and (over a field, or over Z for the free part) as many representatives as the Betti number.
void checkreduced(const simplicialcomplex& s, int p, bool definelevels, const std::string& where) {
  // Must come before `fillin`, which computes the entries in the current ring.
  setmodulus(p);
  chaincomplex k(s.top(), true, true);
  s.fillin(k, definelevels);
  k.reduce(true, programreporter());
  // The rank modulo a prime falls below the rank over Q only if the prime divides every non-zero
  // minor of the largest size, so a large prime serves for these small matrices.
  const long long field = p == 0 ? 1000003 : p;  // the free rank over Z is the rank over Q
  for (int q = 0; q <= s.top(); ++q) {
    const int n = s.size(q);
    const sparsematrix& d = k.boundary(q);
    for (int i = 0; i < d.numrows(); ++i) EXPECT_LE(d.row(i).size(), 1) << where << " q " << q;
    for (int i = 0; i < d.numcolumns(); ++i)
      EXPECT_LE(d.column(i).size(), 1) << where << " q " << q;
    const dense g = view(k.generators(q)), b = view(k.basischange(q));
    EXPECT_EQ(product(b, g, n), unit(n)) << where << " q " << q;
    if (q > 0) {
      const dense b0 = s.boundary(q);
      // Uses the boundary computed afresh from the simplices, as the one inside k has been
      // overwritten by the reduction.
      const dense expected = product(product(view(k.basischange(q - 1)), b0, s.size(q - 1)), g, n);
      EXPECT_EQ(view(d), expected) << where << " q " << q;
    }
    // The Betti number is the level size minus the ranks of the boundaries out of it and into it.
    // For the hollow triangle, level 0 gives 3 - 0 - 2 = 1 component and level 1 gives 3 - 2 - 0 =
    // 1 loop.
    const int below = q > 0 ? rank(s.boundary(q), field) : 0;
    const int above = q < s.top() ? rank(s.boundary(q + 1), field) : 0;
    EXPECT_EQ(static_cast<int>(representatives(k, q).size()), n - below - above)
        << where << " q " << q;
  }
}

TEST_F(Chaincomplex, ReductionKeepsTheBasisChangesExact) {
  // The entries that leave the sizes to the reduction have every vertex on an edge; the one with
  // the separate point 5 defines its levels.
  const struct {
    const char* name;
    simplicialcomplex s;
    bool definelevels;
  } complexes[] = {
      {"hollow triangle", fixed({{0, 1}, {1, 2}, {0, 2}}), true},
      {"filled triangle", fixed({{0, 1, 2}}), true},
      {"filled triangle, sized by the reduction", fixed({{0, 1, 2}}), false},
      {"triangle with a loose edge, sized by the reduction", fixed({{0, 1, 2}, {2, 3}}), false},
      {"two triangles, a loose edge and a point", fixed({{0, 1, 2}, {1, 2, 3}, {3, 4}, {5}}), true},
      {"hollow tetrahedron", fixed({{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}), true},
      {"hollow tetrahedron, sized by the reduction",
       fixed({{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}), false},
  };
  // The complexes hold only simplices, no coefficients, so the same ones serve for Z_2, for Z_3,
  // where signs matter, and for the integers.
  for (int p : {2, 3, 0}) {
    for (const auto& c : complexes)
      checkreduced(c.s, p, c.definelevels, c.name + (" p " + std::to_string(p)));
    // Levels are defined here because a random complex may contain vertices without edges.
    for (unsigned seed = 1; seed <= 8; ++seed)
      checkreduced(randomcomplex(seed), p, true,
                   "seed " + std::to_string(seed) + " p " + std::to_string(p));
  }
}

}  // namespace
}  // namespace quarn::homology
