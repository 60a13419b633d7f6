#include "homology/homologygvf3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "algebra/matrixview.h"
#include "cells/simplex.h"
#include "homology/fixtures.h"
#include "homology/homologygvf.h"

namespace quarn::homology {
namespace {

using testing::allverified;
using testing::capture;
using testing::compute;
using testing::generatortexts;
using testing::gvf;
using testing::readcomplex;
using testing::text;
using testing::verification;

chain numbers(std::vector<int> v) {
  chain c;
  for (int n : v) c.add(n, modint(1));
  return c;
}

TEST(Cyclenames, FirstCellsUnlessTheyAreTaken) {
  setmodulus(2);
  const struct {
    std::vector<std::vector<int>> cycles;
    std::vector<int> names;
  } cases[] = {
      {{{0, 4}, {1, 2}, {3}}, {0, 1, 3}},  // distinct first cells: the first cells
      {{{0, 4}, {0, 2}}, {0, 2}},          // the second takes its next cell
      {{{0, 4}, {0}}, {4, 0}},             // all taken: the first name moves along
      {{{1, 2}, {1, 3}, {1}}, {2, 3, 1}},
      {{{5, 6}, {5, 7}, {6, 7}, {5}}, {6, 7, 5}},  // only three cells for four cycles
  };
  for (const auto& c : cases) {
    std::vector<chain> chains;
    for (const auto& v : c.cycles) chains.push_back(numbers(v));
    std::vector<const chain*> cycles;
    for (const chain& ch : chains) cycles.push_back(&ch);
    if (c.names.size() < c.cycles.size()) {  // dependent cycles have no distinct names
      std::string message;
      try {
        detail::cyclenames names(cycles);
      } catch (const char* thrown) {
        message = thrown;
      }
      EXPECT_EQ(message, "Cannot name the homology generators.");
      continue;
    }
    detail::cyclenames names(cycles);
    for (int v = 0; v < static_cast<int>(c.names.size()); ++v) EXPECT_EQ(names.name(v), c.names[v]);
  }
}

TEST(Homologygvf3, TheSingleEdge) {
  gvf<simplex> g;
  readcomplex("(0,1)", g);  // filter order (0), (1), (0,1)
  capture out(textout), progress(progressout);
  compute(g, 3, programreporter());
  EXPECT_EQ(text(g, g.pi), "(0) -> (1)\n(1) -> (1)\n");
  EXPECT_EQ(text(g, g.incl), "(1) -> (1)\n");
  EXPECT_EQ(text(g, g.phi), "(0) -> (0,1)\n");
  EXPECT_EQ(generatortexts(g), "(1) ");
  EXPECT_NE(out.str().find("Reducing D_1: 1 + 0 reductions made. \n"), std::string::npos)
      << out.str();
  EXPECT_EQ(verification(g), allverified);
}

TEST(Homologygvf3, VerticesOnly) {
  gvf<simplex> g;
  readcomplex("(4) (2)", g);
  capture out(textout), progress(progressout);
  compute(g, 3, programreporter());
  EXPECT_EQ(out.str().find("Reducing D_"), std::string::npos);
  EXPECT_EQ(text(g, g.pi), "(2) -> (2)\n(4) -> (4)\n");
  EXPECT_EQ(text(g, g.incl), "(2) -> (2)\n(4) -> (4)\n");
  EXPECT_EQ(g.phi.size(), 0);
}

// Both ways into algorithm 3, on the complex and on its reduction, reject a first cell below the
// top dimension the same way: the first message, then the error, and nothing of the reduction.
TEST(Homologygvf3, TheFirstCellMustHaveTheTopDimension) {
  testing::silence progress(progressout);
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced" : "plain");
    gvf<simplex> g;
    readcomplex("(9) (0,1)", g);
    capture out(textout);
    const std::string message = testing::thrown([&] { compute(g, 3, programreporter(), reduced); });
    EXPECT_EQ(message, "Trying to add a boundary for dimension out of range");
    EXPECT_EQ(out.str(), "Constructing the chain complex of K...\n");
  }
}

// A level's boundaries added at once give the matrix, the level sizes and the error that adding
// them entry by entry gives: entries listed twice sum (and vanish mod 2), empty columns inside and
// at the end leave the width at the last column with an entry, a zero coefficient only sizes, and
// a matrix that already has entries takes the new ones on top.
TEST(Homologygvf3, BoundariesAddedAtOnceAsEntryByEntry) {
  struct testcase {
    const char* name;
    int modulus;
    std::vector<std::vector<int>> columns;  // per column of level 1: its rows in level 0
    int coefficient;
    bool startwithanentry;
  };
  const std::vector<testcase> cases = {
      {"unsorted and long rows", 2, {{3, 0, 2}, {2, 3}, {0, 1, 2, 3}, {3, 1}}, 1, false},
      {"twice vanishes, thrice stays", 2, {{1, 1}, {0, 2, 0, 0}, {2}}, 1, false},
      {"sums mod 5", 5, {{1, 1, 1}, {0, 1, 0, 0, 0, 0}, {1}}, 3, false},
      {"empty columns inside and last", 2, {{}, {4}, {}, {0, 4}, {}, {}}, 1, false},
      {"zero coefficient", 2, {{2, 5}, {1}}, 0, false},
      {"nothing at all", 2, {{}, {}}, 1, false},
      {"on top of an entry", 2, {{0, 1}, {1, 2}}, 1, true},
  };
  for (const testcase& t : cases) {
    SCOPED_TRACE(t.name);
    setmodulus(t.modulus);
    const modint e(t.coefficient);
    chaincomplex one(1, false, false), all(1, false, false);
    if (t.startwithanentry) {
      one.addboundary(1, 1, 0, modint(1));
      all.addboundary(1, 1, 0, modint(1));
    }
    std::vector<std::size_t> start{0};
    std::vector<int> rows;
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      for (const int r : t.columns[c]) {
        one.addboundary(1, r, static_cast<int>(c), e);
        rows.push_back(r);
      }
      start.push_back(rows.size());
    }
    all.addboundaries(1, start, rows, e);
    EXPECT_EQ(all.boundary(1).numrows(), one.boundary(1).numrows());
    EXPECT_EQ(all.boundary(1).numcolumns(), one.boundary(1).numcolumns());
    EXPECT_EQ(testing::view(all.boundary(1)), testing::view(one.boundary(1)));
    EXPECT_EQ(all.levelsize(0), one.levelsize(0));
    EXPECT_EQ(all.levelsize(1), one.levelsize(1));
  }
  setmodulus(2);
  chaincomplex C(1, false, false);
  const std::vector<std::size_t> start{0, 1};
  EXPECT_EQ(testing::thrown([&] { C.addboundaries(1, start, {-1}, modint(1)); }),
            "Incorrect row number.");
  EXPECT_EQ(testing::thrown([&] { C.addboundaries(2, start, {0}, modint(1)); }),
            "Trying to add a boundary for dimension out of range");
}

