/*
 * Checks a table whose elements live in separately allocated pieces of equal length, reached
 * through an array of pointers. Element n lies in piece n / length. Writing through the plain
 * access creates the piece it needs, while const access only reads and throws if the piece is
 * absent, which is why several tests hold a const reference beside the table. `piececount` is the
 * length of the pointer array, holes included; `haspiece` tells whether a slot is filled.
 */
#include "containers/multitable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture.h"

namespace quarn::homology {
namespace {

using testing::thrown;

TEST(Multitable, PieceLengthIsThePowerOfTwoAtOrAboveTheRequestAndAtLeastTwo) {
  const struct {
    int requested, length;
  } cases[] = {{-5, 32}, {0, 32},    {1, 2},       {2, 2},      {3, 4},
               {30, 32}, {137, 256}, {1000, 1024}, {1024, 1024}};
  for (const auto& c : cases)
    EXPECT_EQ(multitable<int>(c.requested).piecelength(), c.length) << c.requested;
}

TEST(Multitable, PointerArrayGrowsToTwicePlusOneOrToTheNeededPiece) {
  multitable<int> t(32);
  EXPECT_EQ(t.piececount(), 0);
  t[0] = 1;
  EXPECT_EQ(t.piececount(), 1);
  // Index 32 needs piece 1, so the array grows to 2 * 1 + 1 = 3. Index 320 needs piece 10, beyond
  // 2 * 3 + 1 = 7, so the array then grows to 11.
  t[32] = 2;
  EXPECT_EQ(t.piececount(), 3);
  t[10 * 32] = 3;
  EXPECT_EQ(t.piececount(), 11);
  EXPECT_TRUE(t.haspiece(10));
  EXPECT_FALSE(t.haspiece(5));  // pieces in between are never allocated
  t[6 * 32] = 4;                // a free slot below the count: no growth
  EXPECT_EQ(t.piececount(), 11);
}

TEST(Multitable, ReadAccessNeverCreatesPieces) {
  multitable<int> t(32);
  const multitable<int>& r = t;
  EXPECT_EQ(thrown([&] { (void)r[5]; }), "Non-existent table entry requested.");
  t[6] = 60;
  EXPECT_EQ(r[6], 60);
  (void)r[5];  // same piece as element 6: exists, value unspecified
  EXPECT_EQ(thrown([&] { (void)r[40]; }), "Non-existent table entry requested.");
  // The failed read of element 40, which would lie in piece 1, has not enlarged the array.
  EXPECT_EQ(t.piececount(), 1);
}

TEST(Multitable, NegativeIndexFailsInBothAccesses) {
  multitable<int> t;
  const multitable<int>& r = t;
  EXPECT_EQ(thrown([&] { t[-1] = 0; }), "Negative index of an element in a table used.");
  EXPECT_EQ(thrown([&] { (void)r[-1]; }), "Negative index of an element in a table used.");
}

TEST(Multitable, IncreaseMustGrow) {
  multitable<int> t;
  t[0] = 0;
  EXPECT_EQ(thrown([&] { t.increase(1); }), "Trying to increase a multitable incorrectly.");
  EXPECT_EQ(thrown([&] { t.increase(0); }), "Trying to increase a multitable incorrectly.");
  EXPECT_EQ(t.increase(4), 4);
  EXPECT_EQ(t.piececount(), 4);
  EXPECT_EQ(t[0], 0);
}

TEST(Multitable, FillSetsExactlyTheFirstCountElements) {
  multitable<int> t(32);
  for (int i = 0; i < 64; ++i) t[i] = 7;
  // 33 elements are one full piece and the first element of the next, so the fill must stop inside
  // a piece.
  t.fill(-1, 33);
  for (int i = 0; i <= 32; ++i) EXPECT_EQ(t[i], -1) << i;
  for (int i = 33; i < 64; ++i) EXPECT_EQ(t[i], 7) << i;
  t.fill(5, 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(t[i], 5) << i;
  t.fill(9, 0);
  t.fill(9, -3);
  EXPECT_EQ(t[0], 5);
}

TEST(Multitable, FillCreatesPiecesOnAnEmptyTable) {
  multitable<int> t(2);
  t.fill(3, 5);  // 3 pieces of 2
  EXPECT_EQ(t.piececount(), 3);
  const multitable<int>& r = t;
  // These const reads would throw if `fill` had left out a piece.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r[i], 3);
}

// Pieces are laid out sparsely so that the assignment must move, reuse, allocate and free them.
multitable<std::string> sparse(int length, const std::vector<int>& where, const std::string& tag) {
  multitable<std::string> t(length);
  // The tag tells whose element it is: a leftover d40 in the target cannot pass for text of the
  // source.
  for (int n : where) t[n] = tag + std::to_string(n);
  return t;
}

void expectsamelayout(const multitable<std::string>& a, const multitable<std::string>& b) {
  ASSERT_EQ(a.piecelength(), b.piecelength());
  ASSERT_EQ(a.piececount(), b.piececount());
  for (int k = 0; k < a.piececount(); ++k) {
    ASSERT_EQ(a.haspiece(k), b.haspiece(k)) << "piece " << k;
    // A const read in a missing piece would throw.
    if (!a.haspiece(k)) continue;
    // Elements never written are compared too: they are empty strings in the source, so old text
    // in a reused piece must not survive.
    for (int j = 0; j < a.piecelength(); ++j) {
      int n = k * a.piecelength() + j;
      EXPECT_EQ(a[n], b[n]) << n;
    }
  }
}

TEST(Multitable, AssignmentMakesAnExactCopy) {
  const struct {
    int dlength;
    std::vector<int> dwhere;
    int slength;
    std::vector<int> swhere;
  } cases[] = {
      {256, {0, 300}, 32, {1, 100, 200}},  // other piece length: the source's length wins
      {32, {0, 40, 200}, 32, {70, 100}},   // more pieces than needed: moved and freed
      {32, {500}, 32, {0, 33, 66, 99}},    // a late piece is moved forward, others allocated
      {32, {}, 32, {5}},                   // into an empty table
      {32, {1, 2, 3, 40}, 32, {}},         // from an empty table
      {4, {0, 9, 17}, 4, {0, 9, 17, 30}},  // same shape plus one
  };
  for (const auto& c : cases) {
    auto d = sparse(c.dlength, c.dwhere, "d");
    auto s = sparse(c.slength, c.swhere, "s");
    // The target already holds its own layout, and its pointer count must follow the source in
    // both directions: in the third case it falls from 16 to 7.
    d = s;
    expectsamelayout(d, s);
  }
}

TEST(Multitable, AssignmentToItselfAndCopyConstruction) {
  auto s = sparse(32, {3, 100}, "s");
  auto& alias = s;
  s = alias;
  EXPECT_EQ(s[3], "s3");
  multitable<std::string> c(s);
  expectsamelayout(c, s);
  c[3] = "changed";  // a deep copy
  EXPECT_EQ(s[3], "s3");
}

TEST(Multitable, ReferencesStayValidWhileTheTableGrows) {
  multitable<int> t(2);
  int& first = t[0];
  first = 42;
  // The pointer array grows many times here while the pieces stay in place, so a caller may keep a
  // reference across later writes.
  for (int i = 1; i < 5000; i += 3) t[i] = i;
  EXPECT_EQ(&first, &t[0]);
  EXPECT_EQ(first, 42);
}

TEST(Multitable, SwapAndMoveExchangeContents) {
  auto a = sparse(32, {1}, "a");
  auto b = sparse(4, {2, 9}, "b");
  a.swap(b);
  // The piece length travels with the contents: element 9 now lies in piece 2 of length 4.
  EXPECT_EQ(a.piecelength(), 4);
  EXPECT_EQ(a[9], "b9");
  EXPECT_EQ(b[1], "a1");
  multitable<std::string> m(std::move(a));
  EXPECT_EQ(m[2], "b2");
  EXPECT_EQ(a.piececount(), 0);
  a[0] = "usable";
  EXPECT_EQ(a[0], "usable");
}

}  // namespace
}  // namespace quarn::homology
