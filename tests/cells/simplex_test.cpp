#include "cells/simplex.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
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
    const simplex original = simp({4, 5, 6});
    a = original;  // same dimension
  }
  EXPECT_EQ(written(a), "(4,5,6)");
  const std::vector<std::vector<int>> sequence = {{7}, {}, {0, 1, 2, 3, 4}, {9, 10}, {9, 10}};
  for (const std::vector<int>& v : sequence) {
    const simplex source = simp(v);
    a = source;
    EXPECT_EQ(a, source);
  }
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
  for (std::size_t i = 0; i < different.size(); ++i)
    for (std::size_t j = 0; j < different.size(); ++j) {
      EXPECT_EQ(simp(different[i]) == simp(different[j]), i == j);
      EXPECT_EQ(simp(different[i]) != simp(different[j]), i != j);
    }
}

TEST(Simplex, HashValues) {
  struct hashcase {
    std::vector<int> vertices;
    int value;
    int step;
  };
  // Worked out from the formula table with the masks applied before the shifts, e.g. (1,2):
  // value ((1 & 0x655555) << 11) ^ ((2 & 0xAA00AA) >> 1) = 2048 ^ 1 = 2049.
  const std::vector<hashcase> cases = {
      {{}, 0, 0},
      {{5}, 20, -1487265792},
      {{-1}, -4, 1487241216},
      {{1, 2}, 2049, 1426925696},
      {{3, 7, 20}, 32772, 780698880},
      {{0, 1, 2, 3}, 0, 780272912},
      {{1, 2000, 3000, 400000}, 34069, 646086928},
      {{INT_MIN, INT_MAX}, 5570645, 5777536},
  };
  for (const hashcase& k : cases) {
    const simplex s = simp(k.vertices);
    EXPECT_EQ(hashvalue(s), k.value) << written(s);
    EXPECT_EQ(hashstep(s), k.step) << written(s);
    const simplex same = simp(k.vertices);
    EXPECT_EQ(hashvalue(same), hashvalue(s));
    EXPECT_EQ(hashstep(same), hashstep(s));
  }
}

TEST(Simplex, Writing) {
  EXPECT_EQ(written(simplex()), "()");
  EXPECT_EQ(written(simp({-3, 0, 7})), "(-3,0,7)");
}

}  // namespace
}  // namespace quarn::homology
