/*
 * Checks the grid path for cubical images against the slower path through text cells. Random
 * images are run both ways: the grid run closes the image and computes its field from a bit per
 * voxel, while the reference adds a cube cell per set voxel and takes the driver's ordinary steps.
 * Cell counts and Betti numbers must agree, since they do not depend on which generators each path
 * picks. The other tests cover the two ends of the grid path: turning option texts into a voxel
 * rule, and moving a text file's cubes onto a box and printing cells back in the file's
 * coordinates.
 */
#include "homology/gridrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "cells/cubecell.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/numberedcomplex.h"

namespace quarn::homology {
namespace {

// The options' texts into a rule, and the texts that are refused.
TEST(gridrun, voxelrulefromtheoptions) {
  struct ruled {
    const char* atleast;
    const char* atmost;
    threshold::rule kind;
    double bound;
  };
  // The bounds are compared exactly, which works because 5, -1000 and 0.5 have exact doubles. An
  // infinity written out is a valid bound, so "-inf" gives -HUGE_VAL.
  for (const ruled& c : std::vector<ruled>{{nullptr, nullptr, threshold::rule::nonzero, 0},
                                           {"5", nullptr, threshold::rule::atleast, 5},
                                           {nullptr, "-1e3", threshold::rule::atmost, -1000},
                                           {"0.5", nullptr, threshold::rule::atleast, 0.5},
                                           {nullptr, "-inf", threshold::rule::atmost, -HUGE_VAL}}) {
    const threshold t = voxelrule(c.atleast, c.atmost);
    EXPECT_EQ(t.kind(), c.kind) << (c.atleast ? c.atleast : c.atmost ? c.atmost : "none");
    EXPECT_EQ(t.bound(), c.bound);
  }
  struct refused {
    const char* atleast;
    const char* atmost;
    std::string error;
  };
  // A finite text that overflows a double, such as 1e999, is refused although "-inf" is accepted.
  // NaN gets past the number check and is refused with a message that names no option.
  for (const refused& c : std::vector<refused>{
           {"1", "2", "Give --threshold or --below, not both."},
           {"1x", nullptr, "The value of --threshold must be a number, not '1x'."},
           {nullptr, "", "The value of --below must be a number, not ''."},
           {"1e999", nullptr, "The value of --threshold must be a number, not '1e999'."},
           {nullptr, "nan", "The threshold of an image must be a number, not NaN."}}) {
    EXPECT_EQ(testing::thrown([&] { voxelrule(c.atleast, c.atmost); }), c.error);
  }
}

// The fixed seed makes a failing image repeatable. With p = 0 no voxel is ever set, which gives
// the empty image.
bitimage randomimage(std::vector<std::int64_t> shape, double p, unsigned seed) {
  bitimage b;
  b.shape = std::move(shape);
  b.clear();
  std::mt19937 random(seed);
  std::bernoulli_distribution present(p);
  for (std::int64_t v = 0; v < b.voxels(); ++v)
    if (present(random)) b.set(v);
  return b;
}

// The same voxels as full cubes through the text path: its counts and Betti numbers.
struct textrun {
  // `read` counts the cubes before the closure, `total` the cells after it.
  int read = 0, total = 0;
  std::vector<int> betti;
};
// Walks the voxels in index order while `at` keeps the matching coordinates, so cube and bit stay
// in step.
textrun throughtext(const bitimage& b) {
  homologyresult<cubecell> r;
  const int d = b.dimension();
  std::vector<int> at(static_cast<std::size_t>(d), 0);
  for (std::int64_t v = 0; v < b.voxels(); ++v) {
    if (b.at(v)) r.cells.add(cubecell(d, at.data()));
    // Counts up like an odometer, last axis fastest. For shape {9, 8}, voxel 7 is (0,7); the next
    // step resets the last coordinate and carries, so voxel 8 is (1,0).
    for (int k = d - 1; k >= 0; --k) {
      if (++at[static_cast<std::size_t>(k)] < b.shape[static_cast<std::size_t>(k)]) break;
      at[static_cast<std::size_t>(k)] = 0;
    }
  }
  textrun t;
  // Must be taken before closecomplex, which adds the faces to the same complex.
  t.read = r.cells.size();
  closecomplex(r, nullptr);
  t.total = r.cells.size();
  homologyrequest request;
  request.reduce = true;
  computefield(r, request, reporter{});
  t.betti.assign(static_cast<std::size_t>(d + 1), 0);
  for (const std::uint32_t g : r.generators) ++t.betti[static_cast<std::size_t>(r.complex->dim(g))];
  return t;
}

class gridruns : public ::testing::TestWithParam<bitimage> {};

// The counts of the two lines and the Betti numbers are the text path's; the maps come in the
// stated orders, over members only, and pass the seven identities; the generators print by
// dimension.
TEST_P(gridruns, asthetextpathwithmapsinplaceorder) {
  gridresult r;
  r.image = GetParam();
  // The image is assigned directly here, so the voxel count has to be filled in by hand. Comparing
  // it with `read` also shows whether a bit is set outside the voxels that `at` can reach.
  for (const std::uint64_t w : r.image.bits) r.voxels += __builtin_popcountll(w);
  closegridimage(r);
  homologyrequest request;
  request.reduce = true;
  computegridfield(r, request, reporter{});
  const textrun t = throughtext(r.image);
  EXPECT_EQ(r.voxels, t.read);
  EXPECT_EQ(r.cells, t.total);
  std::vector<int> betti(static_cast<std::size_t>(r.image.dimension() + 1), 0);
  for (const std::uint64_t g : r.generators) ++betti[static_cast<std::size_t>(r.grid().dim(g))];
  EXPECT_EQ(betti, t.betti);

  const std::vector<std::uint64_t> order = r.printorder();
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    return r.grid().dim(a) < r.grid().dim(b);
  }));
  // The strict comparison of neighbouring keys proves both the order and that no cell has two
  // entries in a map.
  for (const gridmap* m : {&r.pi, &r.phi})
    for (std::size_t k = 0; k < m->size(); ++k) {
      const auto& [x, image] = (*m)[k];
      EXPECT_TRUE(r.grid().contains(x));
      if (k) {
        EXPECT_LT((*m)[k - 1].first, x);
      }
      EXPECT_TRUE(std::is_sorted(image.begin(), image.end()));
    }
  // Stops the test on a size mismatch, because the loop below indexes the generators by positions
  // of incl.
  ASSERT_EQ(r.incl.size(), r.generators.size());
  for (std::size_t k = 0; k < r.incl.size(); ++k) EXPECT_EQ(r.incl[k].first, r.generators[k]);
  // Counts the callback's calls separately from the returned list, so both ways of getting the
  // outcomes are tested.
  int checks = 0;
  for (const identitycheck& c : verifygrid(r, [&](const identitycheck&) { ++checks; }))
    EXPECT_TRUE(c.holds) << c.identity;
  EXPECT_EQ(checks, 7);
}

