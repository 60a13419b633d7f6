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
#include "tight/matchingsplit.h"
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

  // Through the reduction pi of the lower cells is split over the matching, as the programs do;
  // the tests that compare with pi spelled out check that split.
  tightresult tight(tightoptions options = {}) {
    if (!reduced) return tightbasis(*N, H, mapfunction(pi), mapfunction(incl), options);
    composedfield<numberedcomplex<cell>>& F = *reduced->field;
    options.split = matchingsplit(*N, reduced->collapses);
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

// ---- The certificate ----

// A valid basis passes; each corruption of it fails with its own message.
TEST(certificate, CorruptedBasesFail) {
  const std::string text = cubes(
      {7, 5}, [](const int* p) { return !(p[1] == 2 && (p[0] == 1 || p[0] == 4 || p[0] == 5)); });
  computed<cubecell> c(text, false);
  const tightresult R = c.tight();
  ASSERT_EQ(lengths(R.cycles[1]), (std::vector<std::size_t>{4, 6}));
  EXPECT_NO_THROW(checktight(*c.N, c.H, mapfunction(c.pi), R));
  const std::uint32_t vertex = R.cycles[0][0].cells[0];
  struct corruption {
    const char* what;
    std::function<void(tightresult&)> apply;
    std::string message;
  };
  const std::vector<corruption> table = {
      {"a cell dropped", [](tightresult& r) { r.cycles[1][1].cells.pop_back(); },
       "Tight representatives: a cycle with a boundary."},
      {"a cycle repeated", [](tightresult& r) { r.cycles[1][1] = r.cycles[1][0]; },
       "Tight representatives: the classes are not independent."},
      {"a class swapped",
       [](tightresult& r) { std::swap(r.cycles[1][0].classes, r.cycles[1][1].classes); },
       "Tight representatives: a class other than pi of its cycle."},
      {"a cycle missing", [](tightresult& r) { r.cycles[1].pop_back(); },
       "Tight representatives: not as many cycles as generators."},
      {"a vertex in a loop", [vertex](tightresult& r) { r.cycles[1][0].cells.push_back(vertex); },
       "Tight representatives: a cell of a wrong dimension."},
      {"a cell twice",
       [](tightresult& r) {
         std::vector<std::uint32_t>& z = r.cycles[1][0].cells;
         z.insert(z.end(), z.begin(), z.end());
       },
       "Tight representatives: a cell twice in a cycle."},
      {"a cycle above the top", [](tightresult& r) { r.cycles.push_back({r.cycles[1][0]}); },
       "Tight representatives: a cycle of a dimension without generators."},
      // Two failures: the one a check cycle by cycle, cell by cell, meets first.
      {"a cell twice, then a vertex",
       [vertex](tightresult& r) {
         std::vector<std::uint32_t>& z = r.cycles[1][0].cells;
         z.push_back(z.front());
         z.push_back(vertex);
       },
       "Tight representatives: a cell twice in a cycle."},
      {"a vertex, then a cell twice",
       [vertex](tightresult& r) {
         std::vector<std::uint32_t>& z = r.cycles[1][0].cells;
         z.insert(z.begin() + 1, vertex);
         z.push_back(z.front());
       },
       "Tight representatives: a cell of a wrong dimension."},
      {"a wrong class before a boundary",
       [](tightresult& r) {
         r.cycles[1][0].classes.clear();
         r.cycles[1][1].cells.pop_back();
       },
       "Tight representatives: a class other than pi of its cycle."},
      {"a boundary before a wrong class",
       [](tightresult& r) {
         r.cycles[1][0].cells.pop_back();
         r.cycles[1][1].classes.clear();
       },
       "Tight representatives: a cycle with a boundary."},
  };
  // The cycles are checked on threads as well: the failure must not depend on which is first.
  threadpool pool(4);
  for (const corruption& k : table)
    for (threadpool* threads : {static_cast<threadpool*>(nullptr), &pool}) {
      tightresult bad = R;
      k.apply(bad);
      std::string message = "no failure";
      try {
        checktight(*c.N, c.H, mapfunction(c.pi), bad, threads);
      } catch (const char* text) {
        message = text;
      }
      EXPECT_EQ(message, k.message) << k.what << (threads ? " on threads" : "");
    }
}

// A field whose pi does not fit its incl is caught before a basis is returned.
TEST(certificate, WrongFieldIsAnError) {
  computed<cubecell> c(cubes({5, 5}, [](const int* p) { return !(p[0] == 2 && p[1] == 2); }),
                       false);
  numbermap zero;  // pi = 0: no class survives
  tightoptions options;
  options.cavities = false;
  EXPECT_THROW(tightbasis(*c.N, c.H, mapfunction(zero), mapfunction(c.incl), options), const char*);
}

// ---- The text of the block ----

TEST(block, Lines) {
  computed<cubecell> c("[0,1]x[0]\n[1]x[0,1]\n[0,1]x[1]\n[0]x[0,1]\n", false);
  std::ostringstream out;
  writetightblock(out, *c.N, c.tight());
  EXPECT_EQ(out.str(),
            "Tight representatives:\n"
            "tight_0: [0]x[0] -> gen_0\n"
            "tight_1: [0]x[0,1]+[1]x[0,1]+[0,1]x[0]+[0,1]x[1] -> gen_1\n");
  tightresult sum;
  sum.cycles = {{}, {{{7, 9}, {1, 2}}}};
  out.str("");
  writetightblock(out, sum, [](std::ostream& o, std::uint32_t x) { o << "c" << x; });
  EXPECT_EQ(out.str(), "Tight representatives:\ntight_0: c7+c9 -> gen_1 + gen_2\n");
  // The programs' channel takes the same block.
  testing::capture printed(textout);
  writetightblock(textout, sum, [](teestream& o, std::uint32_t x) { o << "c" << x; });
  EXPECT_EQ(printed.str(), out.str());
}

// ---- Where the sample of roots misses a class ----

// A ring far longer than a tree reaches, with the cavity method off: the loop comes from incl,
// shortened, and still passes the certificate.
TEST(loops, LongRingFromIncl) {
  computed<cubecell> c(
      cubes({40, 40},
            [](const int* p) { return p[0] < 4 || p[0] >= 36 || p[1] < 4 || p[1] >= 36; }),
      false);
  tightoptions options;
  options.cavities = false;
  options.ball = 50;
  const tightresult R = c.tight(options);
  ASSERT_EQ(R.cycles[1].size(), 1u);
  EXPECT_EQ(R.methods[1], tightmethod::shortloops);
  EXPECT_GE(R.cycles[1][0].cells.size(), 4u * 32);
  EXPECT_LE(R.cycles[1][0].cells.size(), static_cast<std::size_t>(c.incl.imageof(c.H[1]).size()));
}

// ---- Random small complexes against a shortest basis found exhaustively ----

// Exhaustive shortest bases of one complex with its field: the greedy choice over every cycle,
// which a linear matroid makes optimal.
classvector classof(const numbermap& pi, const std::vector<std::uint32_t>& gens,
                    const std::vector<std::uint32_t>& cells) {
  std::vector<int> parity(gens.size(), 0);
  for (const std::uint32_t x : cells)
    for (const std::uint32_t g : pi.imageof(x))
      parity[std::find(gens.begin(), gens.end(), g) - gens.begin()] ^= 1;
  classvector v;
  for (std::size_t k = 0; k < parity.size(); ++k)
    if (parity[k]) v.push_back(static_cast<int>(k));
  return v;
}

// The total length of a shortest basis of H_d among the given cycles, or -1 if they span less.
long greedytotal(const numbermap& pi, const std::vector<std::uint32_t>& gens,
                 std::vector<std::vector<std::uint32_t>> cycles, int rank) {
  std::stable_sort(cycles.begin(), cycles.end(),
                   [](const auto& a, const auto& b) { return a.size() < b.size(); });
  classbasis basis;
  long total = 0;
  for (const auto& z : cycles) {
    if (basis.rank() == rank) break;
    if (basis.add(classof(pi, gens, z))) total += static_cast<long>(z.size());
  }
  return basis.rank() == rank ? total : -1;
}

// Every simple 1-cycle of at most `longest` edges: a shortest basis may be taken of simple cycles,
// none longer than the longest cycle of any basis sorted alike.
template <class complex>
std::vector<std::vector<std::uint32_t>> simplecycles(const complex& N, std::size_t longest) {
  std::vector<std::vector<std::pair<int, std::uint32_t>>> adjacent(N.size());
  for (int e = 0; e < N.size(); ++e)
    if (N.dim(e) == 1) {
      const facerange ends = N.boundary(e);
      adjacent[ends[0]].push_back({static_cast<int>(ends[1]), static_cast<std::uint32_t>(e)});
      adjacent[ends[1]].push_back({static_cast<int>(ends[0]), static_cast<std::uint32_t>(e)});
    }
  std::set<std::vector<std::uint32_t>> found;
  std::vector<std::uint32_t> path;
  std::vector<char> onpath(N.size(), 0);
  std::function<void(int, int)> walk = [&](int start, int x) {
    for (const auto& [y, e] : adjacent[x]) {
      if (y == start && path.size() >= 2 && e != path.back()) {
        std::vector<std::uint32_t> z = path;
        z.push_back(e);
        std::sort(z.begin(), z.end());
        found.insert(z);
      }
      if (y <= start || onpath[y] || path.size() + 1 >= longest) continue;
      onpath[y] = 1;
      path.push_back(e);
      walk(start, y);
      path.pop_back();
      onpath[y] = 0;
    }
  };
  for (int v = 0; v < N.size(); ++v)
    if (N.dim(v) == 0) walk(v, v);
  return {found.begin(), found.end()};
}

// Every nonzero d-cycle, when the cycle space has at most 2^16 elements; empty otherwise.
template <class complex>
std::vector<std::vector<std::uint32_t>> allcycles(const complex& N, int d) {
  std::vector<std::uint32_t> cells;
  for (int i = 0; i < N.size(); ++i)
    if (N.dim(i) == d) cells.push_back(static_cast<std::uint32_t>(i));
  // Kernel of the boundary by elimination on rows (cell, boundary) kept as bit sets.
  using bits = std::vector<bool>;
  std::vector<std::pair<bits, bits>> rows;  // (boundary, combination of cells)
  for (std::size_t k = 0; k < cells.size(); ++k) {
    bits bd(N.size(), false), comb(cells.size(), false);
    for (const std::uint32_t f : N.boundary(static_cast<int>(cells[k]))) bd[f] = !bd[f];
    comb[k] = true;
    rows.push_back({bd, comb});
  }
  std::vector<bits> kernel;
  std::vector<bool> used(rows.size(), false);
  for (int pivot = 0; pivot < N.size(); ++pivot) {
    std::size_t r = 0;
    while (r < rows.size() && (used[r] || !rows[r].first[pivot])) ++r;
    if (r == rows.size()) continue;
    used[r] = true;
    for (std::size_t s = 0; s < rows.size(); ++s)
      if (s != r && rows[s].first[pivot]) {
        for (int i = 0; i < N.size(); ++i) rows[s].first[i] = rows[s].first[i] != rows[r].first[i];
        for (std::size_t i = 0; i < cells.size(); ++i)
          rows[s].second[i] = rows[s].second[i] != rows[r].second[i];
      }
  }
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (!used[r]) kernel.push_back(rows[r].second);
  if (kernel.size() > 16) return {};
  std::vector<std::vector<std::uint32_t>> result;
  for (std::uint32_t mask = 1; mask < (1u << kernel.size()); ++mask) {
    bits sum(cells.size(), false);
    for (std::size_t k = 0; k < kernel.size(); ++k)
      if (mask >> k & 1)
        for (std::size_t i = 0; i < cells.size(); ++i) sum[i] = sum[i] != kernel[k][i];
    std::vector<std::uint32_t> z;
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (sum[i]) z.push_back(cells[i]);
    result.push_back(z);
  }
  return result;
}

std::string randomcomplex(int family, std::mt19937& random, bool& cubical) {
  std::bernoulli_distribution coin(0.6);
  cubical = family < 2;
  if (family == 0) return cubes({6, 6}, [&](const int*) { return coin(random); });
  if (family == 1) return cubes({3, 3, 3}, [&](const int*) { return coin(random); });
  std::ostringstream out;
  if (family == 2) {  // triangles of a torus grid
    const int k = 4, m = 5;
    std::bernoulli_distribution keep(0.8);
    auto v = [&](int i, int j) { return (i % k) * m + (j % m); };
    auto triangle = [&](int a, int b, int c) {
      int t[3] = {a, b, c};
      std::sort(t, t + 3);
      out << "(" << t[0] << "," << t[1] << "," << t[2] << ")\n";
    };
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < m; ++j) {
        if (keep(random)) triangle(v(i, j), v(i + 1, j), v(i + 1, j + 1));
        if (keep(random)) triangle(v(i, j), v(i, j + 1), v(i + 1, j + 1));
      }
    return out.str();
  }
  // Random triangles and then edges on 9 vertices (a face listed after its coface would come too
  // early in the filter).
  std::bernoulli_distribution edge(0.4), triangle(0.12);
  for (int a = 0; a < 9; ++a)
    for (int b = a + 1; b < 9; ++b)
      for (int c = b + 1; c < 9; ++c)
        if (triangle(random)) out << "(" << a << "," << b << "," << c << ")\n";
  for (int a = 0; a < 9; ++a)
    for (int b = a + 1; b < 9; ++b)
      if (edge(random)) out << "(" << a << "," << b << ")\n";
  return out.str();
}

