#include "homology/homologygvf3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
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

// A complex given cell by cell, each with its dimension and faces (cell numbers), for the fill.
struct listedcomplex {
  std::vector<int> dims;
  std::vector<std::vector<std::uint32_t>> faces;
  int size() const { return static_cast<int>(dims.size()); }
  int dim(int i) const { return dims[static_cast<std::size_t>(i)]; }
  const std::vector<std::uint32_t>& boundary(int i) const {
    return faces[static_cast<std::size_t>(i)];
  }
};

// Every line of a matrix, rows first, as (number, coefficient) pairs in the chain's order.
std::vector<std::vector<std::pair<int, int>>> lines(const sparsematrix& m) {
  std::vector<std::vector<std::pair<int, int>>> all;
  auto add = [&](const chain& c) {
    all.emplace_back();
    for (int i = 0; i < c.size(); ++i) all.back().emplace_back(c.num(i), c.coef(i).value());
  };
  for (int r = 0; r < m.numrows(); ++r) add(m.row(r));
  for (int c = 0; c < m.numcolumns(); ++c) add(m.column(c));
  return all;
}

// The chain complex filled a level at once is the one filled cell by cell, face by face, with
// `addboundary`: on levels of at most 128 cells below (filled from bit sets, rows in one word or
// two), at 129 (the general way), with a face listed twice or a face of another level numbered
// 128 or more (both sent back to the general way), and with cells without faces at the end.
TEST(Homologygvf3, FilledLevelsAsCellByCell) {
  struct testcase {
    const char* name;
    int vertices, edges, triangles, facesoftriangle;
    bool repeat, farface, emptylast;
  };
  const std::vector<testcase> cases = {
      {"rows in two words", 20, 120, 400, 50, false, false, false},
      {"rows in one word", 20, 60, 300, 20, false, false, false},
      {"128 rows", 20, 128, 300, 90, false, false, false},
      {"129 rows", 20, 129, 300, 90, false, false, false},
      {"a face listed twice", 20, 120, 400, 50, true, false, false},
      {"a face numbered 150 in its own level", 200, 120, 400, 50, false, true, false},
      {"cells without faces at the end", 20, 100, 200, 30, false, false, true},
  };
  for (const testcase& t : cases) {
    SCOPED_TRACE(t.name);
    std::mt19937 random(3);
    listedcomplex K;
    auto distinct = [&](int count, int from, std::uint32_t base) {
      std::vector<std::uint32_t> out;
      while (static_cast<int>(out.size()) < count) {
        const std::uint32_t f = base + random() % static_cast<unsigned>(from);
        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
      }
      return out;
    };
    for (int v = 0; v < t.vertices; ++v) K.dims.push_back(0), K.faces.emplace_back();
    const auto firstedge = static_cast<std::uint32_t>(t.vertices);
    for (int e = 0; e < t.edges; ++e)
      K.dims.push_back(1), K.faces.push_back(distinct(2, t.vertices, 0));
    for (int c = 0; c < t.triangles; ++c) {
      std::vector<std::uint32_t> f = distinct(t.facesoftriangle, t.edges, firstedge);
      if (t.repeat && c == t.triangles / 2) f.push_back(f[3]);
      if (t.farface && c == t.triangles / 2) f.push_back(150);  // vertex 150: row 150
      if (t.emptylast && c >= t.triangles - 3) f.clear();
      K.dims.push_back(2), K.faces.push_back(f);
    }
    setmodulus(2);
    chaincomplex filled(2, false, false), reference(2, false, false);
    std::vector<std::vector<std::uint32_t>> levelcells;
    detail::fillchaincomplex(K, filled, levelcells);
    std::vector<int> levelnumber, levelsize(3, 0);
    for (int i = 0; i < K.size(); ++i) {
      const int d = K.dim(i);
      levelnumber.push_back(levelsize[static_cast<std::size_t>(d)]++);
      for (const std::uint32_t f : K.boundary(i))
        reference.addboundary(d, levelnumber[f], levelnumber.back(), modint(1));
    }
    for (int q = 0; q <= 2; ++q) reference.definelevel(q, levelsize[static_cast<std::size_t>(q)]);
    for (int q = 0; q <= 2; ++q) {
      EXPECT_EQ(levelcells[static_cast<std::size_t>(q)].size(),
                static_cast<std::size_t>(levelsize[static_cast<std::size_t>(q)]));
      EXPECT_EQ(filled.levelsize(q), reference.levelsize(q)) << "level " << q;
      EXPECT_EQ(filled.boundary(q).numrows(), reference.boundary(q).numrows()) << "level " << q;
      EXPECT_TRUE(lines(filled.boundary(q)) == lines(reference.boundary(q))) << "level " << q;
    }
  }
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