// Which text lists go on the grid (full unit cubes of the space's dimension, in a box not sparse
// beside them) and the image they give: the box from the least corner, a bit per cube.
TEST(gridrun, fullcubesofatextfilegoontheirbox) {
  struct listed {
    const char* text;
    bool grid;
    std::vector<std::int64_t> shape, origin;
  };
  // In the first case the repeated (2,-1) is stored once, so three cubes fill a 2 by 2 box whose
  // cell (3,0) stays empty. Refused cases leave shape and origin empty.
  for (const listed& c :
       std::vector<listed>{{"(2,-1) (3,-1) (2,0) (2,-1)", true, {2, 2}, {2, -1}},
                           {"[0,1]x[0,1] [1,2]x[0,1]", true, {2, 1}, {0, 0}},
                           {"(0) (100)", true, {101}, {0}},
                           {"(0) (1000)", false, {}, {}},  // 1001 voxels of box for 2 cubes
                           {"(0,0) [0,1]x[5]", false, {}, {}},
                           {"(0,0) (0,0,0)", false, {}, {}},
                           {"[0,1]x[0,1]x[0]", false, {}, {}},
                           {"[0,2]x[0,1]", false, {}, {}},
                           {"", false, {}, {}}}) {
    filteredcomplex<cubecell> K;
    std::istringstream in(c.text);
    readcells(in, K);
    gridresult r;
    ASSERT_EQ(gridofcubes(K, r), c.grid) << c.text;
    if (!c.grid) {
      // A refusal must leave the image untouched.
      EXPECT_TRUE(r.image.shape.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(r.image.shape, c.shape) << c.text;
    EXPECT_EQ(r.origin, c.origin) << c.text;
    EXPECT_EQ(r.voxels, K.size());
    // The number of set bits equals the number of distinct cubes, and the loop below finds each
    // cube's bit set; together these show that no other bit is set.
    std::int64_t present = 0;
    for (const std::uint64_t w : r.image.bits) present += __builtin_popcountll(w);
    EXPECT_EQ(present, K.size()) << c.text;
    for (int n = 0; n < K.size(); ++n) {
      std::int64_t v = 0;
      // Row-major index relative to the origin. In the first case (3,-1) gives (3-2)*2 + (-1+1) =
      // 2, and (2,0) gives 0*2 + 1 = 1.
      for (std::size_t k = 0; k < c.shape.size(); ++k)
        v = v * c.shape[k] + (K.cell(n).left(static_cast<int>(k)) - c.origin[k]);
      EXPECT_TRUE(r.image.at(v)) << c.text << " " << K.cell(n);
    }
  }
}

// The cells of a text file's run print in its coordinates: every cell of the maps of one square at
// (5,-3) lies in [5,6]x[-3,-2], and the generator vertex is one of its corners.
TEST(gridrun, cellsprintinthetextfilescoordinates) {
  filteredcomplex<cubecell> K;
  std::istringstream in("(5,-3)");
  readcells(in, K);
  gridresult r;
  ASSERT_TRUE(gridofcubes(K, r));
  closegridimage(r);
  // Four vertices, four edges and the square itself.
  EXPECT_EQ(r.cells, 9);
  homologyrequest request;
  request.reduce = true;
  computegridfield(r, request, reporter{});
  ASSERT_EQ(r.generators.size(), 1u);
  std::set<std::string> written;
  // Collects only the cells that have an entry in pi or phi, not those of their images.
  for (const gridmap* m : {&r.pi, &r.phi})
    for (const auto& [x, image] : *m) {
      std::ostringstream text;
      text << gridinputcell{&r, x};
      written.insert(text.str());
    }
  const std::set<std::string> square{"[5]x[-3]",   "[5]x[-3,-2]",   "[5]x[-2]",
                                     "[5,6]x[-3]", "[5,6]x[-3,-2]", "[5,6]x[-2]",
                                     "[6]x[-3]",   "[6]x[-3,-2]",   "[6]x[-2]"};
  for (const std::string& cell : written) EXPECT_EQ(square.count(cell), 1u) << cell;
  for (const char* vertex : {"[5]x[-3]", "[5]x[-2]", "[6]x[-3]", "[6]x[-2]"})
    EXPECT_EQ(written.count(vertex), 1u) << vertex;  // pi of every vertex is the generator
  std::ostringstream generator;
  generator << gridinputcell{&r, r.generators[0]};
  // Any corner may represent the single component, so the test does not fix which one the
  // reduction leaves.
  EXPECT_TRUE(generator.str() == "[5]x[-3]" || generator.str() == "[6]x[-2]" ||
              generator.str() == "[5]x[-2]" || generator.str() == "[6]x[-3]")
      << generator.str();
}

// Dimensions two to four, with the empty image among them: there the text path adds no cube and
// both runs must agree on zero counts.
INSTANTIATE_TEST_SUITE_P(images, gridruns,
                         ::testing::Values(randomimage({9, 8}, 0.6, 3),
                                           randomimage({5, 6, 5}, 0.55, 8),
                                           randomimage({4, 4, 4}, 0.0, 1),
                                           randomimage({3, 2, 3, 2}, 0.7, 5)));

}  // namespace
}  // namespace quarn::homology
