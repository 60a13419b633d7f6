// The closure of simplices by sorting against the breadth-first hashed closure: the same cells
// with the same numbers, the same recorded faces, the same failures and the same progress calls.

#include "homology/compactclosure.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "cells/simplex.h"
#include "containers/hashset.h"
#include "homology/filteredcomplex.h"

namespace quarn::homology {
namespace {

using testing::written;

std::vector<int> progresscalls;
void recordprogress(int n) { progresscalls.push_back(n); }

struct closed {
  std::vector<std::string> cells;  // in element order
  std::vector<std::vector<std::uint32_t>> faces;
  std::string failure;
  std::vector<int> progress;
  bool compact = false;
};

closed closewith(const std::vector<simplex>& input, bool hashed) {
  filteredcomplex<simplex> K;
  for (const simplex& s : input) K.add(s);
  progresscalls.clear();
  closed out;
  try {
    if (hashed)
      K.addboundarieshashed(recordprogress);
    else
      K.addboundaries(recordprogress);
  } catch (const char* text) {
    out.failure = text;
  }
  out.progress = progresscalls;
  out.compact = K.compactlyclosed();
  if (!out.failure.empty()) return out;  // the complex is left partly closed: not compared
  for (int n = K.size() - 1; n >= 0; --n) out.cells.push_back(written(K.cell(n)));
  const boundaryoffsets offsets = K.recordedoffsets();
  const std::uint32_t* faces = K.recordedfaces();
  for (int n = 0; n < K.size(); ++n)
    out.faces.emplace_back(faces + offsets[n], faces + offsets[n + 1]);
  return out;
}

// `count` simplices on vertices 0 .. vertices - 1, of dimensions low .. high, each with sorted
// distinct random vertices.
std::vector<simplex> randomsimplices(unsigned seed, int vertices, int count, int low, int high) {
  std::mt19937 random(seed);
  std::vector<simplex> out;
  for (int k = 0; k < count; ++k) {
    const int d = low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    std::vector<int> v;
    while (static_cast<int>(v.size()) <= d) {
      const int x = static_cast<int>(random() % static_cast<unsigned>(vertices));
      bool seen = false;
      for (const int y : v) seen = seen || y == x;
      if (!seen) v.push_back(x);
    }
    std::sort(v.begin(), v.end());
    out.emplace_back(v);
  }
  return out;
}

// The triangles of an n x n grid of squares with vertex numbers spread out, as many an input
// is: over 65536 cells in all, so that the progress is reported along the way.
std::vector<simplex> gridtriangles(int n) {
  std::vector<simplex> out;
  auto at = [n](int i, int j) { return 7 * (i * (n + 1) + j) + 3; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      out.emplace_back(std::vector<int>{at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      out.emplace_back(std::vector<int>{at(i, j), at(i + 1, j), at(i + 1, j + 1)});
    }
  return out;
}

TEST(Compactclosure, NumbersRecordsFailsAndReportsAsTheHashedClosure) {
  struct closurecase {
    const char* name;
    std::vector<simplex> input;
    bool compact;  // whether the sorting closure takes it
  };
  std::vector<closurecase> cases = {
      {"triangles sharing many faces", randomsimplices(1, 12, 200, 2, 2), true},
      {"triangles on many vertices", randomsimplices(2, 400, 300, 2, 2), true},
      {"edges and vertices, mixed", randomsimplices(3, 40, 100, 0, 1), true},
      {"dimensions 0 to 4, mixed: mostly rejected", randomsimplices(4, 30, 60, 0, 4), true},
      {"tetrahedra", randomsimplices(5, 25, 150, 3, 3), true},
      {"dimensions 5 to 8", randomsimplices(6, 14, 12, 5, 8), true},
      {"a simplex of dimension 9: hashed", randomsimplices(7, 14, 3, 9, 9), false},
      {"a grid of triangles", gridtriangles(150), true},
  };
  // Cells listed with faces of theirs after them pass; a vertex after the triangles fails.
  std::vector<simplex> listed = randomsimplices(8, 20, 80, 2, 2);
  for (int k = 0; k < 10; ++k) listed.push_back(listed[static_cast<std::size_t>(k)].face(k % 3));
  cases.push_back({"triangles, then some of their edges", listed, true});
  listed.push_back(simplex(std::vector<int>{listed[0][0]}));
  cases.push_back({"triangles, their edges, then a vertex", listed, true});
  std::vector<simplex> negative = randomsimplices(9, 50, 100, 1, 3);
  for (simplex& s : negative) {
    std::vector<int> v;
    for (int k = 0; k <= s.dim(); ++k) v.push_back(s[k] - 25);
    s = simplex(v);
  }
  cases.push_back({"negative vertex numbers", negative, true});

  for (const closurecase& c : cases) {
    SCOPED_TRACE(c.name);
    const closed hashed = closewith(c.input, true);
    const closed sorted = closewith(c.input, false);
    EXPECT_FALSE(hashed.compact);
    EXPECT_EQ(sorted.compact, c.compact);
    EXPECT_EQ(sorted.failure, hashed.failure);
    EXPECT_EQ(sorted.cells, hashed.cells);
    EXPECT_EQ(sorted.faces, hashed.faces);
    EXPECT_EQ(sorted.progress, hashed.progress);
  }
  // The cases show what they are meant to: both outcomes, and progress along the way.
  EXPECT_EQ(closewith(cases[8].input, false).failure, "");
  EXPECT_EQ(closewith(cases[9].input, false).failure,
            "Boundary cell appears too early in the filter.");
  EXPECT_GE(closewith(cases[7].input, false).progress.size(), 2u);
}

[[noreturn]] void full() { throw "full"; }

// A complex that would outgrow its limit fails where the breadth-first closure would: the
// triangle (0,1,2) and then its vertex (0) fail as too early when the edge (0,2), element 3,
// meets (0), element 1; with room for only 6 cells the vertex (1), to be appended as element 6
// while the edge (1,2) before it is closed, fails first.
TEST(Compactclosure, TheFirstFailureOfTheBreadthFirstClosure) {
  const struct {
    int limit;
    std::string failure;
  } cases[] = {
      {7, "Boundary cell appears too early in the filter."},
      {6, "full"},
  };
  for (const auto& c : cases) {
    hashset<simplex> cells(1024);
    cells.insert(simplex(std::vector<int>{0, 1, 2}));
    cells.insert(simplex(std::vector<int>{0}));
    compactclosure<simplex> closure;
    ASSERT_TRUE(closure.cover(cells));
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint32_t> faces;
    EXPECT_EQ(testing::thrown([&] { closure.close(nullptr, offsets, faces, c.limit, full); }),
              c.failure)
        << c.limit;
  }
  hashset<simplex> cells(1024);
  cells.insert(simplex(std::vector<int>{0, 1, 2}));
  compactclosure<simplex> closure;
  ASSERT_TRUE(closure.cover(cells));
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> faces;
  EXPECT_EQ(testing::thrown([&] { closure.close(nullptr, offsets, faces, 7, full); }), "");
  EXPECT_EQ(closure.size(), 7);  // exactly the room there is
}

// After the closure, lookups and additions find the cells by their numbers (the table is made on
// demand), and a second closure closes what was added.
TEST(Compactclosure, LookupsAndAdditionsAfterTheClosure) {
  filteredcomplex<simplex> K;
  K.add(simplex(std::vector<int>{0, 1, 2}));
  K.addboundaries();
  ASSERT_TRUE(K.compactlyclosed());
  ASSERT_EQ(K.size(), 7);
  for (int n = 0; n < K.size(); ++n) EXPECT_EQ(K.number(K.cell(n)), n);
  EXPECT_EQ(K.number(simplex(std::vector<int>{1, 3})), -1);
  EXPECT_EQ(K.add(simplex(std::vector<int>{0, 2})), 2);  // present: its element number
  EXPECT_EQ(K.add(simplex(std::vector<int>{3, 4})), 7);
  EXPECT_EQ(K.recordedfaces(), nullptr);
  K.addboundaries();
  EXPECT_EQ(K.size(), 10);
  EXPECT_EQ(written(K.cell(0)), "(3)");
  EXPECT_EQ(K.number(simplex(std::vector<int>{3})), 0);
  ASSERT_NE(K.recordedfaces(), nullptr);
}

}  // namespace
}  // namespace quarn::homology
