/*
 * Checks simplices against literal expected results: faces, construction, copying and moving,
 * equality, two hashes, closure size and text form. Each test builds its own simplices, so the
 * order of the tests does not matter. Many results pass through `written` before they are
 * compared, and the last test checks that text directly. The empty simplex, of dimension -1,
 * recurs as the edge case.
 */
#include "cells/simplex.h"

#include <gtest/gtest.h>

#include <algorithm>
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

simplex simp(std::vector<int> v) { return simplex(v); }

using testing::written;

using testing::thrown;

TEST(Simplex, FacesInOrder) {
  struct facecase {
    std::vector<int> vertices;
    std::vector<std::string> faces;
  };
  // Face i leaves out vertex i, so {0,1,2,3} gives (0,2,3) for i = 1. A single vertex counts no
  // faces, like the empty simplex.
  const std::vector<facecase> cases = {
      {{5}, {}},
      {{1, 2}, {"(2)", "(1)"}},
      {{0, 1, 2, 3}, {"(1,2,3)", "(0,2,3)", "(0,1,3)", "(0,1,2)"}},
      {{}, {}},
  };
  for (const facecase& k : cases) {
    const simplex s = simp(k.vertices);
    EXPECT_EQ(s.dim(), static_cast<int>(k.vertices.size()) - 1);
    std::vector<std::string> faces;
    for (int i = 0; i < s.facecount(); ++i) faces.push_back(written(s.face(i)));
    EXPECT_EQ(faces, k.faces) << written(s);
  }
}

TEST(Simplex, FaceOutsideTheVerticesFails) {
  const simplex s = simp({1, 2});
  EXPECT_EQ(thrown([&] { (void)s.face(-1); }), "Wrong boundary element requested.");
  EXPECT_EQ(thrown([&] { (void)s.face(2); }), "Wrong boundary element requested.");
  EXPECT_EQ(simplex(simplex(), 0), simplex());
  EXPECT_EQ(simp({5}).face(0), simplex());  // the face opposite the only vertex is empty
}

TEST(Simplex, ListConstructorsCopyTheFirstNumbers) {
  // The first argument is a dimension, one less than the count of numbers read: 2 takes 3, 8 and 9
  // and leaves 11. A negative one gives dimension -1, even for -7.
  const int v[] = {3, 8, 9, 11};
  EXPECT_EQ(written(simplex(2, v)), "(3,8,9)");
  EXPECT_EQ(written(simplex(0, v)), "(3)");
  EXPECT_EQ(simplex(-1, v), simplex());
  EXPECT_EQ(simplex(-7, v).dim(), -1);
  EXPECT_EQ(written(simp({4, 6})), "(4,6)");
  EXPECT_EQ(simp({}).dim(), -1);
  EXPECT_EQ(simp({4, 6})[1], 6);
}

TEST(Simplex, CopiesAreDeepAndAssignmentChangesDimension) {
  simplex a = simp({1, 2, 3});
  {
    // The source dies with this block, before `a` is read, so storage shared between the two would
    // show up.
    const simplex original = simp({4, 5, 6});
    a = original;  // same dimension
  }
  EXPECT_EQ(written(a), "(4,5,6)");
  // From dimension 2 the target goes to 0, -1, 4, 1 and 1 again: it shrinks, empties, grows from
  // empty and keeps its size.
  const std::vector<std::vector<int>> sequence = {{7}, {}, {0, 1, 2, 3, 4}, {9, 10}, {9, 10}};
  for (const std::vector<int>& v : sequence) {
    const simplex source = simp(v);
    a = source;
    EXPECT_EQ(a, source);
  }
  // Self-assignment must not release the vertices before copying them, or (9,10) would be lost.
  const simplex& same = a;
  a = same;
  EXPECT_EQ(written(a), "(9,10)");
  simplex copy(a);
  a = simp({1});
  EXPECT_EQ(written(copy), "(9,10)");

  simplex moved(std::move(copy));
  EXPECT_EQ(written(moved), "(9,10)");
  EXPECT_EQ(copy.dim(), -1);  // NOLINT: a moved-from simplex is empty and usable
  copy = simp({2, 3});
  moved = std::move(copy);
  EXPECT_EQ(written(moved), "(2,3)");
}

