/*
 * Checks chains of cells with coefficients mod 2, where adding a cell that is present removes it,
 * and the maps that send cells to such chains. Most results are compared as text, which fixes the
 * order of cells and entries, and that order changes when a removal moves the last element. The
 * equality operator is tested apart, since it must ignore this order and entries with empty
 * images.
 */
#include "homology/chainmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/fixtures.h"

namespace quarn::homology {
namespace {

using testing::text;

simplex s(std::vector<int> v) { return simplex(v); }

// The cells are toggled in one after another, so they keep the order given and a cell listed twice
// would cancel.
cellchain<simplex> chainof(std::vector<std::vector<int>> cells) {
  cellchain<simplex> c;
  for (auto& v : cells) togglecell(c, s(v));
  return c;
}

TEST(Cellchain, TogglingFollowsTheRemovalRule) {
  cellchain<simplex> c;
  togglecell(c, s({0}));
  togglecell(c, s({0}));
  EXPECT_TRUE(c.empty());
  for (int v : {1, 2, 3}) togglecell(c, s({v}));
  togglecell(c, s({1}));  // the last element takes the freed number
  EXPECT_EQ(text(c), "(3)+(2)");
}

TEST(Cellchain, AddingAnEqualChainEmptiesIt) {
  cellchain<simplex> x = chainof({{1}, {2}, {3}});
  addchain(x, chainof({{3}, {1}, {2}}));
  EXPECT_TRUE(x.empty());
  cellchain<simplex> y = chainof({{1}, {2}});
  // A plain walk over the chain while it changes would take out (1), move (2) to number 0 and stop
  // there with (2) left.
  addchain(y, y);  // the same object
  EXPECT_TRUE(y.empty());
}

TEST(Cellchain, BoundariesAndEqualityIgnoringOrder) {
  EXPECT_EQ(text(cellboundary(s({0, 1, 2}))), "(1,2)+(0,2)+(0,1)");
  EXPECT_TRUE(chainboundary(chainof({{0, 1}, {1, 2}})) == chainof({{2}, {0}}));  // (1) cancels
  EXPECT_FALSE(chainof({{0}}) == chainof({{0}, {1}}));
  // Equal sizes are not enough: here one cell of two differs.
  EXPECT_FALSE(chainof({{0}, {2}}) == chainof({{0}, {1}}));
}

TEST(Cellchain, OutputOfCubicalCells) {
  cellchain<cubecell> c;
  // Corner pairs give the intervals by coordinate: a and b differ in the first only, hence
  // [0,1]x[0], and a with itself is a vertex.
  const int a[] = {0, 0}, b[] = {1, 0}, d[] = {1, 1};
  togglecell(c, cubecell(2, a, b));
  togglecell(c, cubecell(2, b, d));
  togglecell(c, cubecell(2, a, a));
  EXPECT_EQ(text(c), "[0,1]x[0]+[1]x[0,1]+[0]x[0]");
  EXPECT_EQ(text(cellchain<cubecell>()), "");
}

TEST(Chainmap, ApplyAddAndImageof) {
  chainmap<simplex> m;
  m.add(s({1}), chainof({{5}, {6}}));
  m.add(s({2}), s({6}));
  // The images (5)+(6) and (6) add up, and (6) cancels.
  EXPECT_EQ(text(m.apply(chainof({{1}, {2}}))), "(5)");
  EXPECT_TRUE(m.apply(chainof({{7}, {8}})).empty());  // every cell outside the domain
  EXPECT_TRUE(m.imageof(s({9})).empty());
  EXPECT_EQ(m.size(), 2);  // imageof creates no entry
  m.image(s({9}));         // image does
  EXPECT_EQ(m.size(), 3);
  chainmap<simplex> n;
  n.add(s({1}), s({5}));
  // Images of a shared cell are added, not replaced: for (1), (5) plus (5)+(6) leaves (6).
  n.add(m);
  EXPECT_EQ(text(n), "(1) -> (6)\n(2) -> (6)\n");  // (9)'s empty image was skipped
  EXPECT_EQ(n.size(), 2);
}

TEST(Chainmap, RemovalMovesTheLastEntryIntoTheHole) {
  chainmap<simplex> m;
  for (int v : {1, 2, 3}) m.add(s({v}), s({10 * v}));
  m.remove(s({3}));  // the last entry: the domain just shortens
  EXPECT_EQ(text(m), "(1) -> (10)\n(2) -> (20)\n");
  m.add(s({3}), s({30}));
  // Entry (3) moves to number 0 and must bring its image (30) along; (2) stays at number 1.
  m.remove(s({1}));
  EXPECT_EQ(text(m), "(3) -> (30)\n(2) -> (20)\n");
  EXPECT_EQ(m.entryimage(1).size(), 1);
  m.remove(s({7}));  // not in the domain: ignored
  EXPECT_EQ(m.size(), 2);
  m.add(s({4}), s({40}));  // the freed slot starts empty again
  EXPECT_EQ(text(m.imageof(s({4}))), "(40)");
}

TEST(Chainmap, ComposeEqualityAndEmptyImages) {
  chainmap<simplex> a, b;
  b.add(s({1}), chainof({{5}, {6}}));
  b.add(s({2}), s({6}));
  a.add(s({5}), s({9}));
  a.add(s({6}), s({9}));
  // The right-hand map goes first: (1) goes to (5)+(6), and a sends both to (9), which cancels.
  chainmap<simplex> ab = compose(a, b);  // (1) -> 0 drops out, (2) -> (9)
  EXPECT_EQ(text(ab), "(2) -> (9)\n");
  EXPECT_EQ(ab.size(), 1);

  chainmap<simplex> zero = compose(b, a);  // a's images lie outside b's domain
  EXPECT_EQ(zero.size(), 0);
  chainmap<simplex> emptyentries;
  emptyentries.image(s({3}));
  EXPECT_TRUE(zero == chainmap<simplex>());
  EXPECT_TRUE(zero == emptyentries);
  EXPECT_EQ(text(emptyentries), "");  // an entry with an empty image prints nothing

  chainmap<simplex> reordered;
  reordered.add(s({2}), s({6}));
  reordered.add(s({1}), chainof({{6}, {5}}));
  EXPECT_TRUE(reordered == b);
  // The domains still agree, but the image of (1) now has (7) as well, so the images must be
  // compared too.
  reordered.add(s({1}), s({7}));
  EXPECT_FALSE(reordered == b);
  EXPECT_FALSE(b == reordered);
}

TEST(Chainmap, IdentityOnAComplexAndOnASet) {
  testing::gvf<simplex> g;
  testing::readcomplex("(0,1)", g);
  const filteredcomplex<simplex>& K = g.cells;
  chainmap<simplex> id;
  id.addidentity(K);
  EXPECT_EQ(text(id), "(0) -> (0)\n(1) -> (1)\n(0,1) -> (0,1)\n");  // filter order
  hashset<simplex> H;
  H.insert(s({4}));
  H.insert(s({2}));
  chainmap<simplex> idH;
  idH.addidentity(H);
  EXPECT_EQ(text(idH), "(4) -> (4)\n(2) -> (2)\n");
}

TEST(Chainmap, BoundaryMapOfAComplex) {
  testing::gvf<simplex> g;
  testing::readcomplex("(0,1,2)", g);
  const filteredcomplex<simplex>& K = g.cells;
  chainmap<simplex> bd;
  boundarymap(K, bd);
  EXPECT_EQ(text(bd),
            "(0,1) -> (1)+(0)\n(0,2) -> (2)+(0)\n(1,2) -> (2)+(1)\n"
            "(0,1,2) -> (1,2)+(0,2)+(0,1)\n");
}

TEST(Chainmap, BoundaryMapProcessesFacesThatCameLateThroughTheWorklist) {
  filteredcomplex<simplex> K;  // not closed: the edges of the triangle are missing
  K.add(s({0, 1, 2}));
  chainmap<simplex> bd;
  boundarymap(K, bd);
  EXPECT_EQ(text(bd.imageof(s({0, 1, 2}))), "(1,2)+(0,2)+(0,1)");
  EXPECT_EQ(text(bd.imageof(s({0, 2}))), "(2)+(0)");
  // The entries are the triangle and its three edges; the vertices have empty boundaries and get
  // none.
  EXPECT_EQ(bd.size(), 4);
}

}  // namespace
}  // namespace quarn::homology
