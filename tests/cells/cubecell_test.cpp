#include "cells/cubecell.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"

namespace quarn::homology {
namespace {

cubecell cube(const std::string& text) {
  std::istringstream in(text);
  cubecell c;
  in >> c;
  return c;
}

using testing::written;

std::vector<std::string> faces(const cubecell& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.facecount(); ++i) out.push_back(written(c.face(i)));
  return out;
}

using testing::thrown;

TEST(Cubecell, FacesInOrder) {
  struct facecase {
    std::string cell;
    int dim;
    std::vector<std::string> faces;
  };
  const std::vector<facecase> cases = {
      {"[0,1]x[0,1]", 2, {"[1]x[0,1]", "[0,1]x[1]", "[0]x[0,1]", "[0,1]x[0]"}},
      // Degenerate directions are skipped when counting directions.
      {"[0,1]x[5]x[2,3]", 2, {"[1]x[5]x[2,3]", "[0,1]x[5]x[3]", "[0]x[5]x[2,3]", "[0,1]x[5]x[2]"}},
      {"[7]x[3,4]", 1, {"[7]x[4]", "[7]x[3]"}},
      {"[2,0]", 1, {"[0]", "[2]"}},  // a decreasing interval keeps its order
      {"(0,0,0)",
       3,
       {"[1]x[0,1]x[0,1]", "[0,1]x[1]x[0,1]", "[0,1]x[0,1]x[1]", "[0]x[0,1]x[0,1]",
        "[0,1]x[0]x[0,1]", "[0,1]x[0,1]x[0]"}},
      {"[2]x[3]", 0, {}},
      {"[]", -1, {}},
  };
  for (const facecase& k : cases) {
    const cubecell c = cube(k.cell);
    EXPECT_EQ(c.dim(), k.dim) << k.cell;
    EXPECT_EQ(c.facecount(), static_cast<int>(k.faces.size())) << k.cell;
    EXPECT_EQ(faces(c), k.faces) << k.cell;
    for (int i = 0; i < c.facecount(); ++i) EXPECT_EQ(c.face(i).dim(), k.dim - 1) << k.cell;
  }
}

TEST(Cubecell, FaceOutOfRangeFails) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"[0,1]x[0,1]", -1}, {"[0,1]x[0,1]", 4}, {"[0,1]x[5]", 2}, {"[2]x[3]", 0}, {"[]", 0}};
  for (const auto& [text, i] : cases) {
    const cubecell c = cube(text);
    EXPECT_EQ(thrown([&] { (void)c.face(i); }), "Wrong boundary element requested.")
        << text << " face " << i;
  }
}

TEST(Cubecell, VertexAndEmptyCell) {
  const cubecell v = cube("[2]x[3]");
  EXPECT_EQ(v.dim(), 0);
  EXPECT_EQ(v.spacedim(), 2);
  EXPECT_EQ(v.leftpoint(), v.rightpoint());
  EXPECT_EQ(v.left(0), 2);
  EXPECT_EQ(v.right(1), 3);

  const cubecell e;
  EXPECT_EQ(e.dim(), -1);
  EXPECT_EQ(e.spacedim(), 0);
  EXPECT_EQ(e.facecount(), 0);
  EXPECT_EQ(written(e), "[]");
  EXPECT_EQ(hashvalue(e), 0);
  EXPECT_EQ(hashstep(e), 0);
  EXPECT_EQ(e.leftcorner(), nullptr);
  const int c[] = {1, 2};
  EXPECT_EQ(cubecell(0, c), e);
  EXPECT_EQ(cubecell(-1, c, c), e);
  EXPECT_EQ(cube("()"), e);
}

TEST(Cubecell, CornersAndCoordinates) {
  const int a[] = {4, -6, 2};
  const int b[] = {5, -6, 0};
  const cubecell c(3, a, b);
  EXPECT_EQ(c.dim(), 2);
  EXPECT_EQ(c.spacedim(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.left(i), a[i]);
    EXPECT_EQ(c.right(i), b[i]);
  }
  EXPECT_EQ(written(c), "[4,5]x[-6]x[2,0]");
  EXPECT_EQ(written(cubecell(3, a)), "[4,5]x[-6,-5]x[2,3]");
  const int big[maxspacedim + 1] = {};
  EXPECT_EQ(thrown([&] { cubecell(maxspacedim + 1, big); }), "Dimension too high.");
  EXPECT_EQ(thrown([&] { cubecell(maxspacedim + 1, big, big); }), "Dimension too high.");
  EXPECT_EQ(cubecell(maxspacedim, big).dim(), maxspacedim);
}

TEST(Cubecell, EqualityIsEqualityOfCorners) {
  EXPECT_EQ(cube("[0,1]x[2]"), cube("[0,1]x[2]"));
  EXPECT_EQ(cube("(0,2)"), cube("[0,1]x[2,3]"));
  const std::vector<std::string> different = {"[0,1]x[2]",     "[1,0]x[2]", "[0,1]x[2,3]",
                                              "[0,1]x[2]x[0]", "[0,1]",     "[]"};
  for (std::size_t i = 0; i < different.size(); ++i)
    for (std::size_t j = 0; j < different.size(); ++j)
      EXPECT_EQ(cube(different[i]) == cube(different[j]), i == j)
          << different[i] << " vs " << different[j];
  EXPECT_TRUE(cube("[0,1]") != cube("[1]"));
}

