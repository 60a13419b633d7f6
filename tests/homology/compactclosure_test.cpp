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
#include "support/threadpool.h"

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
  int inputs = 0;  // the cells before the closure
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

struct closurecase {
  const char* name;
  std::vector<simplex> input;
  bool compact;  // whether the sorting closure takes it
};

// Complexes of every kind the sorting closure meets: cases[7] is large enough for progress calls,
// cases[8] passes with cells listed after their faces and cases[9] fails as too early.
std::vector<closurecase> closurecases() {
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
  // One vertex in every edge: a face met by more cells than a task takes.
  std::vector<simplex> star;
  for (int k = 1; k <= 300; ++k) star.push_back(simplex(std::vector<int>{0, k}));
  cases.push_back({"a star of edges", star, true});
  // Triangles on one vertex, the others far apart: most faces fall into the first vertex's bucket,
  // the rest into buckets of their own across the whole range of vertex words.
  std::vector<simplex> cone;
  for (int k = 1; k <= 200; ++k)
    cone.push_back(simplex(std::vector<int>{-1000, 9973 * k, 9973 * (k + 1)}));
  cases.push_back({"a cone of triangles on one vertex", cone, true});
  return cases;
}

TEST(Compactclosure, NumbersRecordsFailsAndReportsAsTheHashedClosure) {
  const std::vector<closurecase> cases = closurecases();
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
  // A complex whose closure failed in its second generation is not closed again, and its cells
  // outside the generation met are out of range, not read from a record that was never made.
  filteredcomplex<simplex> K;
  K.add(simplex(std::vector<int>{0, 1, 2}));
  K.add(simplex(std::vector<int>{0}));  // met again by the edges (0,2) and (0,1)
  EXPECT_EQ(testing::thrown([&] { K.addboundaries(); }),
            "Boundary cell appears too early in the filter.");
  EXPECT_EQ(testing::thrown([&] { K.cell(K.size() - 1); }),
            "Trying to get an element out of range.");
  EXPECT_EQ(testing::thrown([&] { K.addboundaries(); }),
            "The complex was left partly closed by a failed closure.");
}

// The record in element order as `filteredcomplex` turns it for the closed cells to be read:
// in filter order, as filter numbers.
closedrecord infilterorder(const std::vector<std::uint64_t>& offsets,
                           const std::vector<std::uint32_t>& faces, int size,
                           std::vector<std::uint32_t>& filteroffsets,
                           std::vector<std::uint32_t>& filterfaces) {
  filteroffsets.assign(1, 0);
  filterfaces.clear();
  const std::uint32_t last = static_cast<std::uint32_t>(size - 1);
  for (int k = size - 1; k >= 0; --k) {
    for (std::uint64_t f = offsets[static_cast<std::size_t>(k)];
         f < offsets[static_cast<std::size_t>(k) + 1]; ++f)
      filterfaces.push_back(last - faces[f]);
    filteroffsets.push_back(static_cast<std::uint32_t>(filterfaces.size()));
  }
  return {filteroffsets.data(), filterfaces.data()};
}

// The closure of `input` on `pool` in tasks of `grain`, with room for `limit` cells.
closed closeon(const std::vector<simplex>& input, threadpool* pool, long long grain, int limit) {
  hashset<simplex> cells(1024);
  for (const simplex& s : input) cells.insert(s);
  compactclosure<simplex> closure;
  closed out;
  out.compact = closure.cover(cells);
  if (!out.compact) return out;
  out.inputs = closure.size();
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> faces;
  progresscalls.clear();
  out.failure = testing::thrown(
      [&] { closure.close(recordprogress, offsets, faces, limit, full, pool, grain); });
  out.progress = progresscalls;
  if (!out.failure.empty()) return out;
  offsets.push_back(faces.size());
  std::vector<std::uint32_t> filteroffsets;
  std::vector<std::uint32_t> filterfaces;
  const closedrecord record =
      infilterorder(offsets, faces, closure.size(), filteroffsets, filterfaces);
  for (int k = 0; k < closure.size(); ++k) out.cells.push_back(written(closure.element(k, record)));
  for (int k = 0; k < closure.size(); ++k)
    out.faces.emplace_back(
        faces.begin() + static_cast<long>(offsets[static_cast<std::size_t>(k)]),
        faces.begin() + static_cast<long>(offsets[static_cast<std::size_t>(k) + 1]));
  return out;
}

// On several threads, in tasks small enough that faces, groups of equal faces and the failing
// cell fall across their borders, the closure gives what one thread gives: the same cells and
// numbers, record, failure and progress calls, also when the complex fills up on the way.
TEST(Compactclosure, TheSameOnAnyNumberOfThreads) {
  threadpool pool(4);
  for (const closurecase& c : closurecases()) {
    if (!c.compact) continue;
    SCOPED_TRACE(c.name);
    const closed one = closeon(c.input, nullptr, 1 << 16, 1 << 30);
    ASSERT_TRUE(one.compact);
    // Room for all, for all but one, and for half the new cells.
    std::vector<int> limits = {1 << 30};
    const int size = static_cast<int>(one.cells.size());
    if (one.failure.empty() && size > one.inputs) {
      limits.push_back(size - 1);
      limits.push_back((size + one.inputs) / 2);
    }
    for (const int limit : limits) {
      const closed reference = closeon(c.input, nullptr, 1 << 16, limit);
      if (limit < size) {
        EXPECT_EQ(reference.failure, "full");
      }
      for (const long long grain : {1LL, 3LL, 64LL}) {
        SCOPED_TRACE(testing::written(limit) + " cells, tasks of " + testing::written(grain));
        const closed threads = closeon(c.input, &pool, grain, limit);
        EXPECT_EQ(threads.failure, reference.failure);
        EXPECT_EQ(threads.cells, reference.cells);
        EXPECT_EQ(threads.faces, reference.faces);
        EXPECT_EQ(threads.progress, reference.progress);
      }
    }
  }
}

// After the closure, lookups and additions find the cells by their numbers (the table is made on
// demand), the cells are read back before and after an addition, and a second closure closes
// what was added and the cells closed before.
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
  // The closed cells are still read from the record, the added one as it was given.
  EXPECT_EQ(written(K.cell(0)), "(3,4)");
  EXPECT_EQ(written(K.cell(1)), "(0)");
  EXPECT_EQ(written(K.cell(7)), "(0,1,2)");
  K.addboundaries();
  EXPECT_EQ(K.size(), 10);
  EXPECT_EQ(written(K.cell(0)), "(3)");
  EXPECT_EQ(K.number(simplex(std::vector<int>{3})), 0);
  ASSERT_NE(K.recordedfaces(), nullptr);
}

}  // namespace
}  // namespace quarn::homology
