#include "tight/gridmembers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cells/cubecell.h"
#include "homology/filteredcomplex.h"
#include "homology/gridrun.h"
#include "homology/numberedcomplex.h"
#include "support/reporter.h"
#include "support/threadpool.h"

namespace quarn::homology {
namespace {

struct imagecase {
  const char* name;
  std::vector<std::int64_t> shape;
  double p;                        // random voxels present with this probability
  std::vector<std::int64_t> hole;  // the voxels cleared afterwards, as linear indices
  std::vector<std::int64_t> origin;
  int pieces = -1;  // the cavity cycles expected, where the case is made to have them
};

// The image of the case, computed on its grid as the programs do.
void computed(const imagecase& c, gridresult& r) {
  r.image.shape = c.shape;
  r.image.clear();
  std::mt19937 random(7);
  std::bernoulli_distribution present(c.p);
  for (std::int64_t v = 0; v < r.image.voxels(); ++v)
    if (present(random)) r.image.set(v);
  for (const std::int64_t v : c.hole) r.image.bits[v >> 6] &= ~(std::uint64_t{1} << (v & 63));
  r.origin = c.origin;
  closegridimage(r);
  homologyrequest request;
  request.algorithm = 2;
  request.reduce = true;
  request.pi = request.incl = request.phi = false;  // read on request, as --tight reads them
  computegridfield(r, request, reporter{});
}

// The members as cubical cells, numbered through a filtered complex: listed by non-increasing
// dimension and then by place, as the cells of an image would be read in.
struct cubicalmembers {
  filteredcomplex<cubecell> K;
  std::optional<numberedcomplex<cubecell>> N;
  explicit cubicalmembers(const gridresult& r) {
    const gridcomplex& G = r.grid();
    const int d = G.dimension();
    for (int q = d; q >= 0; --q)
      for (std::uint64_t p = 0; p < G.places(); ++p) {
        if (!G.contains(p) || G.dim(p) != q) continue;
        std::int64_t a[maxspacedim], b[maxspacedim];
        r.intervals(p, a, b);
        int x[maxspacedim], y[maxspacedim];
        for (int k = 0; k < d; ++k) {
          x[k] = static_cast<int>(a[k]);
          y[k] = static_cast<int>(b[k]);
        }
        K.add(cubecell(d, x, y));
      }
    K.addboundaries();
    N.emplace(K);
  }
};

template <class cell>
std::string text(const cell& c) {
  std::ostringstream out;
  out << c;
  return out.str();
}

class members : public ::testing::TestWithParam<imagecase> {};

// The view numbers, bounds and prints the members as the cubical complex of the same cells does,
// finds the same cavities, and the tight basis over it, with pi split over the grid's matching,
// is the one over the cubical cells with pi asked of every cell.
TEST_P(members, AsTheCubicalCells) {
  gridresult r;
  computed(GetParam(), r);
  const gridmembers V(r);
  const cubicalmembers C(r);
  const numberedcomplex<cubecell>& N = *C.N;
  ASSERT_EQ(V.size(), N.size());
  std::vector<cofaces> up;
  for (int k = 0; k < V.spacedim(); ++k) up.emplace_back(N, k);
  for (int i = 0; i < N.size(); ++i) {
    ASSERT_EQ(V.dim(i), N.dim(i)) << i;
    EXPECT_EQ(text(V.cell(i)), text(N.cell(i))) << i;
    EXPECT_EQ(V.number(V.place(static_cast<std::uint32_t>(i))), static_cast<std::uint32_t>(i));
    const gridfaces f = V.boundary(i);  // held by value: one range, not two
    const std::vector<std::uint32_t> faces(f.begin(), f.end());
    EXPECT_EQ(faces, std::vector<std::uint32_t>(N.boundary(i).begin(), N.boundary(i).end()))
        << text(N.cell(i));
    // The shortening walks the cofaces in this order, so it must be the table's.
    if (N.dim(i) < V.spacedim()) {
      const gridfaces g = V.cofaces(i);
      const facerange t = up[static_cast<std::size_t>(N.dim(i))].of(static_cast<std::uint32_t>(i));
      EXPECT_EQ(std::vector<std::uint32_t>(g.begin(), g.end()),
                std::vector<std::uint32_t>(t.begin(), t.end()))
          << text(N.cell(i));
    }
  }
  std::vector<std::vector<std::uint32_t>> ofview, ofcells;
  EXPECT_EQ(cavitycycles(V, ofview), cavitycycles(N, ofcells));
  EXPECT_EQ(ofview, ofcells);
  if (GetParam().pieces >= 0) {
    EXPECT_EQ(static_cast<int>(ofview.size()), GetParam().pieces);
  }

  const tightresult T = gridtightbasis(r, V);
  gridreduction& R = *r.reduced;
  numberchain H;
  for (const std::uint64_t g : r.generators) H.toggle(V.number(g));
  std::vector<std::uint64_t> places;
  const auto numbered = [&](std::vector<std::uint32_t>& out) {
    out.clear();
    for (const std::uint64_t p : places) out.push_back(V.number(p));
  };
  const tightresult U = tightbasis(
      N, H,
      [&](std::uint32_t x, std::vector<std::uint32_t>& out) {
        R.pi(V.place(x), places);
        numbered(out);
      },
      [&](std::uint32_t g, std::vector<std::uint32_t>& out) {
        R.incl(V.place(g), places);
        numbered(out);
      });
  ASSERT_EQ(T.cycles.size(), U.cycles.size());
  EXPECT_EQ(T.methods, U.methods);
  for (std::size_t d = 0; d < T.cycles.size(); ++d) {
    ASSERT_EQ(T.cycles[d].size(), U.cycles[d].size()) << d;
    for (std::size_t k = 0; k < T.cycles[d].size(); ++k) {
      EXPECT_EQ(T.cycles[d][k].cells, U.cycles[d][k].cells) << d << " " << k;
      EXPECT_EQ(T.cycles[d][k].classes, U.cycles[d][k].classes) << d << " " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    images, members,
    ::testing::Values(
        // Random sets with tunnels and cavities, one shifted as a text file's cubes are.
        imagecase{"random3d", {6, 5, 7}, 0.6, {}, {}},
        imagecase{"shifted3d", {5, 6, 4}, 0.7, {}, {-3, 2, 5}},
        // Holes of a 2-D image, and absent margins, so the members' box is not the image's.
        imagecase{"solid2d", {9, 8}, 1.0, {20, 21, 29, 50, 0, 1, 2, 3, 4, 5, 6, 7, 8}, {}, 2},
        imagecase{"cavity3d", {5, 5, 5}, 1.0, {62, 0, 1, 2, 3, 4, 24, 49, 74, 99, 124}, {}, 1},
        // One axis, where no cavities are looked for.
        imagecase{"line", {12}, 0.7, {}, {}}),
    [](const ::testing::TestParamInfo<imagecase>& info) { return std::string(info.param.name); });

// The trees on threads (the edges' keys summed by several threads at once) give the cycles of
// one thread, on an image big enough for sampled roots and long chains of splits.
TEST(members, SameOnThreads) {
  gridresult r;
  computed(imagecase{"random", {24, 24, 24}, 0.6, {}, {}}, r);
  const gridmembers V(r);
  const tightresult one = gridtightbasis(r, V);
  for (const int n : {2, 8}) {
    threadpool pool(n);
    const tightresult T = gridtightbasis(r, V, &pool);
    ASSERT_EQ(T.cycles.size(), one.cycles.size());
    for (std::size_t d = 0; d < T.cycles.size(); ++d) {
      ASSERT_EQ(T.cycles[d].size(), one.cycles[d].size()) << d;
      for (std::size_t k = 0; k < T.cycles[d].size(); ++k) {
        EXPECT_EQ(T.cycles[d][k].cells, one.cycles[d][k].cells) << n << " " << d << " " << k;
        EXPECT_EQ(T.cycles[d][k].classes, one.cycles[d][k].classes) << n << " " << d << " " << k;
      }
    }
  }
}

// The classes summed on threads, through pi split over the matching and kept in a store of small
// parts (a class over several parts, threads claiming parts at once), are pi of the chains asked
// cell by cell on one thread; a pi that names no generator is the error on threads too.
TEST(members, ClassesOnThreads) {
  gridresult r;
  computed(imagecase{"random", {24, 24, 24}, 0.6, {}, {}}, r);
  const gridmembers V(r);
  const gridreduction& R = *r.reduced;
  numberchain H;
  for (const std::uint64_t g : r.generators) H.toggle(V.number(g));
  const std::vector<std::uint32_t> generators = printedorder(V, H);
  // Chains: every edge and square alone, and the boundary of every cube, whose class is zero.
  std::vector<std::vector<std::uint32_t>> chains;
  for (int i = 0; i < V.size(); ++i) {
    if (V.dim(i) == 1 || V.dim(i) == 2) chains.push_back({static_cast<std::uint32_t>(i)});
    if (V.dim(i) == 3) {
      const gridfaces f = V.boundary(i);
      chains.emplace_back(f.begin(), f.end());
    }
  }
  cellpi plain = gridthreadpi(R, V);
  classprojector<cellpi> one(plain, generators, V.size());
  std::vector<classvector> expected;
  for (const std::vector<std::uint32_t>& c : chains) expected.push_back(one(c));
  int nonzero = 0;
  for (const classvector& c : expected) nonzero += !c.empty();
  ASSERT_GT(nonzero, 100);
  const auto chain = [&](std::size_t k) -> const std::vector<std::uint32_t>& { return chains[k]; };
  threadpool pool(8);
  for (const std::size_t segment : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
    cellpi pi = gridthreadpi(R, V);
    classprojector<cellpi> split(
        pi, generators, V.size(), gridmatchingsplit(V), [&] { return gridthreadpi(R, V); },
        segment);
    EXPECT_EQ(split.ofeach(&pool, chains.size(), chain), expected) << segment;
    // Again, now that most cells are kept, and on this thread.
    EXPECT_EQ(split.ofeach(nullptr, chains.size(), chain), expected) << segment;
  }
  cellpi wrong = [](std::uint32_t x, std::vector<std::uint32_t>& out) { out.assign(1, x); };
  classprojector<cellpi> bad(wrong, generators, V.size(), gridmatchingsplit(V),
                             [&] { return wrong; });
  try {
    bad.ofeach(&pool, chains.size(), chain);
    ADD_FAILURE() << "no error";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Tight representatives: pi gives a cell that is no generator.");
  }
}

}  // namespace
}  // namespace quarn::homology