// Random complexes with several generators per dimension, until one makes two cycles of one
// dimension start with the same cell: their names must differ and the field must verify.
TEST(Homologygvf3, CoincidingFirstCellsKeepTheNamesApart) {
  int coinciding = 0;
  for (unsigned seed = 1; seed < 400 && coinciding < 3; ++seed) {
    std::ostringstream input;
    std::mt19937 random(seed);
    for (int k = 0; k < 14; ++k) {
      int a = random() % 9, b = random() % 9;
      if (a == b) continue;
      input << "(" << std::min(a, b) << "," << std::max(a, b) << ") ";
    }
    gvf<simplex> g;
    readcomplex(input.str(), g);
    currentpivots().reset();
    compute(g, 3);
    // Count generators whose cycle does not start with the generator's own cell.
    for (const std::uint32_t h : g.generators) {
      const numberchain& cycle = g.incl.imageof(h);
      ASSERT_FALSE(cycle.empty());
      if (*cycle.begin() != h) ++coinciding;
    }
    int incident = 0;
    for (int k = 0; k < g.incl.size(); ++k) incident += g.incl.entryimage(k).empty() ? 0 : 1;
    EXPECT_EQ(incident, g.generators.size()) << input.str();  // every generator has its own cycle
    EXPECT_EQ(verification(g), allverified) << input.str();
  }
  EXPECT_GT(coinciding, 0) << "no random complex made two first cells coincide";
}

}  // namespace
}  // namespace quarn::homology
