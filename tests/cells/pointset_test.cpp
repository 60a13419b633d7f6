#include "cells/pointset.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "cells/pointregistry.h"

namespace quarn::homology {
namespace {

using testing::thrown;

std::vector<int> coordsof(const int* p, int n) {
  return p ? std::vector<int>(p, p + n) : std::vector<int>{};
}

TEST(Pointset, NumbersPointsInOrderOfFirstInsertion) {
  pointset s(16);
  s.setdimension(2);
  const std::vector<std::vector<int>> points = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 0}, {-1, 5}};
  const std::vector<int> numbers = {0, 1, 2, 1, 0, 3};
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(s.insert(points[i].data()), numbers[i]);
  EXPECT_EQ(s.size(), 4);
  EXPECT_EQ(coordsof(s.coords(3), 2), (std::vector<int>{-1, 5}));
  EXPECT_EQ(coordsof(s.coords(1), 2), (std::vector<int>{1, 0}));
  EXPECT_EQ(s.coords(4), nullptr);
  EXPECT_EQ(s.coords(-1), nullptr);
  s.setdimension(3);  // no effect once the set holds a point
  EXPECT_EQ(s.dimension(), 2);
}

TEST(Pointset, FirstHashTableSize) {
  // The prime at or above r + r/5 + 3 for a requested size r > 0, else at or above 131.
  const std::vector<std::pair<int, int>> cases = {{-5, 131}, {0, 131}, {5, 11}, {1024, 1231}};
  for (const auto& [initial, size] : cases) {
    pointset s(initial);
    s.setdimension(1);
    EXPECT_EQ(s.hashsize(), 0);
    const int p = 7;
    s.insert(&p);
    EXPECT_EQ(s.hashsize(), size) << "initial size " << initial;
  }
}

// Past one block of 1024 points and past the rebuild at 616 points (2 x 616 reaches the first
// table's 1231 entries; the new one has the prime at or above 4 x 616 + 131 = 2595).
TEST(Pointset, GrowsPastBlocksAndRebuilds) {
  pointset s(1024);
  s.setdimension(3);
  auto point = [](int i) { return std::vector<int>{i % 17 - 8, i / 17, i % 2 ? -i : i}; };
  const int total = 5000;
  for (int i = 0; i < total; ++i) {
    EXPECT_EQ(s.insert(point(i).data()), i);
    if (i == 615) {
      EXPECT_EQ(s.hashsize(), 1231);
    }
    if (i == 616) {
      EXPECT_EQ(s.hashsize(), 2609);
    }
  }
  EXPECT_GT(s.hashsize(), 2 * total);
  for (int i = 0; i < total; ++i) {
    EXPECT_EQ(s.insert(point(i).data()), i);
    EXPECT_EQ(coordsof(s.coords(i), 3), point(i));
  }
  EXPECT_EQ(s.size(), total);
}

TEST(Pointset, ExtremeCoordinates) {
  pointset s;
  s.setdimension(2);
  const std::vector<std::vector<int>> points = {
      {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MIN}, {0, INT_MIN}, {-1, 0}};
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_EQ(s.insert(points[i].data()), static_cast<int>(i));
}

// A fresh registry installed for the test, whatever the other tests of the program registered.
TEST(Pointregistry, NumbersAndCoordinates) {
  pointregistry fresh;
  const pointregistry::scope installed(fresh);
  const int n = 21;
  std::vector<int> p(n, 3), q(n, 4);
  EXPECT_EQ(pointcoords(n, 0), nullptr);  // the dimension is not in use yet
  EXPECT_EQ(currentpoints().size(n), 0);
  EXPECT_EQ(pointnumber(n, p.data()), 0);
  EXPECT_EQ(pointnumber(n, q.data()), 1);
  EXPECT_EQ(pointnumber(n, p.data()), 0);
  EXPECT_EQ(currentpoints().size(n), 2);
  EXPECT_EQ(coordsof(pointcoords(n, 1), n), q);
  EXPECT_EQ(pointcoords(n, 2), nullptr);
  EXPECT_EQ(pointcoords(n, -1), nullptr);
  EXPECT_EQ(pointcoords(maxspacedim + 1, 0), nullptr);
  EXPECT_EQ(pointcoords(0, 0), nullptr);

  std::vector<int> big(maxspacedim + 1, 0);
  EXPECT_EQ(thrown([&] { pointnumber(maxspacedim + 1, big.data()); }), "Dimension too high.");
  EXPECT_EQ(thrown([&] { pointnumber(0, big.data()); }), "Dimension too low.");
}

// Installed registries nest and are per thread: a point goes to the innermost one of its own
// thread, and each registry numbers from 0.
TEST(Pointregistry, ScopesNestAndThreadsKeepTheirOwn) {
  const int n = 3;
  const std::vector<int> p{1, 2, 3}, q{4, 5, 6};
  pointregistry outer, inner;
  {
    const pointregistry::scope a(outer);
    EXPECT_EQ(pointnumber(n, p.data()), 0);
    {
      const pointregistry::scope b(inner);
      EXPECT_EQ(pointnumber(n, q.data()), 0);
      EXPECT_EQ(&currentpoints(), &inner);
    }
    EXPECT_EQ(&currentpoints(), &outer);
    EXPECT_EQ(pointnumber(n, q.data()), 1);
    int other = -1;
    const pointregistry* seen = nullptr;
    std::thread([&] {
      seen = &currentpoints();  // the thread's own, not the one installed here
      other = pointnumber(n, q.data());
    }).join();
    EXPECT_NE(seen, &outer);
    EXPECT_EQ(other, 0);
  }
  EXPECT_EQ(outer.size(n), 2);
  EXPECT_EQ(inner.size(n), 1);
  EXPECT_EQ(coordsof(inner.coords(n, 0), n), q);
}

}  // namespace
}  // namespace quarn::homology
