#include "homology/homologygvf3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cells/simplex.h"
#include "homology/fixtures.h"
#include "homology/homologygvf.h"

namespace quarn::homology {
namespace {

using testing::allverified;
using testing::capture;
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
  filteredcomplex<simplex> K;
  readcomplex("(0,1)", K);  // filter order (0), (1), (0,1)
  gvf<simplex> g;
  capture out(textout), progress(progressout);
  homologygvf(K, g.H, g.pi, g.incl, g.phi, 3);
  EXPECT_EQ(text(g.pi), "(0) -> (1)\n(1) -> (1)\n");
  EXPECT_EQ(text(g.incl), "(1) -> (1)\n");
  EXPECT_EQ(text(g.phi), "(0) -> (0,1)\n");
  ASSERT_EQ(g.H.size(), 1);
  EXPECT_EQ(text(g.H.element(0)), "(1)");
  EXPECT_NE(out.str().find("Reducing D_1: 1 + 0 reductions made. \n"), std::string::npos)
      << out.str();
  EXPECT_EQ(verification(K, g), allverified);
}

TEST(Homologygvf3, VerticesOnly) {
  filteredcomplex<simplex> K;
  readcomplex("(4) (2)", K);
  gvf<simplex> g;
  capture out(textout), progress(progressout);
  homologygvf(K, g.H, g.pi, g.incl, g.phi, 3);
  EXPECT_EQ(out.str().find("Reducing D_"), std::string::npos);
  EXPECT_EQ(text(g.pi), "(2) -> (2)\n(4) -> (4)\n");
  EXPECT_EQ(text(g.incl), "(2) -> (2)\n(4) -> (4)\n");
  EXPECT_EQ(g.phi.size(), 0);
}

TEST(Homologygvf3, TheFirstCellMustHaveTheTopDimension) {
  filteredcomplex<simplex> K;
  readcomplex("(9) (0,1)", K);
  gvf<simplex> g;
  testing::silence out(textout), progress(progressout);
  std::string message;
  try {
    homologygvf(K, g.H, g.pi, g.incl, g.phi, 3);
  } catch (const char* thrown) {
    message = thrown;
  }
  EXPECT_EQ(message, "Trying to add a boundary for dimension out of range");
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
    filteredcomplex<simplex> K;
    readcomplex(input.str(), K);
    gvf<simplex> g;
    testing::silence out(textout), progress(progressout);
    currentpivots().reset();
    homologygvf(K, g.H, g.pi, g.incl, g.phi, 3);
    // Count generators whose cycle does not start with the generator's own cell.
    for (int k = 0; k < g.H.size(); ++k) {
      const cellchain<simplex> cycle = g.incl.imageof(g.H.element(k));
      ASSERT_FALSE(cycle.empty());
      if (!(cycle.element(0) == g.H.element(k))) ++coinciding;
    }
    int incident = 0;
    for (int k = 0; k < g.incl.size(); ++k) incident += g.incl.entryimage(k).empty() ? 0 : 1;
    EXPECT_EQ(incident, g.H.size()) << input.str();  // every generator has its own cycle
    EXPECT_EQ(verification(K, g), allverified) << input.str();
  }
  EXPECT_GT(coinciding, 0) << "no random complex made two first cells coincide";
}

}  // namespace
}  // namespace quarn::homology