TEST(Simplex, Equality) {
  const std::vector<std::vector<int>> different = {{0, 1}, {0, 2}, {1, 2}, {0}, {0, 1, 2}, {}};
  // Both orders and the diagonal are covered, and each side is built afresh, so equality must come
  // from the vertices, not from identity.
  for (std::size_t i = 0; i < different.size(); ++i)
    for (std::size_t j = 0; j < different.size(); ++j) {
      EXPECT_EQ(simp(different[i]) == simp(different[j]), i == j);
      EXPECT_EQ(simp(different[i]) != simp(different[j]), i != j);
    }
}

// The hashes read every vertex: simplices that differ in one inner vertex only hash apart (the
// former hashes read the first, middle and last ones), and the cells of a triangulated torus
// grid get pairwise different values.
TEST(Simplex, HashesUseEveryVertex) {
  const std::vector<std::vector<int>> apart = {
      {0, 1, 2, 9}, {0, 1, 3, 9}, {0, 2, 3, 9}, {0, 1, 2, 3, 9}, {0, 1, 2, 4, 9}, {0, 9}, {9}, {0}};
  std::set<int> values, steps;
  for (const auto& v : apart) {
    values.insert(hashvalue(simp(v)));
    steps.insert(hashstep(simp(v)));
  }
  EXPECT_EQ(values.size(), apart.size());
  EXPECT_EQ(steps.size(), apart.size());
  const int n = 40;
  std::set<std::vector<int>> cells;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // Point (i,j) has number i * n + j and both directions wrap: for i = j = 39, a = 1599, b =
      // 39, c = 1560 and d = 0.
      const int a = i * n + j, b = (i + 1) % n * n + j, c = i * n + (j + 1) % n,
                d = (i + 1) % n * n + (j + 1) % n;
      for (std::vector<int> t : {std::vector<int>{a, b, d}, std::vector<int>{a, c, d}}) {
        // Wrapping breaks the increasing order, as in 1599, 39, 0. Sorting gives each cell one
        // form, so the set merges cells shared by neighbouring triangles.
        std::sort(t.begin(), t.end());
        cells.insert(t);
        for (int k = 0; k < 3; ++k) {
          cells.insert({t[k]});
          cells.insert({std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])});
        }
      }
    }
  std::set<int> torus;
  for (const std::vector<int>& v : cells) torus.insert(hashvalue(simp(v)));
  // The grid has 1600 vertices, 4800 edges and 3200 triangles, 9600 cells in all; two lost values
  // are tolerated.
  EXPECT_GE(torus.size() + 2, cells.size());  // 32-bit values: a collision is very unlikely
  const simplex s = simp({3, 7, 20}), same = simp({3, 7, 20});
  EXPECT_EQ(hashvalue(same), hashvalue(s));
  EXPECT_EQ(hashstep(same), hashstep(s));
  EXPECT_EQ(hashvalue(simplex()), 0);
  EXPECT_EQ(hashstep(simplex()), 0);
}

TEST(Simplex, ClosureSize) {
  EXPECT_EQ(closuresize(simplex()), 0);
  EXPECT_EQ(closuresize(simp({5})), 1);
  // The closure counts the non-empty subsets of the vertices: 3 vertices, 3 edges and the triangle
  // itself.
  EXPECT_EQ(closuresize(simp({0, 1, 2})), 7);
  std::vector<int> v(41);
  for (int i = 0; i <= 40; ++i) v[i] = i;
  EXPECT_EQ(closuresize(simplex(v)), (1LL << 41) - 1);
  v.resize(63);
  for (int i = 41; i < 63; ++i) v[i] = i;
  EXPECT_EQ(closuresize(simplex(v)), LLONG_MAX);  // 2^63 - 1 cells do not fit
}

TEST(Simplex, Writing) {
  EXPECT_EQ(written(simplex()), "()");
  EXPECT_EQ(written(simp({-3, 0, 7})), "(-3,0,7)");
}

}  // namespace
}  // namespace quarn::homology
