#include "tight/tightbasis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/driver.h"
#include "homology/fixtures.h"
#include "homology/homologygvf.h"
#include "homology/numberedcomplex.h"
#include "tight/tightblock.h"

namespace quarn::homology {
namespace {

// ---- A complex with its field, plain or through the reduction ----

template <class cell>
struct computed {
  filteredcomplex<cell> K;
  std::optional<numberedcomplex<cell>> N;
  numberchain H;
  numbermap pi, incl, phi;
  std::unique_ptr<reducedfield<cell>> reduced;

  computed(const std::string& text, bool reduce) {
    testing::readcomplex(text, K);
    N.emplace(K);
    if (!reduce) {
      homologygvf(*N, H, pi, incl, phi, 2, reporter{});
      return;
    }
    reduced = reducedhomology(*N, 2, false, reporter{});
    for (const std::uint32_t c : reduced->field->generators()) H.toggle(c);
  }

  tightresult tight(const tightoptions& options = {}) {
    if (!reduced) return tightbasis(*N, H, mapfunction(pi), mapfunction(incl), options);
    composedfield<numberedcomplex<cell>>& F = *reduced->field;
    return tightbasis(
        *N, H, [&F](std::uint32_t x, std::vector<std::uint32_t>& out) { F.pi(x, out); },
        [&F](std::uint32_t g, std::vector<std::uint32_t>& out) {
          F.incl(static_cast<int>(g), out);
        },
        options);
  }
};

// ---- Cubical sets from predicates ----

// The full cubes of a box of the given sides at the points where `in` holds.
std::string cubes(const std::vector<int>& sides, const std::function<bool(const int*)>& in) {
  std::ostringstream out;
  std::vector<int> p(sides.size(), 0);
  for (;;) {
    if (in(p.data())) {
      out << "(";
      for (std::size_t j = 0; j < p.size(); ++j) out << (j ? "," : "") << p[j];
      out << ")\n";
    }
    std::size_t j = 0;
    while (j < p.size() && ++p[j] == sides[j]) p[j++] = 0;
    if (j == p.size()) return out.str();
  }
}

// The box of the cells of a cycle: per coordinate the least left end and the largest right end.
std::vector<std::pair<int, int>> box(const numberedcomplex<cubecell>& N,
                                     const std::vector<std::uint32_t>& cells) {
  const int n = N.cell(0).spacedim();
  std::vector<std::pair<int, int>> b(n, {1 << 30, -(1 << 30)});
  for (const std::uint32_t c : cells)
    for (int j = 0; j < n; ++j) {
      b[j].first = std::min(b[j].first, N.cell(static_cast<int>(c)).left(j));
      b[j].second = std::max(b[j].second, N.cell(static_cast<int>(c)).right(j));
    }
  return b;
}

std::vector<std::size_t> lengths(const std::vector<tightcycle>& cycles) {
  std::vector<std::size_t> l;
  for (const tightcycle& z : cycles) l.push_back(z.cells.size());
  return l;
}

using boxes = std::multiset<std::vector<std::pair<int, int>>>;
boxes boxesof(const numberedcomplex<cubecell>& N, const std::vector<tightcycle>& cycles) {
  boxes all;
  for (const tightcycle& z : cycles) all.insert(box(N, z.cells));
  return all;
}

// ---- The named cases, plain and through the reduction ----

class named : public ::testing::TestWithParam<bool> {};

// A 20^3 block with straight tunnels of one voxel along the three axes and two one-voxel
// cavities: loops of 4 edges around each tunnel and the 6 squares around each cavity.
TEST_P(named, BlockWithTunnelsAndCavities) {
  const std::string text = cubes({20, 20, 20}, [](const int* p) {
    const bool tunnel =
        (p[1] == 4 && p[2] == 4) || (p[0] == 10 && p[2] == 14) || (p[0] == 15 && p[1] == 8);
    const bool cavity =
        (p[0] == 5 && p[1] == 15 && p[2] == 5) || (p[0] == 15 && p[1] == 3 && p[2] == 15);
    return !tunnel && !cavity;
  });
  computed<cubecell> c(text, GetParam());
  const tightresult R = c.tight();
  ASSERT_EQ(R.cycles.size(), 3u);
  EXPECT_EQ(R.methods[1], tightmethod::shortloops);
  EXPECT_EQ(R.methods[2], tightmethod::cavities);
  EXPECT_EQ(lengths(R.cycles[1]), (std::vector<std::size_t>{4, 4, 4}));
  EXPECT_EQ(lengths(R.cycles[2]), (std::vector<std::size_t>{6, 6}));
  // Each loop lies in a plane across its tunnel, around the tunnel's square.
  std::multiset<std::vector<int>> around;  // the axis, then the two other intervals' left ends
  for (const tightcycle& z : R.cycles[1]) {
    const auto b = box(*c.N, z.cells);
    int axis = -1;
    std::vector<int> lefts;
    for (int j = 0; j < 3; ++j) {
      if (b[j].first == b[j].second) {
        axis = j;
      } else {
        EXPECT_EQ(b[j].second, b[j].first + 1);
        lefts.push_back(b[j].first);
      }
    }
    lefts.insert(lefts.begin(), axis);
    around.insert(lefts);
  }
  EXPECT_EQ(around, (std::multiset<std::vector<int>>{{0, 4, 4}, {1, 10, 14}, {2, 15, 8}}));
  EXPECT_EQ(boxesof(*c.N, R.cycles[2]),
            (boxes{{{5, 6}, {15, 16}, {5, 6}}, {{15, 16}, {3, 4}, {15, 16}}}));
}

// A triangulated torus grid of 6 x 9 squares: loops as long as its two circumferences.
TEST_P(named, TorusGridLoops) {
  const int k = 6, m = 9;
  std::ostringstream text;
  auto v = [&](int i, int j) { return (i % k) * m + (j % m); };
  auto triangle = [&](int a, int b, int c) {
    int t[3] = {a, b, c};
    std::sort(t, t + 3);
    text << "(" << t[0] << "," << t[1] << "," << t[2] << ")\n";
  };
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < m; ++j) {
      triangle(v(i, j), v(i + 1, j), v(i + 1, j + 1));
      triangle(v(i, j), v(i, j + 1), v(i + 1, j + 1));
    }
  computed<simplex> c(text.str(), GetParam());
  const tightresult R = c.tight();
  ASSERT_EQ(R.cycles.size(), 3u);
  EXPECT_EQ(lengths(R.cycles[0]), (std::vector<std::size_t>{1}));
  EXPECT_EQ(lengths(R.cycles[1]), (std::vector<std::size_t>{6, 9}));
  EXPECT_EQ(lengths(R.cycles[2]), (std::vector<std::size_t>{2 * k * m}));
}

// A 2-D image with holes of 1, 2 and 4 pixels and a 3 x 3 hole around an island: each hole's
// boundary, the island's own boundary left out, since it bounds.
TEST_P(named, ImageHoles) {
  const std::string text = cubes({14, 14}, [](const int* p) {
    const int x = p[0], y = p[1];
    const bool hole = (x == 2 && y == 2) || (y == 2 && (x == 6 || x == 7)) ||
                      (x >= 3 && x <= 4 && y >= 7 && y <= 8) ||
                      (x >= 9 && x <= 11 && y >= 9 && y <= 11 && !(x == 10 && y == 10));
    return !hole;
  });
  computed<cubecell> c(text, GetParam());
  const tightresult R = c.tight();
  ASSERT_EQ(R.cycles.size(), 2u);
  EXPECT_EQ(R.methods[1], tightmethod::cavities);
  EXPECT_EQ(lengths(R.cycles[0]), (std::vector<std::size_t>{1, 1}));  // the image and the island
  EXPECT_EQ(lengths(R.cycles[1]), (std::vector<std::size_t>{4, 6, 8, 12}));
  EXPECT_EQ(boxesof(*c.N, R.cycles[1]),
            (boxes{{{2, 3}, {2, 3}}, {{6, 8}, {2, 3}}, {{3, 5}, {7, 9}}, {{9, 12}, {9, 12}}}));
}

INSTANTIATE_TEST_SUITE_P(fields, named, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "reduced" : "plain";
                         });

}  // namespace
}  // namespace quarn::homology
