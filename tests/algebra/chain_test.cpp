/*
 * Checks the chain type through its public calls only. Chains are written and compared as plain
 * lists of pairs: `make` feeds a list through `add`, and `contents` reads the chain back by
 * position, so one comparison covers numbers, coefficients and order. The coefficient ring is
 * global, and arithmetic follows whatever `setmodulus` chose last: the tests start in Z_2 and
 * switch to Z_5 or, with 0, to the integers. Rejected calls go through `thrown`, whose result is
 * compared with the exact message.
 */
#include "algebra/chain.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"

namespace quarn::homology {
namespace {

using testing::thrown;

using terms = std::vector<std::pair<int, int>>;  // (number, coefficient value)

// Goes through `add`, so the pairs may come in any order. Set the ring first, as the sums are
// formed in the ring current at the call.
chain make(const terms& t) {
  chain c;
  for (const auto& [n, e] : t) c.add(n, e);
  return c;
}

terms contents(const chain& c) {
  terms t;
  for (int i = 0; i < c.size(); ++i) t.emplace_back(c.num(i), c.coef(i).value());
  return t;
}

class Chain : public ::testing::Test {
 protected:
  // The ring outlives a test, so one that ends in Z_5 or the integers would otherwise change the
  // sums of the next.
  void SetUp() override { setmodulus(2); }
  void TearDown() override { setmodulus(2); }
};

TEST_F(Chain, AddKeepsNumbersIncreasingAndDropsZeros) {
  chain c;
  c.add(5, 1);
  c.add(5, 1);
  EXPECT_TRUE(c.empty());
  c.add(7, 1);
  c.add(3, 1);
  c.add(5, 1);
  c.add(4, 0);  // a zero coefficient adds nothing
  EXPECT_EQ(contents(c), (terms{{3, 1}, {5, 1}, {7, 1}}));
  EXPECT_EQ(c.findnumber(4), -1);
  EXPECT_EQ(c.findnumber(7), 2);
  EXPECT_EQ(c.findnumber(3), 0);
  EXPECT_EQ(c.findnumber(8), -1);
  c.remove(4);
  c.remove(5);
  EXPECT_EQ(contents(c), (terms{{3, 1}, {7, 1}}));

  setmodulus(5);
  chain d = make({{2, 3}, {6, 1}});
  // In Z_5, 3 + 4 = 7 = 2 keeps the term; the next addition gives 2 + 3 = 5 = 0 and drops it.
  d.add(2, 4);
  EXPECT_EQ(contents(d), (terms{{2, 2}, {6, 1}}));
  d.add(2, 3);
  EXPECT_EQ(contents(d), (terms{{6, 1}}));
}

TEST_F(Chain, PositionsAreChecked) {
  chain c = make({{3, 1}, {9, 1}});
  EXPECT_EQ(thrown([&] { c.num(c.size()); }), "Wrong number requested from a chain.");
  EXPECT_EQ(thrown([&] { c.coef(c.size()); }), "Wrong coefficient requested from a chain.");
  EXPECT_EQ(thrown([&] { c.num(-1); }), "Wrong number requested from a chain.");
  EXPECT_EQ(thrown([&] { c.insertat(3, 10, 1); }), "Wrong position for inserting into a chain.");
  EXPECT_EQ(thrown([&] { c.removeat(2); }), "Wrong position for removing from a chain.");
  c.insertat(1, 5, 1);
  // The chain now has three terms, so position 3 equals its size and appends; with two terms the
  // same position was rejected above.
  c.insertat(3, 10, 1);
  c.insertat(0, 1, 1);
  EXPECT_EQ(contents(c), (terms{{1, 1}, {3, 1}, {5, 1}, {9, 1}, {10, 1}}));
  // Later terms move down after each removal: positions 2, 0 and 2 take out 5, 1 and 10 in turn.
  c.removeat(2);
  c.removeat(0);
  c.removeat(2);
  EXPECT_EQ(contents(c), (terms{{3, 1}, {9, 1}}));
  chain e;
  e.removeat(0);  // an empty chain stays empty
  e.removeat(7);
  EXPECT_TRUE(e.empty());
}

TEST_F(Chain, CopiesAreDeepAndTakingOverEmptiesTheSource) {
  const chain a = make({{1, 1}, {4, 1}});
  chain b(a);
  // 1 + 1 = 0 in Z_2, so this removes the term from b; a would lose it too if the two shared
  // storage.
  b.add(4, 1);
  EXPECT_EQ(contents(a), (terms{{1, 1}, {4, 1}}));
  EXPECT_EQ(contents(b), (terms{{1, 1}}));
  b = a;
  EXPECT_EQ(contents(b), contents(a));
  b = b;  // self-assignment keeps the terms
  EXPECT_EQ(contents(b), contents(a));

  chain c(std::move(b));
  EXPECT_EQ(contents(c), contents(a));
  EXPECT_TRUE(b.empty());
  b.add(2, 1);  // the source stays usable
  EXPECT_EQ(contents(b), (terms{{2, 1}}));
  c = std::move(b);
  EXPECT_EQ(contents(c), (terms{{2, 1}}));
  EXPECT_TRUE(b.empty());
}

TEST_F(Chain, AddmultipleMergesByNumber) {
  setmodulus(5);
  const struct {
    const char* what;
    terms self, other;
    int e;
    terms sum;
  } cases[] = {
      {"overlapping",
       {{1, 1}, {3, 2}, {5, 4}},
       {{0, 1}, {3, 3}, {5, 1}, {7, 2}},
       2,
       {{0, 2}, {1, 1}, {3, 3}, {5, 1}, {7, 4}}},
      {"disjoint: all terms kept", {{2, 1}}, {{1, 1}, {3, 4}}, 3, {{1, 3}, {2, 1}, {3, 2}}},
      {"into an empty chain", {}, {{4, 2}}, 4, {{4, 3}}},
      {"same length as before", {{1, 1}, {2, 1}}, {{2, 4}, {3, 1}}, 1, {{1, 1}, {3, 1}}},
      {"shorter than before", {{1, 1}, {2, 1}, {3, 2}}, {{2, 2}, {3, 4}}, 2, {{1, 1}}},
      {"everything cancels", {{3, 1}, {6, 2}}, {{3, 2}, {6, 4}}, 2, {}},
      {"e = 0", {{1, 1}}, {{1, 1}}, 0, {{1, 1}}},
      {"empty other", {{1, 1}}, {}, 3, {{1, 1}}},
  };
  // In the overlapping case, number 3 gets 2 + 2 * 3 = 8 = 3 and number 5 gets 4 + 2 * 1 = 6 = 1
  // in Z_5.
  for (const auto& c : cases) {
    chain x = make(c.self);
    x.addmultiple(make(c.other), c.e);
    EXPECT_EQ(contents(x), c.sum) << c.what;
  }
  chain self = make({{1, 1}, {2, 3}});
  self.addmultiple(self, 1);  // a chain may be added to itself
  EXPECT_EQ(contents(self), (terms{{1, 2}, {2, 1}}));
}

TEST_F(Chain, FindpivotPrefersSmallDeltaThenShortLinesThenLowPositions) {
  // The table is indexed by a term's number, while the result is a position in the chain; the
  // single term with number 5 therefore gives 0.
  chain table[6];
  table[0] = make({{0, 1}, {1, 1}, {2, 1}});
  table[1] = make({{0, 1}});
  table[2] = make({{0, 1}});
  table[3] = make({{0, 1}, {1, 1}});

  // Over Z_2 every delta is 1: the shortest line of the table wins, ties to the lowest position.
  const chain binary = make({{0, 1}, {2, 1}, {1, 1}, {3, 1}});
  EXPECT_EQ(binary.findpivot(), 0);  // without a table the first unit
  EXPECT_EQ(binary.findpivot(table), 1);
  EXPECT_EQ(chain().findpivot(table), -1);
  EXPECT_EQ(make({{5, 1}}).findpivot(table), 0);  // table[5] is never looked at

  setmodulus(0);
  // Positions 0 and 2 tie at absolute value 2; table[0] has three terms and table[2] one, so the
  // table moves the choice from 0 to 2.
  const chain integers = make({{0, 2}, {1, 3}, {2, -2}, {3, 5}});
  EXPECT_EQ(integers.findpivot(), 0);  // the first smallest |value|
  EXPECT_EQ(integers.findpivot(table),
            2);  // same delta, shorter line; row 1 is short but has delta 3
  EXPECT_EQ(make({{0, -4}, {1, 3}, {2, -1}, {3, 1}}).findpivot(), 2);  // the first unit at once
}

}  // namespace
}  // namespace quarn::homology
