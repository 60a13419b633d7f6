// Closing a complex under faces: the order of the cells and of the registered points is that of
// closing one cell after the other, high-dimensional cells close quickly, and a closure too large
// for a complex is refused before it starts.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/filteredcomplex.h"

namespace quarn::homology {
namespace {

using testing::thrown;

template <class cell>
std::string written(const cell& c) {
  std::ostringstream out;
  out << c;
  return out.str();
}

// The closure done the plain way, one cell at a time, on the written forms: the cells in element
// order, or the error text.
template <class cell>
std::vector<std::string> plainclosure(const std::vector<cell>& input) {
  std::vector<cell> cells;
  std::map<std::string, int> number;
  auto add = [&](const cell& c) {
    const auto [at, added] = number.emplace(written(c), static_cast<int>(cells.size()));
    if (added) cells.push_back(c);
    return at->second;
  };
  for (const cell& c : input) add(c);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const cell c = cells[i];
    for (int j = 0; j < c.facecount(); ++j)
      if (add(c.face(j)) < static_cast<int>(i))
        return {"Boundary cell appears too early in the filter."};
  }
  std::vector<std::string> out;
  for (const cell& c : cells) out.push_back(written(c));
  return out;
}

template <class cell>
std::vector<std::string> closure(const std::vector<cell>& input) {
  filteredcomplex<cell> K;
  for (const cell& c : input) K.add(c);
  try {
    K.addboundaries();
  } catch (const char* text) {
    return {text};
  }
  std::vector<std::string> out;
  for (int n = K.size() - 1; n >= 0; --n) out.push_back(written(K.cell(n)));
  return out;
}

// Inputs of more cells than one batch of the closure, with cells of several dimensions, and ones
// that are rejected.
TEST(Closure, SameOrderAsOneCellAfterTheOther) {
  std::mt19937 random(5);
  std::vector<cubecell> cubes;
  for (int k = 0; k < 300; ++k) {
    const int c[3] = {static_cast<int>(random() % 9), static_cast<int>(random() % 9),
                      static_cast<int>(random() % 9)};
    cubes.emplace_back(3, c);
  }
  EXPECT_EQ(closure(cubes), plainclosure(cubes));
  const int* corner = cubes[0].leftcorner();
  cubes.emplace_back(3, corner, corner);  // a vertex after the cubes: rejected
  EXPECT_EQ(closure(cubes), plainclosure(cubes));
  EXPECT_EQ(closure(cubes).size(), 1u);

  std::vector<simplex> simplices;
  for (int k = 0; k < 200; ++k) {
    std::vector<int> v;
    for (int x = 0; x < 12; ++x)
      if (random() % 3 == 0) v.push_back(x);
    if (v.size() >= 3) simplices.emplace_back(v);
  }
  const std::vector<std::string> closed = closure(simplices);
  EXPECT_EQ(closed, plainclosure(simplices));
  simplices.insert(simplices.begin(), simplex(std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(closure(simplices), plainclosure(simplices));
}

// Closes `input` (cells of space dimension n) and checks that the points it registered got their
// numbers in the order of closing one cell after the other: point numbers are observable.
// Replaying the corners of the cells in element order, left corner first, gives that order.
void expectpointsincellorder(int n, const std::vector<cubecell>& input, bool grid) {
  const int before = currentpoints().size(n);
  filteredcomplex<cubecell> K;
  for (const cubecell& c : input) K.add(c);
  K.addboundaries();
  EXPECT_EQ(K.ongrid(), grid);
  std::map<std::vector<int>, int> seen;
  for (int k = 0; k < before; ++k) {  // registered earlier: not numbered again
    const int* p = pointcoords(n, k);
    seen.emplace(std::vector<int>(p, p + n), -1);
  }
  std::vector<std::vector<int>> order;
  auto see = [&](const int* p) {
    std::vector<int> v(p, p + n);
    if (seen.emplace(v, static_cast<int>(order.size())).second) order.push_back(v);
  };
  for (int i = K.size() - 1; i >= 0; --i) {
    see(K.cell(i).leftcorner());
    see(K.cell(i).rightcorner());
  }
  ASSERT_EQ(currentpoints().size(n) - before, static_cast<int>(order.size()));
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int* p = pointcoords(n, before + static_cast<int>(k));
    EXPECT_EQ(std::vector<int>(p, p + n), order[k]) << "point " << k;
  }
}

// Squares along three axes, spread too far for a grid: hashed.
TEST(Closure, RegistersPointsInCellOrder) {
  const int n = 21;  // a space dimension no other test uses
  std::vector<int> zero(n, 0);
  std::vector<cubecell> input;
  for (int k = 0; k < 40; ++k) {
    std::vector<int> a = zero;
    a[k % 3] = k;
    std::vector<int> b = a;
    ++b[k % 3];
    ++b[(k + 1) % 3];
    input.emplace_back(n, a.data(), b.data());
  }
  expectpointsincellorder(n, input, false);
}

// On a grid, a face is made from the corners it shares only when its new corner is registered:
// cubes, squares and edges of a small box, some of whose points were registered before by cells
// of another complex (registered, but no corner of an input cell), some not at all.
TEST(Closure, RegistersPointsInCellOrderOnAGrid) {
  const int n = 22;  // a space dimension no other test uses
  std::mt19937 random(7);
  for (int k = 0; k < 30; ++k) {  // points of the box registered before the complex
    std::vector<int> p(n, 0);
    for (int a = 0; a < 3; ++a) p[a] = static_cast<int>(random() % 7);
    cubecell(n, p.data(), p.data());
  }
  std::vector<cubecell> input;
  for (int k = 0; k < 150; ++k) {  // cubes, then faces of some of them
    std::vector<int> a(n, 0);
    for (int x = 0; x < 3; ++x) a[x] = static_cast<int>(random() % 6);
    std::vector<int> b = a;
    for (int x = 0; x < 3; ++x) ++b[x];
    input.emplace_back(n, a.data(), b.data());
  }
  for (int k = 0; k < 10; ++k) input.push_back(input[static_cast<std::size_t>(k)].face(k % 6));
  expectpointsincellorder(n, input, true);
  EXPECT_EQ(closure(input), plainclosure(input));
}

// Which inputs are closed on a grid, and that both ways give the closure of one cell after the
// other, failures included.
TEST(Closure, GridOrHashingTheSameClosure) {
  struct gridcase {
    const char* name;
    std::vector<std::vector<int>> cells;  // left corner, then right corner
    bool grid;
  };
  std::vector<gridcase> cases = {
      {"squares filling a box", {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}}, true},
      {"squares not filling their box", {{0, 0, 1, 1}, {1, 1, 2, 2}}, false},
      {"one far square: the box outgrows the closure", {{0, 0, 1, 1}, {500, 0, 501, 1}}, false},
      {"a far cube beside a packed block: the box is smaller than a table for the closure",
       {{0, 0, 0, 1, 1, 1},
        {1, 0, 0, 2, 1, 1},
        {0, 1, 0, 1, 2, 1},
        {1, 1, 0, 2, 2, 1},
        {0, 0, 1, 1, 1, 2},
        {1, 0, 1, 2, 1, 2},
        {0, 1, 1, 1, 2, 2},
        {1, 1, 1, 2, 2, 2},
        {0, 0, 3, 1, 1, 4}},
       true},
      {"an interval of length 2", {{0, 0, 1, 1}, {1, 0, 3, 1}}, false},
      {"a decreasing interval", {{0, 0, 1, 1}, {2, 0, 1, 1}}, false},
      {"two space dimensions", {{0, 0, 1, 1}, {4, 5}}, false},
      {"an empty cell among them", {{0, 0, 1, 1}, {}}, false},
      {"a vertex after squares: rejected",
       {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}, {1, 1, 1, 1}},
       true},
      {"an edge before its square: rejected", {{0, 1, 1, 1}, {0, 0, 1, 1}}, true},
      {"a square, then its edge", {{0, 0, 1, 1}, {0, 1, 1, 1}}, true},
      {"a vertex", {{3, 3, 3, 3}}, true},
      {"vertices only, apart", {{3, 3, 3, 3}, {1, 1, 1, 1}}, false},
      {"negative corners", {{-2, -2, -1, -1}, {-1, -2, 0, -1}}, true},
  };
  // A packed block of 5^4 hypercubes (14641 cells closed) and one more at 4th coordinate t, 81
  // cells apart: the box of 1331 (2 t + 3) entries fits three times the closure, 44166, up to
  // t = 15, and no more from t = 16 on, while it stays below 50706, the cells' closures summed.
  for (const int t : {15, 16}) {
    gridcase block{t == 15 ? "a far hypercube beside a packed block, box within three closures"
                           : "a far hypercube beside a packed block, box beyond three closures",
                   {},
                   t == 15};
    for (int k = 0; k <= 625; ++k) {
      std::vector<int> c = {k % 5, k / 5 % 5, k / 25 % 5, k / 125};
      if (k == 625) c = {0, 0, 0, t};
      for (int a = 0; a < 4; ++a) c.push_back(c[static_cast<std::size_t>(a)] + 1);
      block.cells.push_back(c);
    }
    cases.push_back(block);
  }
  for (const gridcase& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<cubecell> input;
    for (const std::vector<int>& c : k.cells) {
      const int n = static_cast<int>(c.size() / 2);
      input.emplace_back(n, c.data(), c.data() + n);
    }
    filteredcomplex<cubecell> K;
    for (const cubecell& c : input) K.add(c);
    try {
      K.addboundaries();
    } catch (const char*) {
    }
    EXPECT_EQ(K.ongrid(), k.grid);
    EXPECT_EQ(closure(input), plainclosure(input));
  }
}

