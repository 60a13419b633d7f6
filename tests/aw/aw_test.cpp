#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "aw/awdecomposition.h"
#include "aw/awdiagonal.h"
#include "aw/serrediagonal.h"
#include "aw/subdivisiondiagonal.h"
#include "aw/tensorchain.h"
#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/fixtures.h"

namespace quarn::homology {
namespace {

using testing::capture;
using testing::compute;
using testing::gvf;
using testing::readcomplex;
using testing::text;

simplex s(std::vector<int> v) { return simplex(v); }

cubecell cube(const std::string& written) {
  std::istringstream in(written);
  cubecell c;
  in >> c;
  return c;
}

std::string readfile(const std::string& name) {
  std::ifstream in(std::string(QUARN_EXAMPLES) + "/" + name);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(Tensorchain, TogglingAndWriting) {
  tensorchain<simplex> T;
  EXPECT_EQ(text(T), "");
  togglepair(T, s({1}), s({2}));
  togglepair(T, s({3}), s({4}));
  togglepair(T, s({5}), s({6}));
  togglepair(T, s({1}), s({2}));  // removed; the last pair takes its place
  EXPECT_EQ(text(T), "(5) x (6) + (3) x (4)");
  tensorchain<simplex> U;
  togglepair(U, s({3}), s({4}));
  togglepair(U, s({7}), s({8}));
  addtensorchain(T, U);
  EXPECT_EQ(text(T), "(5) x (6) + (7) x (8)");
  cellchain<simplex> A, B;
  togglecell(A, s({1}));
  togglecell(A, s({2}));
  togglecell(B, s({9}));
  addtensorproduct(T, A, B);
  EXPECT_EQ(text(T), "(5) x (6) + (7) x (8) + (1) x (9) + (2) x (9)");
}

TEST(Simplicialdiagonal, FrontFacesTimesBackFaces) {
  const struct {
    std::vector<std::vector<int>> chain;
    const char* diagonal;
  } cases[] = {
      {{{5}}, "(5) x (5)"},
      {{{0, 1}}, "(0) x (0,1) + (0,1) x (1)"},
      {{{0, 1, 2}}, "(0) x (0,1,2) + (0,1) x (1,2) + (0,1,2) x (2)"},
      {{{0, 1}, {1, 2}}, "(0) x (0,1) + (0,1) x (1) + (1) x (1,2) + (1,2) x (2)"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    cellchain<simplex> C;
    for (const auto& v : c.chain) togglecell(C, s(v));
    EXPECT_EQ(text(awdiagonal(C)), c.diagonal);
  }
  EXPECT_EQ(text(awdiagonal(simplex())), "");
}

TEST(Cubicaldiagonals, OnlySquaresHaveOne) {
  for (const char* written : {"[0]x[0]", "[0,1]x[3]", "[0,1]x[0,1]x[0,1]"}) {
    for (awdiagonalof<cubecell> diagonal : {&serre::awdiagonal, &subdivision::awdiagonal}) {
      std::string message;
      try {
        diagonal(cube(written));
      } catch (const char* thrown) {
        message = thrown;
      }
      EXPECT_EQ(message, "A-W diagonal implemented for 2-dim cubes only.") << written;
    }
  }
}

TEST(Cubicaldiagonals, SerreBottomTimesRightThenLeftTimesTop) {
  EXPECT_EQ(text(serre::awdiagonal(cube("[0,1]x[0,1]"))),
            "[0,1]x[0] x [1]x[0,1] + [0]x[0,1] x [0,1]x[1]");
  EXPECT_EQ(text(serre::awdiagonal(cube("[2,3]x[7]x[4,5]"))),
            "[2,3]x[7]x[4] x [3]x[7]x[4,5] + [2]x[7]x[4,5] x [2,3]x[7]x[5]");
}

TEST(Cubicaldiagonals, SubdivisionFollowsThePointNumbers) {
  // Alone in a file a square's corners get the numbers V0 < V3 < V2 < V1: its own corners when it
  // is read, then (b0,a1) and (a0,b1) when its faces are made. The coordinates are used nowhere
  // else in the tests, so their numbers follow in this order.
  gvf<cubecell> g;
  readcomplex("[300,301]x[300,301]", g);
  EXPECT_EQ(text(subdivision::awdiagonal(cube("[300,301]x[300,301]"))),
            "[300]x[300,301] x [300,301]x[301] + [300,301]x[301] x [300,301]x[301] + "
            "[300]x[300,301] x [301]x[300,301] + [300,301]x[301] x [301]x[300,301]");
  // With the corners numbered in the order V0, V1, V2, V3 the diagonal edge does not appear.
  for (const char* vertex : {"[500]x[500]", "[500]x[501]", "[501]x[500]", "[501]x[501]"})
    cube(vertex);
  EXPECT_EQ(text(subdivision::awdiagonal(cube("[500,501]x[500,501]"))),
            "[500]x[500,501] x [500,501]x[501] + [500,501]x[500] x [501]x[500,501]");
  // A constant coordinate stays in every edge.
  const std::string in3d = text(subdivision::awdiagonal(cube("[0,1]x[5]x[0,1]")));
  EXPECT_NE(in3d.find("[0]x[5]x[0,1]"), std::string::npos) << in3d;
  EXPECT_EQ(in3d.find("[0,1]x[0,1]"), std::string::npos) << in3d;
}

TEST(Cubicaldiagonals, PairsMadeTwiceCancel) {
  // Two squares sharing the edge [1]x[0,1]: Serre's pairs of each are distinct, so nothing
  // cancels; the same square twice cancels completely.
  cellchain<cubecell> two;
  togglecell(two, cube("[0,1]x[0,1]"));
  togglecell(two, cube("[1,2]x[0,1]"));
  EXPECT_EQ(awdiagonalofchain(two, &serre::awdiagonal).size(), 4);
  tensorchain<cubecell> T = serre::awdiagonal(cube("[0,1]x[0,1]"));
  addtensorchain(T, serre::awdiagonal(cube("[0,1]x[0,1]")));
  EXPECT_TRUE(T.empty());
}

// The decomposition of each 2-dimensional generator, as pairs of generator texts, each checked
// to be a cycle under bd x bd.
template <class cell>
std::vector<std::set<std::pair<std::string, std::string>>> decompositions(
    gvf<cell>& g, awdiagonalof<cell> diagonal) {
  std::vector<std::set<std::pair<std::string, std::string>>> out;
  const numberedcomplex<cell>& N = *g.complex;
  for (const awresult<cell>& r : awdecomposition(g, false, true, diagonal)) {
    EXPECT_TRUE(r.checked);
    EXPECT_TRUE(r.verified()) << text(N.cell(static_cast<int>(r.generator)));  // bd AW h = 0
    std::set<std::pair<std::string, std::string>> pairs;
    for (const std::uint64_t p : r.decomposition)
      pairs.insert({text(N.cell(static_cast<int>(firstof(p)))),
                    text(N.cell(static_cast<int>(secondof(p))))});
    EXPECT_EQ(pairs.size(), static_cast<size_t>(r.decomposition.size()));
    out.push_back(pairs);
  }
  return out;
}

template <class cell>
std::vector<std::string> generatorsofdimension(const gvf<cell>& g, int d) {
  std::vector<std::string> out;
  for (const std::uint32_t h : g.generators)
    if (g.complex->dim(static_cast<int>(h)) == d)
      out.push_back(text(g.complex->cell(static_cast<int>(h))));
  return out;
}

// Over Z_2 the decomposition is the dual of the cup product on H^1: on a torus x y + y x for any
// basis x, y of H_1; on the projective plane x x; on a sphere nothing. The same with --reduce,
// where pi and incl are computed on request.
template <class cell>
void cupproducts(const std::string& file, awdiagonalof<cell> diagonal) {
  for (int algorithm : {0, 1, 2, 3}) {
    for (bool reduce : {false, true}) {
      gvf<cell> g;
      readcomplex(readfile(file), g);
      compute(g, algorithm, reporter(), reduce);
      const auto all = decompositions(g, diagonal);
      ASSERT_EQ(all.size(), 1u) << file;
      const auto ones = generatorsofdimension(g, 1);
      std::set<std::pair<std::string, std::string>> expected;
      if (file.rfind("torus", 0) == 0) {
        ASSERT_EQ(ones.size(), 2u);
        expected = {{ones[0], ones[1]}, {ones[1], ones[0]}};
      } else if (file.rfind("projective", 0) == 0) {
        ASSERT_EQ(ones.size(), 1u);
        expected = {{ones[0], ones[0]}};
      }
      EXPECT_EQ(all[0], expected) << file << " with algorithm " << algorithm
                                  << (reduce ? ", reduced" : "");
    }
  }
}

// A random full cubical set of side k, each voxel present with probability `percent` / 100: near
// 100 a solid with many small cavities, whose cycles under --reduce are long and mostly meet no
// 1-generator's cocycle.
std::string randomvoxels(int k, int percent, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j)
      for (int l = 0; l < k; ++l)
        if (static_cast<int>(random() % 100) < percent)
          out +=
              "(" + std::to_string(i) + "," + std::to_string(j) + "," + std::to_string(l) + ")\n";
  return out;
}

template <class cell>
std::vector<std::vector<std::uint64_t>> orderedproducts(gvf<cell>& g, awdiagonalof<cell> diagonal,
                                                        bool keeprestricted) {
  std::vector<std::vector<std::uint64_t>> out;
  awdecomposition(
      g, false, false, diagonal,
      [&](const awresult<cell>& r) {
        EXPECT_EQ(r.kept, keeprestricted);
        EXPECT_TRUE(keeprestricted || r.restricted.empty());
        out.emplace_back(r.decomposition.begin(), r.decomposition.end());
      },
      keeprestricted);
  return out;
}

// Leaving the restricted diagonals out (what the programs do without -ddiag and --verify) skips
// the cycles that meet no projection and forms no hashed diagonal where no pair can cancel; the
// decompositions stay the same, element order included.
template <class cell>
void sameproductswithoutrestriction(const std::string& input, awdiagonalof<cell> diagonal) {
  for (bool reduce : {false, true}) {
    gvf<cell> g;
    readcomplex(input, g);
    compute(g, 2, reporter(), reduce);
    const auto kept = orderedproducts(g, diagonal, true);
    EXPECT_EQ(orderedproducts(g, diagonal, false), kept) << (reduce ? "reduced" : "");
  }
}

TEST(Awdecomposition, TheSameProductsWithoutTheRestriction) {
  for (const char* file : {"torus.sim", "projective.sim", "sphere.sim", "klein.sim"})
    sameproductswithoutrestriction<simplex>(readfile(file), &awdiagonal);
  for (const auto diagonal : {&serre::awdiagonal, &subdivision::awdiagonal})
    for (const char* file : {"torus.cub", "sphere.cub"})
      sameproductswithoutrestriction<cubecell>(readfile(file), diagonal);
  // Many generators, some with products and some without, whose cycles share their flows.
  for (const int percent : {60, 90})
    for (awdiagonalof<cubecell> diagonal : {&serre::awdiagonal, &subdivision::awdiagonal})
      sameproductswithoutrestriction<cubecell>(randomvoxels(9, percent, 7), diagonal);
}

// The sums over the cycles of a reduced field, taken through the flows of single cells and kept
// between calls, equal the sums over the cycles spelled out, for a key that is 0 on many cells
// (as the A-W step's is) and generators whose cycles overlap.
TEST(Composedfield, SumsOverTheCyclesAsOverTheSpelledCycles) {
  for (const int percent : {60, 90}) {
    gvf<cubecell> g;
    readcomplex(randomvoxels(10, percent, 3), g);
    compute(g, 2, reporter(), true);
    composedfield<numberedcomplex<cubecell>>& F = *g.reduced->field;
    const auto key = [](std::uint32_t x) -> std::uint64_t {
      return x % 3 == 0 ? 0 : std::uint64_t{x} * 0x9e3779b97f4a7c15ULL + 1;
    };
    flowsums kept;
    std::vector<std::uint32_t> cycle;
    int long_cycles = 0;
    for (const std::uint32_t h : g.generators) {
      F.incl(static_cast<int>(h), cycle);
      std::uint64_t spelled = 0;
      for (const std::uint32_t x : cycle) spelled ^= key(x);
      EXPECT_EQ(F.inclsum(static_cast<int>(h), key, kept), spelled);
      long_cycles += cycle.size() > 6;
    }
    EXPECT_GT(long_cycles, 0);  // the flows carry the sums, not just the critical cells
    // A cell that is no generator has no cycle.
    std::uint32_t other = 0;
    while (g.generators.find(other) >= 0) ++other;
    EXPECT_EQ(F.inclsum(static_cast<int>(other), key, kept), 0u);
  }
}

// The field arithmetic of the fingerprint: x^64 = x^4 + x^3 + x + 1, and the product is
// commutative and distributes over XOR (what makes the fingerprint of a sum the sum of theirs).
TEST(Productfingerprint, MultipliesInTheFieldOf2To64) {
  using f = productfingerprint;
  const struct {
    std::uint64_t a, b, product;
  } cases[] = {
      {0, 0x1234, 0},
      {1, 0xdeadbeef, 0xdeadbeef},
      {2, 3, 6},                          // x (x + 1) = x^2 + x
      {std::uint64_t{1} << 63, 2, 0x1b},  // x^63 x = x^64
      {std::uint64_t{1} << 63, 4, 0x36},  // x^65 = x^5 + x^4 + x^2 + x
      {std::uint64_t{1} << 63, std::uint64_t{1} << 63, 0xc00000000000005aULL},  // x^126
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f::multiply(c.a, c.b), c.product) << c.a << " " << c.b;
    EXPECT_EQ(f::multiply(c.b, c.a), c.product);
  }
  std::mt19937_64 random(11);
  for (int k = 0; k < 100; ++k) {
    const std::uint64_t a = random(), b = random(), c = random();
    EXPECT_EQ(f::multiply(a, b ^ c), f::multiply(a, b) ^ f::multiply(a, c));
    EXPECT_EQ(f::multiply(f::multiply(a, b), c), f::multiply(a, f::multiply(b, c)));
  }
}

TEST(Awdecomposition, ReflectsTheCupProduct) {
  for (const char* file : {"torus.sim", "projective.sim", "sphere.sim"})
    cupproducts<simplex>(file, &awdiagonal);
  for (const char* file : {"torus.cub", "torus4d.cub", "sphere.cub"}) {
    cupproducts<cubecell>(file, &serre::awdiagonal);
    cupproducts<cubecell>(file, &subdivision::awdiagonal);
  }
}

TEST(Awdecomposition, BothCubicalDiagonalsAgreeInHomology) {
  for (const char* file : {"torus.cub", "torus4d.cub", "sphere.cub", "box.cub"}) {
    gvf<cubecell> g;
    readcomplex(readfile(file), g);
    compute(g, 2);
    EXPECT_EQ(decompositions(g, &serre::awdiagonal), decompositions(g, &subdivision::awdiagonal))
        << file;
  }
}

TEST(Awdecomposition, TheResultOfOneGenerator) {
  gvf<simplex> g;
  readcomplex("(0,1,2) (0,1,3) (0,2,3) (1,2,3)", g);
  compute(g, 2);
  capture out(textout);
  const std::vector<awresult<simplex>> results = awdecomposition(g, true, true, &awdiagonal);
  EXPECT_EQ(out.str(), "");  // results only: the programs print them
  ASSERT_EQ(results.size(), 1u);
  const awresult<simplex>& r = results[0];
  const numberedcomplex<simplex>& N = *g.complex;
  EXPECT_EQ(text(N.cell(static_cast<int>(r.generator))), "(0,1,2)");
  ASSERT_TRUE(r.displayed);
  std::string cycle;
  for (const auto& [x, diagonal] : r.cycle)
    cycle += text(N.cell(static_cast<int>(x))) + " -> " + text(diagonal) + "\n";
  EXPECT_EQ(cycle,
            "(0,1,2) -> (0) x (0,1,2) + (0,1) x (1,2) + (0,1,2) x (2)\n"
            "(1,2,3) -> (1) x (1,2,3) + (1,2) x (2,3) + (1,2,3) x (3)\n"
            "(0,2,3) -> (0) x (0,2,3) + (0,2) x (2,3) + (0,2,3) x (3)\n"
            "(0,1,3) -> (0) x (0,1,3) + (0,1) x (1,3) + (0,1,3) x (3)\n");
  EXPECT_EQ(text(pairtext<simplex>{N, r.restricted}),
            "(0,1) x (1,2) + (1,2) x (2,3) + (0,2) x (2,3) + (0,1) x (1,3)");
  EXPECT_TRUE(r.checked);
  EXPECT_TRUE(r.verified());
  EXPECT_TRUE(r.decomposition.empty());  // a sphere: no 1-dimensional generators
}

TEST(Awdecomposition, OnlyTwoDimensionalGeneratorsHaveResults) {
  gvf<simplex> g;
  readcomplex("(0,1) (1,2) (0,2)", g);
  compute(g, 2);
  EXPECT_TRUE(awdecomposition(g, true, true, &awdiagonal).empty());
}

// A triangle as generator, by hand: without a cycle the restriction is empty and verifies; with
// the triangle itself as its "cycle" (it is none) the check fails, which is a result, no error.
TEST(Awdecomposition, TheCheckOfHandMadeCycles) {
  for (bool withcycle : {false, true}) {
    gvf<simplex> g;
    readcomplex("(0,1,2)", g);
    testing::numbered(g);
    const std::uint32_t t = testing::numberof(g, s({0, 1, 2}));
    g.generators.toggle(t);
    if (withcycle) g.incl.add(t, t);
    const std::vector<awresult<simplex>> results = awdecomposition(g, false, true, &awdiagonal);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].verified(), !withcycle);
    EXPECT_FALSE(results[0].displayed);
    EXPECT_TRUE(results[0].decomposition.empty());
  }
}

}  // namespace
}  // namespace quarn::homology
