#include <gtest/gtest.h>

#include <fstream>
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