// Cells added to a closed grid complex: those of the box stay on the grid, the first one outside
// moves the complex to hashing; no number changes either way, and lookups answer the same.
TEST(Closure, AddingToAGridComplex) {
  const int square[4] = {0, 0, 1, 1};
  filteredcomplex<cubecell> K;
  K.add(cubecell(2, square, square + 2));
  K.addboundaries();
  ASSERT_TRUE(K.ongrid());
  ASSERT_EQ(K.size(), 9);
  std::vector<cubecell> cells;
  for (int k = 8; k >= 0; --k) cells.push_back(K.cell(k));  // element order
  const int inside[2] = {1, 0};
  const int outside[4] = {1, 0, 2, 1};
  const int far[3] = {0, 0, 0};
  // Not in the complex: outside the box, another space dimension, a longer interval.
  EXPECT_EQ(K.number(cubecell(2, outside, outside + 2)), -1);
  EXPECT_EQ(K.number(cubecell(3, far, far)), -1);
  const int longer[4] = {0, 0, 2, 0};
  EXPECT_EQ(K.number(cubecell(2, longer, longer + 2)), -1);
  EXPECT_EQ(K.add(cells[3]), 3);
  EXPECT_EQ(K.size(), 9);
  EXPECT_EQ(K.number(cells[3]), 5);
  EXPECT_EQ(K.add(cubecell(2, inside, inside)), 6);  // present: the vertex [1]x[0]
  EXPECT_TRUE(K.ongrid());
  EXPECT_EQ(K.add(cubecell(2, outside, outside + 2)), 9);
  EXPECT_FALSE(K.ongrid());
  EXPECT_EQ(K.size(), 10);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(K.add(cells[static_cast<std::size_t>(k)]), k);
    EXPECT_EQ(K.number(cells[static_cast<std::size_t>(k)]), 9 - k);
  }
  EXPECT_EQ(thrown([&] { K.cell(10); }), "Wrong number of a cell in a filtered complex.");
  EXPECT_EQ(thrown([&] { K.cell(-1); }), "Trying to get an element out of range.");
  // The new square's shared edge is present with a lower number: rejected, as when hashing.
  EXPECT_EQ(thrown([&] { K.addboundaries(); }), "Boundary cell appears too early in the filter.");
}

