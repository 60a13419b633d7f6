#include "reduce/descendingset.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <set>
#include <vector>

namespace quarn::homology {
namespace {

// Random inserts (repeats included) and takes against std::set, on bounds at and around the word
// sizes of each level, where an off-by-one in the tree's indexing would show; the same object is
// reused after being taken empty, and rebound.
TEST(DescendingSet, TakesLargestFirstLikeAnOrderedSet) {
  descendingset S;
  std::mt19937 random(7);
  for (const std::size_t n : {1u, 2u, 63u, 64u, 65u, 4095u, 4096u, 4097u, 262145u}) {
    S.bound(n);
    for (int round = 0; round < 3; ++round) {
      std::set<std::size_t> expected;
      ASSERT_TRUE(S.empty());
      for (int step = 0; step < 2000; ++step) {
        if (random() % 3 != 0) {
          const std::size_t k = random() % n;
          S.insert(k);
          expected.insert(k);
        } else if (!expected.empty()) {
          const std::size_t largest = *expected.rbegin();
          expected.erase(largest);
          ASSERT_EQ(S.takelargest(), largest) << "bound " << n;
        }
        ASSERT_EQ(S.empty(), expected.empty());
      }
      while (!expected.empty()) {
        const std::size_t largest = *expected.rbegin();
        expected.erase(largest);
        ASSERT_EQ(S.takelargest(), largest) << "bound " << n;
      }
      EXPECT_TRUE(S.empty());
    }
  }
}

// The extremes of the bound: 0 and n - 1 on a bound whose levels are all partly used.
TEST(DescendingSet, HoldsBothEndsOfTheBound) {
  descendingset S;
  const std::size_t n = 64 * 64 * 64 + 1;
  S.bound(n);
  S.insert(0);
  S.insert(n - 1);
  S.insert(n - 1);
  EXPECT_EQ(S.takelargest(), n - 1);
  EXPECT_FALSE(S.empty());
  EXPECT_EQ(S.takelargest(), 0u);
  EXPECT_TRUE(S.empty());
}

}  // namespace
}  // namespace quarn::homology
