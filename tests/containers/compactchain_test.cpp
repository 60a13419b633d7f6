#include "containers/compactchain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace quarn::homology {
namespace {

std::vector<std::uint32_t> elements(const numberchain& c) { return {c.begin(), c.end()}; }

TEST(Compactchain, TogglingAppendsAndTheLastTakesTheFreedNumber) {
  numberchain c;
  for (std::uint32_t x : {7u, 8u, 9u}) c.toggle(x);
  c.toggle(7);
  EXPECT_EQ(elements(c), (std::vector<std::uint32_t>{9, 8}));
  c.toggle(8);  // the last element: nothing moves
  EXPECT_EQ(elements(c), (std::vector<std::uint32_t>{9}));
  c.toggle(9);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.find(9), -1);
}

// Random toggles against a plain model of the rule, through the index being built at 30 elements
// and dropped at 14, with values spread so that many share a home slot.
TEST(Compactchain, OrderFollowsTheRuleWithAndWithoutTheIndex) {
  for (const std::uint32_t spread : {1u, 64u, 1u << 20}) {
    std::mt19937 random(spread);
    numberchain c;
    std::vector<std::uint32_t> model;
    bool wason = false, wasoff = false;
    for (int step = 0; step < 20000; ++step) {
      // Phases of growth and of shrinking, so that the size crosses both limits many times.
      const bool growing = (step / 500) % 2 == 0;
      std::uint32_t x;
      if (!growing && !model.empty())
        x = model[random() % model.size()];
      else
        x = (random() % 400) * spread;
      c.toggle(x);
      bool found = false;
      for (std::size_t k = 0; k < model.size(); ++k) {
        if (model[k] == x) {
          model[k] = model.back();
          model.pop_back();
          found = true;
          break;
        }
      }
      if (!found) model.push_back(x);
      ASSERT_EQ(elements(c), model) << "step " << step;
      if (model.size() >= 30) {
        ASSERT_TRUE(c.hashed());
      }
      if (model.size() <= 14) {
        ASSERT_FALSE(c.hashed());
      }
      (c.hashed() ? wason : wasoff) = true;
    }
    EXPECT_TRUE(wason && wasoff);
    for (std::size_t k = 0; k < model.size(); ++k) EXPECT_EQ(c.find(model[k]), static_cast<int>(k));
    EXPECT_EQ(c.find(401 * spread), -1);
  }
}

TEST(Compactchain, TheIndexComesAtThirtyAndGoesAtFourteen) {
  numberchain c;
  for (std::uint32_t x = 0; x < 29; ++x) c.toggle(x);
  EXPECT_FALSE(c.hashed());
  c.toggle(29);
  EXPECT_TRUE(c.hashed());
  for (std::uint32_t x = 0; x < 15; ++x) c.toggle(x);
  EXPECT_TRUE(c.hashed());  // 15 elements
  c.toggle(15);
  EXPECT_FALSE(c.hashed());
  EXPECT_EQ(c.size(), 14);
  EXPECT_EQ(c.find(29), 0);  // 29 took number 0 when 0 left
}

// A large chain against a model: it grows past the 65535 elements of a 16-bit index, falls far
// below (the index is rebuilt smaller, the array gives back room) and grows again, with removals
// of random elements throughout, so that backward shifts cross the end of the table.
TEST(Compactchain, LargeChainsRiseAndFallUnderTheRule) {
  std::mt19937 random(7);
  numberchain c;
  std::vector<std::uint32_t> model;
  std::unordered_map<std::uint32_t, std::size_t> at;
  auto toggle = [&](std::uint32_t x) {
    c.toggle(x);
    const auto it = at.find(x);
    if (it == at.end()) {
      at[x] = model.size();
      model.push_back(x);
      return;
    }
    const std::size_t k = it->second;
    at.erase(it);
    if (k + 1 != model.size()) {
      model[k] = model.back();
      at[model[k]] = k;
    }
    model.pop_back();
  };
  // Targets of size in turn: the phases of growth and of removal.
  for (const std::size_t target : {90000u, 2000u, 70000u, 40u, 66000u}) {
    while (model.size() != target) {
      const bool grow = model.size() < target;
      // Growing also removes now and then, removing also adds: both kinds of step in each phase.
      const bool remove = !model.empty() && (grow ? random() % 4 == 0 : random() % 4 != 0);
      toggle(remove ? model[random() % model.size()] : random() % 400000);
    }
    ASSERT_EQ(elements(c), model) << "at " << target;
    for (std::uint32_t x = 0; x < 400000; x += 7) {
      const auto it = at.find(x);
      ASSERT_EQ(c.find(x), it == at.end() ? -1 : static_cast<int>(it->second)) << x;
    }
  }
}

TEST(Compactchain, AddingCopyingAndShrinkingKeepTheOrder) {
  numberchain a, b;
  for (std::uint32_t x = 0; x < 40; ++x) a.toggle(x * 3);
  for (std::uint32_t x = 0; x < 40; ++x) b.toggle(x * 2);
  numberchain sum = a;
  EXPECT_TRUE(sum.hashed());
  EXPECT_EQ(elements(sum), elements(a));
  sum.add(b);  // the multiples of 6 cancel
  numberchain model = a;
  for (std::uint32_t x : b) model.toggle(x);
  EXPECT_EQ(elements(sum), elements(model));
  EXPECT_FALSE(sum.contains(6));
  EXPECT_TRUE(sum.contains(4));
  const std::vector<std::uint32_t> before = elements(sum);
  sum.shrink();
  EXPECT_FALSE(sum.hashed());
  EXPECT_EQ(elements(sum), before);
  sum.toggle(1000);  // a shrunk chain still toggles, and builds its index again
  EXPECT_TRUE(sum.hashed());
  EXPECT_EQ(sum.find(1000), static_cast<int>(before.size()));
  sum.add(sum);
  EXPECT_TRUE(sum.empty());
  numberchain small(5);
  small = a;  // assignment of a larger chain
  EXPECT_EQ(elements(small), elements(a));
}

TEST(Compactchain, PairsAreOrdered) {
  pairchain p;
  const std::uint64_t ab = std::uint64_t{1} << 32 | 2, ba = std::uint64_t{2} << 32 | 1;
  p.toggle(ab);
  EXPECT_FALSE(p.contains(ba));
  EXPECT_NE(compacthash(ab), compacthash(ba));
  // Pairs of a grid of numbers spread over many home slots: a large pair chain stays searchable.
  for (std::uint64_t a = 0; a < 100; ++a)
    for (std::uint64_t b = 0; b < 100; ++b) p.toggle(a << 32 | b);
  EXPECT_EQ(p.size(), 100 * 100 - 1);  // (1, 2) toggled twice
  EXPECT_FALSE(p.contains(ab));
  EXPECT_TRUE(p.contains(ba));
}

}  // namespace
}  // namespace quarn::homology