// Out-of-range cell numbers fail alike on a grid.
TEST(Closure, CellNumbersOutOfRangeOnAGrid) {
  const int square[4] = {0, 0, 1, 1};
  filteredcomplex<cubecell> K;
  K.add(cubecell(2, square, square + 2));
  K.addboundaries();
  ASSERT_TRUE(K.ongrid());
  EXPECT_EQ(thrown([&] { K.cell(9); }), "Wrong number of a cell in a filtered complex.");
  EXPECT_EQ(thrown([&] { K.cell(-1); }), "Trying to get an element out of range.");
  EXPECT_EQ(K.number(K.cell(8)), 8);
}

TEST(Closure, HighDimensionalCells) {
  std::vector<int> v;
  for (int i = 0; i <= 14; ++i) v.push_back(i);
  filteredcomplex<simplex> S;
  S.add(simplex(v));
  S.addboundaries();
  EXPECT_EQ(S.size(), 32767);
  const int c[10] = {};
  filteredcomplex<cubecell> C;
  C.add(cubecell(10, c));
  C.addboundaries();
  EXPECT_EQ(C.size(), 59049);
  for (int n = 0; n < C.size(); ++n) {  // faces first, every face present
    const cubecell& cell = C.cell(n);
    for (int j = 0; j < cell.facecount(); ++j) {
      const int f = C.number(cell.face(j));
      ASSERT_GE(f, 0);
      ASSERT_LT(f, n);
    }
  }
}

// A cell whose own closure exceeds what a complex holds is refused before any face is made.
TEST(Closure, TooLargeAClosureIsRefusedAtOnce) {
  EXPECT_EQ(filteredcomplex<simplex>::maxcells, 1431655750);
  struct limitcase {
    int vertices;
    std::string text;
  };
  const std::string tail = " cells, more than the 1431655750 a complex can hold.";
  const std::vector<limitcase> simplices = {
      {31, "30 has 2147483647" + tail},
      {41, "40 has 2199023255551" + tail},
      {100, "99 has more than 2^62" + tail},
  };
  for (const limitcase& k : simplices) {
    std::vector<int> v;
    for (int i = 0; i < k.vertices; ++i) v.push_back(i);
    filteredcomplex<simplex> K;
    K.add(simplex(std::vector<int>{0, 1}));
    K.add(simplex(v));
    EXPECT_EQ(thrown([&] { K.addboundaries(); }),
              "Too many cells in the complex: the closure of a cell of dimension " + k.text);
    EXPECT_EQ(K.size(), 2);
  }
  const int c[maxspacedim] = {};
  filteredcomplex<cubecell> K;
  K.add(cubecell(maxspacedim, c));
  const int before = currentpoints().size(maxspacedim);
  EXPECT_EQ(thrown([&] { K.addboundaries(); }),
            "Too many cells in the complex: the closure of a cell of dimension 25 has "
            "847288609443" +
                tail);
  EXPECT_EQ(K.size(), 1);
  EXPECT_EQ(currentpoints().size(maxspacedim), before);
  // 3^19 cells pass the check (the run would then take its time).
  EXPECT_LT(closuresize(cubecell(19, c)), filteredcomplex<cubecell>::maxcells);
  EXPECT_GT(closuresize(cubecell(20, c)), filteredcomplex<cubecell>::maxcells);
}

}  // namespace
}  // namespace quarn::homology
