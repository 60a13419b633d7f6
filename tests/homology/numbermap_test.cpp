#include "homology/numbermap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cells/simplex.h"
#include "homology/fixtures.h"
#include "homology/numberedcomplex.h"

namespace quarn::homology {
namespace {

using testing::text;

std::vector<std::uint32_t> elements(const numberchain& c) { return {c.begin(), c.end()}; }

TEST(Numbermap, RemovalMovesTheLastEntryIntoTheHole) {
  numbermap m;
  for (std::uint32_t c : {4u, 5u, 6u}) m.add(c, c * 10);
  m.remove(4);
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m.entrycell(0), 6u);
  EXPECT_EQ(elements(m.entryimage(0)), (std::vector<std::uint32_t>{60}));
  EXPECT_EQ(m.find(6), 0);
  EXPECT_EQ(m.find(4), -1);
  m.remove(5);  // the last entry: nothing moves
  EXPECT_EQ(m.size(), 1);
  EXPECT_EQ(m.entrycell(0), 6u);
  m.remove(99);  // no entry, beyond every cell seen: ignored
  EXPECT_EQ(m.size(), 1);
  m.add(4, 1);  // a removed cell gets a new entry at the end
  EXPECT_EQ(m.find(4), 1);
}

TEST(Numbermap, ReadingCreatesNoEntryAndApplyFollowsTheChain) {
  numbermap m;
  m.add(1, 7);
  m.add(1, 8);
  m.add(2, 8);
  m.add(2, 9);
  EXPECT_TRUE(m.imageof(3).empty());
  EXPECT_TRUE(m.imageof(1000).empty());
  EXPECT_EQ(m.size(), 2);
  numberchain x;
  for (std::uint32_t c : {3u, 1u, 2u}) x.toggle(c);
  EXPECT_EQ(elements(m.apply(x)), (std::vector<std::uint32_t>{7, 9}));  // 8 cancels
  m.add(5, m.image(1));  // an image of the map itself, while a new entry is made
  EXPECT_EQ(elements(m.imageof(5)), (std::vector<std::uint32_t>{7, 8}));
}

TEST(Numbermap, ComposeAndEqualityIgnoreEmptyImages) {
  numbermap a, b;
  a.add(7, 1);
  b.add(1, 7);
  b.add(2, 3);  // 3 is outside a's domain
  const numbermap ab = compose(a, b);
  EXPECT_EQ(ab.size(), 1);
  EXPECT_EQ(elements(ab.imageof(1)), (std::vector<std::uint32_t>{1}));
  numbermap empties;
  empties.image(4);
  EXPECT_TRUE(empties == numbermap());
  EXPECT_TRUE(compose(b, b) == empties);
  numbermap reordered;
  reordered.add(2, 3);
  reordered.add(1, 7);
  EXPECT_TRUE(reordered == b);
  reordered.add(1, 8);
  EXPECT_TRUE(reordered != b);
  numbermap twice = b;
  twice.add(twice);
  EXPECT_TRUE(twice == numbermap());
}

TEST(Numbermap, WrittenWithTheCellsOfTheComplex) {
  filteredcomplex<simplex> K;
  testing::readcomplex("(0,1)", K);  // filter order (0), (1), (0,1)
  const numberedcomplex<simplex> N(K);
  numbermap m;
  m.add(2, 1);
  m.add(2, 0);
  m.image(0);  // empty: not written
  m.add(1, 2);
  EXPECT_EQ(text(written(N, m)), "(0,1) -> (1)+(0)\n(1) -> (0,1)\n");
}

}  // namespace
}  // namespace quarn::homology