template <class cell>
void comparewithshortest(const std::string& text, bool reduce, int& compared) {
  computed<cell> c(text, reduce);
  tightresult R;
  try {
    R = c.tight();
  } catch (const char* message) {
    FAIL() << message;
  }
  // The exhaustive search reads pi as a map: the reduced one spelled out.
  numbermap pi;
  if (c.reduced) {
    std::vector<std::uint32_t> image;
    for (int x = 0; x < c.N->size(); ++x) {
      c.reduced->field->pi(x, image);
      for (const std::uint32_t g : image) pi.add(static_cast<std::uint32_t>(x), g);
    }
  } else {
    pi.add(c.pi);
  }
  EXPECT_NO_THROW(checktight(*c.N, c.H, mapfunction(pi), R));
  const std::vector<std::uint32_t> gens = printedorder(*c.N, c.H);
  long tighttotal = 0, shortesttotal = 0;
  for (std::size_t d = 1; d < R.cycles.size(); ++d) {
    const int rank = static_cast<int>(R.cycles[d].size());
    if (rank == 0) continue;
    std::size_t longest = 0;
    for (const tightcycle& z : R.cycles[d]) longest = std::max(longest, z.cells.size());
    // Longer loops do not occur in these complexes; listing all cycles up to one would not end.
    ASSERT_LE(longest, 24u) << "dimension " << d;
    const auto cycles = d == 1 ? simplecycles(*c.N, longest) : allcycles(*c.N, static_cast<int>(d));
    if (cycles.empty()) continue;  // too many cycles to list
    const long shortest = greedytotal(pi, gens, cycles, rank);
    ASSERT_GT(shortest, 0) << "dimension " << d;
    long total = 0;
    for (const tightcycle& z : R.cycles[d]) total += static_cast<long>(z.cells.size());
    // Every vertex roots a whole tree on a small complex: a shortest basis.
    if (R.methods[d] == tightmethod::shortloops) {
      EXPECT_EQ(total, shortest) << text;
    }
    tighttotal += total;
    shortesttotal += shortest;
    ++compared;
  }
  EXPECT_LE(2 * tighttotal, 3 * shortesttotal) << text;
}

TEST(random, AtMostHalfLongerThanShortest) {
  std::mt19937 random(2024);
  int compared = 0;
  for (int k = 0; k < 200; ++k) {
    bool cubical = false;
    const std::string text = randomcomplex(k % 4, random, cubical);
    SCOPED_TRACE(k);
    for (const bool reduce : {false, true}) {
      SCOPED_TRACE(text);
      try {
        if (cubical)
          comparewithshortest<cubecell>(text, reduce, compared);
        else
          comparewithshortest<simplex>(text, reduce, compared);
      } catch (const char* message) {
        FAIL() << message;
      }
    }
  }
  RecordProperty("compared", compared);
}

}  // namespace
}  // namespace quarn::homology