// The hashes use the whole cell: the full cubes of a box, which have pairwise different left
// corners, get pairwise different values; every cell of the closed box a different pair; and
// the cells that share a left corner still start apart. The former hashes, from three masked
// coordinates, gave 128 values to the 10^6 cubes of a 100^3 box.
TEST(Cubecell, HashesUseTheWholeCell) {
  const int k = 12;
  std::set<int> values, cubevalues;
  std::set<std::pair<int, int>> pairs;
  std::vector<cubecell> cells;
  for (int x = 0; x < k; ++x)
    for (int y = 0; y < k; ++y)
      for (int z = 0; z < k; ++z) {
        const int c[3] = {x + 5000, y - 7, z};
        cells.emplace_back(3, c);
        cubevalues.insert(hashvalue(cells.back()));
        pairs.insert({hashvalue(cells.back()), hashstep(cells.back())});
        values.insert(hashvalue(cells.back()));
      }
  EXPECT_EQ(cubevalues.size(), static_cast<std::size_t>(k * k * k));
  for (std::size_t i = 0; i < cells.size(); ++i)  // the faces, breadth first
    for (int j = 0; j < cells[i].facecount(); ++j) {
      const cubecell f = cells[i].face(j);
      if (pairs.insert({hashvalue(f), hashstep(f)}).second) {
        cells.push_back(f);
        values.insert(hashvalue(f));
      }
    }
  std::set<std::pair<int, int>> distinct;
  for (const cubecell& c : cells) distinct.insert({c.leftpoint(), c.rightpoint()});
  EXPECT_EQ(pairs.size(), distinct.size());  // no two different cells share both words
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>((2 * k + 1) * (2 * k + 1) * (2 * k + 1)));
  EXPECT_GT(values.size(), distinct.size() * 4 / 5);
  // Reading a cell again gives equal hashes; the empty cell hashes to 0 and 0.
  for (const char* text : {"[5,6]", "[-1,0]x[7,8]", "[1,2]x[3]x[400,402]x[8192,32768]"}) {
    EXPECT_EQ(hashvalue(cube(text)), hashvalue(cube(text))) << text;
    EXPECT_EQ(hashstep(cube(text)), hashstep(cube(text))) << text;
  }
  EXPECT_EQ(hashvalue(cubecell()), 0);
  EXPECT_EQ(hashstep(cubecell()), 0);
}

TEST(Cubecell, ClosureSize) {
  EXPECT_EQ(closuresize(cubecell()), 0);
  EXPECT_EQ(closuresize(cube("[3]x[4]")), 1);
  EXPECT_EQ(closuresize(cube("[0,1]x[2]x[5,3]")), 9);
  const int c[maxspacedim] = {};
  EXPECT_EQ(closuresize(cubecell(10, c)), 59049);
  EXPECT_EQ(closuresize(cubecell(maxspacedim, c)), 847288609443LL);  // 3^25
}

// Every operation that makes a non-empty cell registers its left corner, then its right one, and
// nothing else registers points. The dimensions used here are used by no other test.
TEST(Cubecell, RegistersLeftCornerFirst) {
  const int n = 23;
  std::vector<int> a(n, 1000), b(n, 1001);
  const int before = currentpoints().size(n);
  const cubecell c(n, a.data(), b.data());
  EXPECT_EQ(c.leftpoint(), before);
  EXPECT_EQ(c.rightpoint(), before + 1);
  // The right face in direction 0 has a new left corner and the old right one; the left face in
  // direction 0 the old left corner and a new right one.
  const cubecell right = c.face(0);
  EXPECT_EQ(right.leftpoint(), before + 2);
  EXPECT_EQ(right.rightpoint(), before + 1);
  const cubecell left = c.face(n);
  EXPECT_EQ(left.leftpoint(), before);
  EXPECT_EQ(left.rightpoint(), before + 3);
  // Hashing, writing, comparing and reading coordinates register nothing.
  (void)hashvalue(c);
  (void)hashstep(c);
  (void)written(c);
  (void)(c == right);
  (void)c.left(0);
  EXPECT_EQ(currentpoints().size(n), before + 4);

  const int m = 24;
  std::vector<int> corner(m, -50);
  const int start = currentpoints().size(m);
  const cubecell full(m, corner.data());
  EXPECT_EQ(full.leftpoint(), start);
  EXPECT_EQ(full.rightpoint(), start + 1);
  EXPECT_EQ(full.dim(), m);
  std::vector<int> top(m, INT_MAX);
  EXPECT_EQ(thrown([&] { cubecell(m, top.data()); }), "Too high coordinate of a full cube.");
  EXPECT_EQ(currentpoints().size(m), start + 2);  // the refused cube registered nothing
}

}  // namespace
}  // namespace quarn::homology
