#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "cells/cubecell.h"
#include "grid/gridcomplex.h"
#include "grid/gridhomology.h"
#include "grid/gridmatching.h"
#include "grid/placecache.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf.h"
#include "homology/numberedcomplex.h"
#include "homology/verify.h"
#include "images/bitimage.h"
#include "support/teestream.h"
#include "support/threadpool.h"

namespace quarn::homology {
namespace {

// ---- The images: a table of small sets with the shapes that catch faults ----

struct imagecase {
  std::string name;
  bitimage image;
};
void PrintTo(const imagecase& c, std::ostream* out) { *out << c.name; }

bitimage blank(std::vector<std::int64_t> shape) {
  bitimage b;
  b.shape = std::move(shape);
  b.clear();
  return b;
}
std::int64_t index(const bitimage& b, std::vector<std::int64_t> at) {
  std::int64_t v = 0;
  for (std::size_t k = 0; k < at.size(); ++k) v = v * b.shape[k] + at[k];
  return v;
}
bitimage randomset(std::vector<std::int64_t> shape, double p, unsigned seed) {
  bitimage b = blank(std::move(shape));
  std::mt19937 random(seed);
  std::bernoulli_distribution present(p);
  for (std::int64_t v = 0; v < b.voxels(); ++v)
    if (present(random)) b.set(v);
  return b;
}
// Every voxel of the box except those for which `hole` holds.
template <class predicate>
bitimage boxwithout(std::vector<std::int64_t> shape, predicate hole) {
  bitimage b = blank(shape);
  const int d = b.dimension();
  std::vector<std::int64_t> at(static_cast<std::size_t>(d), 0);
  for (std::int64_t v = 0; v < b.voxels(); ++v) {
    if (!hole(at)) b.set(v);
    for (int k = d - 1; k >= 0; --k) {
      if (++at[static_cast<std::size_t>(k)] < b.shape[static_cast<std::size_t>(k)]) break;
      at[static_cast<std::size_t>(k)] = 0;
    }
  }
  return b;
}

std::vector<imagecase> cases() {
  using at = const std::vector<std::int64_t>&;
  std::vector<imagecase> all;
  all.push_back({"empty", blank({3, 4})});
  {
    bitimage one = blank({1, 1, 1});
    one.set(0);
    all.push_back({"singlevoxel", one});
  }
  {
    bitimage line = blank({10});
    for (const int v : {0, 1, 3, 6, 7, 8}) line.set(v);
    all.push_back({"line", line});
  }
  all.push_back({"ring", boxwithout({5, 6}, [](at x) {
                   return x[0] >= 1 && x[0] <= 3 && x[1] >= 2 && x[1] <= 3;
                 })});
  // A solid torus: a block with a square shaft through it along axis 2.
  all.push_back({"solidtorus", boxwithout({4, 5, 2}, [](at x) {
                   return x[0] >= 1 && x[0] <= 2 && x[1] >= 1 && x[1] <= 3;
                 })});
  // A block with a cavity in its middle and two tunnels through it, along axes 0 and 2.
  all.push_back({"tunnelsandcavity", boxwithout({7, 7, 7}, [](at x) {
                   return (x[0] == 3 && x[1] == 3 && x[2] == 3) || (x[1] == 1 && x[2] == 1) ||
                          (x[0] == 5 && x[1] == 5);
                 })});
  // Two voxels that meet in an edge only, and two that meet in a vertex.
  {
    bitimage b = blank({2, 2, 3});
    b.set(index(b, {0, 0, 0}));
    b.set(index(b, {1, 1, 0}));
    b.set(index(b, {0, 0, 2}));
    b.set(index(b, {1, 1, 1}));
    all.push_back({"cornercontacts", b});
  }
  all.push_back({"random2d", randomset({13, 11}, 0.55, 7)});
  all.push_back({"random3d", randomset({7, 8, 6}, 0.6, 11)});
  all.push_back({"sparse3d", randomset({6, 6, 6}, 0.3, 5)});
  all.push_back({"random4d", randomset({3, 3, 4, 3}, 0.6, 3)});
  return all;
}

// ---- The text path: the same voxels as full cubes, closed by the filtered complex ----

std::string text(const gridcomplex& G, std::uint64_t p) {
  std::ostringstream out;
  G.write(out, p);
  return out.str();
}

struct closure {
  std::map<std::string, std::set<std::string>> faces;  // every cell -> its faces as texts
  std::vector<std::int64_t> perdimension;
};

closure textclosure(const bitimage& b, filteredcomplex<cubecell>& K) {
  const int d = b.dimension();
  std::vector<int> at(static_cast<std::size_t>(d), 0);
  for (std::int64_t v = 0; v < b.voxels(); ++v) {
    if (b.at(v)) K.add(cubecell(d, at.data()));
    for (int k = d - 1; k >= 0; --k) {
      if (++at[static_cast<std::size_t>(k)] < b.shape[static_cast<std::size_t>(k)]) break;
      at[static_cast<std::size_t>(k)] = 0;
    }
  }
  K.addboundaries();
  closure c;
  c.perdimension.assign(static_cast<std::size_t>(d + 1), 0);
  for (int i = 0; i < K.size(); ++i) {
    const cubecell& x = K.cell(i);
    auto& faces = c.faces[testing::written(x)];
    for (int j = 0; j < x.facecount(); ++j) faces.insert(testing::written(x.face(j)));
    ++c.perdimension[static_cast<std::size_t>(x.dim())];
  }
  return c;
}

closure gridclosure(const gridcomplex& G) {
  closure c;
  std::uint64_t x[maxspacedim];
  for (std::uint64_t p = 0; p < G.places(); ++p) {
    G.coordinates(p, x);
    EXPECT_EQ(G.place(x), p);
    if (!G.contains(x)) continue;
    auto& faces = c.faces[text(G, p)];
    G.faces(p, x, [&](std::uint64_t f) {
      EXPECT_TRUE(G.contains(f)) << text(G, f) << " is a face of " << text(G, p);
      faces.insert(text(G, f));
    });
  }
  return c;
}

std::vector<int> bettiof(const std::vector<int>& dims, int top) {
  std::vector<int> betti(static_cast<std::size_t>(top + 1), 0);
  for (const int q : dims) ++betti[static_cast<std::size_t>(q)];
  return betti;
}

// The algorithm run on a complex into a flat field, as the homology driver does with --reduce.
struct solver {
  int algorithm = 2;
  template <class complex>
  void operator()(const complex& K, flatfield& field, bool keepphi) const {
    numberchain H;
    numbermap pi, incl, phi;
    homologygvf(K, H, pi, incl, phi, algorithm, reporter{});
    field.H.assign(H.begin(), H.end());
    detail::flatten(pi, field.pi);
    detail::flatten(incl, field.incl);
    if (keepphi) detail::flatten(phi, field.phi);
  }
};

// The members of a grid as a numbered complex, by dimension and then place, for the checks that
// want numbers: the acyclicity of the matching and the seven identities.
class gridview {
 public:
  using celltype = gridcell;
  explicit gridview(const gridcomplex& G) {
    std::uint64_t x[maxspacedim];
    for (std::uint64_t p = 0; p < G.places(); ++p)
      if (G.contains(p)) cells.push_back(gridcell{&G, p});
    std::stable_sort(cells.begin(), cells.end(),
                     [](const gridcell& a, const gridcell& b) { return a.dim() < b.dim(); });
    for (std::size_t i = 0; i < cells.size(); ++i) numbers[cells[i].place] = static_cast<int>(i);
    starts.push_back(0);
    for (const gridcell& c : cells) {
      G.coordinates(c.place, x);
      G.faces(c.place, x, [&](std::uint64_t f) { faces.push_back(number(f)); });
      starts.push_back(faces.size());
    }
  }
  int size() const { return static_cast<int>(cells.size()); }
  int dim(int i) const { return cells[static_cast<std::size_t>(i)].dim(); }
  facerange boundary(int i) const {
    return {faces.data() + starts[static_cast<std::size_t>(i)],
            faces.data() + starts[static_cast<std::size_t>(i) + 1]};
  }
  const gridcell& cell(int i) const { return cells[static_cast<std::size_t>(i)]; }
  std::uint32_t number(std::uint64_t p) const { return static_cast<std::uint32_t>(numbers.at(p)); }

 private:
  std::vector<gridcell> cells;
  std::map<std::uint64_t, int> numbers;
  std::vector<std::size_t> starts;
  std::vector<std::uint32_t> faces;
};
static_assert(iscomplexmodel<gridview>);
static_assert(iscomplexmodel<gridmorse>);

// Whether the modified Hasse diagram (cell -> face, reversed on the pairs) has no cycle.
bool acyclic(const gridview& V, const gridmatching& M) {
  const int n = V.size();
  std::vector<std::vector<int>> next(static_cast<std::size_t>(n));
  std::vector<int> entering(static_cast<std::size_t>(n), 0);
  for (int c = 0; c < n; ++c)
    for (const std::uint32_t f : V.boundary(c)) {
      const bool paired = M.partner(V.cell(c).place) == V.cell(static_cast<int>(f)).place;
      const int from = paired ? static_cast<int>(f) : c, to = paired ? c : static_cast<int>(f);
      next[static_cast<std::size_t>(from)].push_back(to);
      ++entering[static_cast<std::size_t>(to)];
    }
  std::vector<int> ready;
  for (int c = 0; c < n; ++c)
    if (entering[static_cast<std::size_t>(c)] == 0) ready.push_back(c);
  for (std::size_t r = 0; r < ready.size(); ++r)
    for (const int to : next[static_cast<std::size_t>(ready[r])])
      if (--entering[static_cast<std::size_t>(to)] == 0) ready.push_back(to);
  return static_cast<int>(ready.size()) == n;
}

class gridcases : public ::testing::TestWithParam<imagecase> {};

// The grid's cells and faces are the closure the text path builds, and its cell counts, read off
// the image alone, are the closure's per dimension.
TEST_P(gridcases, cellsandfacesasthetextclosure) {
  const bitimage& b = GetParam().image;
  filteredcomplex<cubecell> K;
  const closure expected = textclosure(b, K);
  const gridcomplex G(b);
  EXPECT_EQ(gridclosure(G).faces, expected.faces);
  EXPECT_EQ(G.cellcounts(), expected.perdimension);
}

// The counts per dimension from the image's rows are those of the places in the complex, also
// where a row of voxels spans several words and starts inside one.
TEST(gridcomplex, cellcountsoverlongrows) {
  for (const std::vector<std::int64_t>& shape : std::vector<std::vector<std::int64_t>>{
           {200}, {2, 131}, {3, 4, 150}, {2, 3, 2, 70}, {3, 64}}) {
    const bitimage b = randomset(shape, 0.5, static_cast<unsigned>(shape.size() + shape.back()));
    const gridcomplex G(b);
    std::vector<std::int64_t> expected(static_cast<std::size_t>(G.dimension() + 1), 0);
    std::uint64_t x[maxspacedim];
    for (std::uint64_t p = 0; p < G.places(); ++p) {
      G.coordinates(p, x);
      if (G.contains(x)) ++expected[static_cast<std::size_t>(G.dim(x))];
    }
    EXPECT_EQ(G.cellcounts(), expected) << "last extent " << shape.back();
  }
}

// Every cell is matched once with a face or coface, or critical; the matching is acyclic; the
// Betti numbers, for every algorithm, are the text path's; the critical cells keep the Euler
// characteristic.
TEST_P(gridcases, matchingandbettinumbersasthetextpath) {
  const bitimage& b = GetParam().image;
  const int d = b.dimension();
  filteredcomplex<cubecell> K;
  const closure expected = textclosure(b, K);
  const numberedcomplex<cubecell> N(K);
  numberchain H;
  numbermap pi, incl, phi;
  homologygvf(N, H, pi, incl, phi, 2, reporter{});
  std::vector<int> dims;
  for (const std::uint32_t h : H) dims.push_back(N.dim(static_cast<int>(h)));
  const std::vector<int> betti = bettiof(dims, d);

  const gridcomplex G(b);
  const gridmatching M(G);
  const gridview V(G);
  std::int64_t critical = 0;
  for (int i = 0; i < V.size(); ++i) {
    const std::uint64_t p = V.cell(i).place;
    const std::uint64_t q = M.partner(p);
    ASSERT_TRUE(M.member(p));
    critical += M.critical(p);
    if (q != p) {
      EXPECT_EQ(M.partner(q), p) << text(G, p);
      EXPECT_EQ(std::abs(V.dim(i) - G.dim(q)), 1) << text(G, p);
      // The kind is read off the byte alone; it must agree with the dimensions.
      EXPECT_EQ(M.lower(p), G.dim(q) > V.dim(i)) << text(G, p);
      EXPECT_EQ(M.upper(p), G.dim(q) < V.dim(i)) << text(G, p);
    } else {
      EXPECT_FALSE(M.lower(p) || M.upper(p)) << text(G, p);
      EXPECT_TRUE(M.critical(p)) << text(G, p) << " is neither matched nor critical";
    }
  }
  std::int64_t euler = 0, criticaleuler = 0;
  for (int q = 0; q <= d; ++q) {
    const std::int64_t sign = q % 2 ? -1 : 1;
    euler += sign * expected.perdimension[static_cast<std::size_t>(q)];
    criticaleuler += sign * M.criticalperdimension()[static_cast<std::size_t>(q)];
  }
  EXPECT_EQ(criticaleuler, euler);
  std::int64_t counted = 0;
  for (const std::int64_t c : M.criticalperdimension()) counted += c;
  EXPECT_EQ(counted, critical);
  EXPECT_TRUE(acyclic(V, M));

  for (const int algorithm : {0, 1, 2, 3}) {
    const auto R = gridhomology(b, solver{algorithm}, reporter{}, false);
    std::vector<int> found;
    for (const std::uint64_t g : R->generators()) found.push_back(G.dim(g));
    EXPECT_EQ(bettiof(found, d), betti) << "algorithm " << algorithm;
    std::int64_t left = 0;
    for (const std::int64_t c : R->left()) left += c;
    EXPECT_EQ(left, R->second.size());
  }
}

// The field composed back to the grid satisfies the seven identities on the whole complex.
TEST_P(gridcases, composedfieldpassestheverification) {
  const bitimage& b = GetParam().image;
  const auto R = gridhomology(b, solver{2}, reporter{}, true);
  const gridview V(R->grid);
  numberchain H;
  numbermap pi, incl, phi;
  for (const std::uint64_t g : R->generators()) H.toggle(V.number(g));
  std::vector<std::uint64_t> image;
  for (int i = 0; i < V.size(); ++i) {
    const std::uint64_t p = V.cell(i).place;
    const auto x = static_cast<std::uint32_t>(i);
    R->pi(p, image);
    for (const std::uint64_t y : image) pi.add(x, V.number(y));
    R->phi(p, image);
    for (const std::uint64_t y : image) phi.add(x, V.number(y));
  }
  for (const std::uint64_t g : R->generators()) {
    R->incl(g, image);
    EXPECT_FALSE(image.empty());
    for (const std::uint64_t y : image) incl.add(V.number(g), V.number(y));
  }
  const std::vector<identitycheck> outcomes = verifygvf(V, H, pi, incl, phi);
  ASSERT_EQ(outcomes.size(), 7u);
  for (const identitycheck& outcome : outcomes) EXPECT_TRUE(outcome.holds) << outcome.identity;
}

// The Morse complex is the same whether its cache of projections holds every chain or is emptied
// every few cells and recomputed.
TEST_P(gridcases, morsecomplexwithatinycache) {
  const gridcomplex G(GetParam().image);
  const gridmatching M(G);
  const gridmorse whole(M), tiny(M, {}, 2);
  ASSERT_EQ(tiny.size(), whole.size());
  for (int i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(tiny.place(i), whole.place(i));
    EXPECT_EQ(tiny.number(whole.place(i)), i);
    const std::vector<std::uint32_t> a(whole.boundary(i).begin(), whole.boundary(i).end());
    const std::vector<std::uint32_t> b(tiny.boundary(i).begin(), tiny.boundary(i).end());
    EXPECT_EQ(a, b) << "cell " << i;
  }
}

// The boundaries summed on a pool are those of the sequential build, whatever the thread count
// and the cache: the chunks then hold a few cells each, so their borders fall inside gradient
// paths that two threads walk each with a cache of its own, and a tiny cache drops projections in
// the middle of a chunk.
TEST_P(gridcases, morsecomplexonthreads) {
  const gridcomplex G(GetParam().image);
  const gridmatching M(G);
  const gridmorse whole(M);
  for (const int threads : {1, 2, 5})
    for (const std::size_t chains : {gridmorse::defaultchains, std::size_t{2}}) {
      threadpool pool(threads);
      const gridmorse K(M, {}, chains, &pool);
      ASSERT_EQ(K.size(), whole.size()) << threads << " threads";
      for (int i = 0; i < whole.size(); ++i) {
        ASSERT_EQ(K.place(i), whole.place(i));
        const std::vector<std::uint32_t> a(whole.boundary(i).begin(), whole.boundary(i).end());
        const std::vector<std::uint32_t> b(K.boundary(i).begin(), K.boundary(i).end());
        EXPECT_EQ(b, a) << "cell " << i << ", " << threads << " threads, cache " << chains;
      }
    }
}

// The same on sets large enough for boundaries that are not empty and for gradient paths that
// run across the stripes of several threads (the small cases above mostly have empty ones).
TEST(gridmorse, threadsonlargersets) {
  for (const double p : {0.3, 0.7}) {
    const bitimage image = randomset({20, 24, 18}, p, 13);
    const gridcomplex G(image);
    const gridmatching M(G);
    const gridmorse whole(M);
    std::size_t elements = 0;
    for (int i = 0; i < whole.size(); ++i)
      elements += static_cast<std::size_t>(whole.boundary(i).end() - whole.boundary(i).begin());
    ASSERT_GT(elements, 0u) << "p = " << p;  // else the comparison shows nothing
    for (const int threads : {2, 5})
      for (const std::size_t chains : {gridmorse::defaultchains, std::size_t{8}}) {
        threadpool pool(threads);
        const gridmorse K(M, {}, chains, &pool);
        ASSERT_EQ(K.size(), whole.size());
        for (int i = 0; i < whole.size(); ++i) {
          const std::vector<std::uint32_t> a(whole.boundary(i).begin(), whole.boundary(i).end());
          const std::vector<std::uint32_t> b(K.boundary(i).begin(), K.boundary(i).end());
          ASSERT_EQ(b, a) << "p = " << p << ", cell " << i << ", " << threads << " threads, cache "
                          << chains;
        }
      }
  }
}

// The cache past the point where it counts as full (one projection's paths may keep many chains
// before the caller can age it): every chain kept still reads back as kept, in the table whose
// growth slows there and in the pool that grows by halves beyond its bound; after two ages only
// the chain refreshed in between is left.
TEST(placecache, chainspastfullandafteranage) {
  struct sizes {
    std::size_t entries, elements, chains;
  };
  for (const sizes c : {sizes{4, 16, 3}, sizes{4, 16, 40}, sizes{32, 8, 500}, sizes{1, 1, 200}}) {
    placecache cache(c.entries, c.elements);
    const auto chain = [](std::uint64_t p) {
      std::vector<std::uint32_t> v;
      for (std::uint64_t k = 0; k < p % 5; ++k) v.push_back(static_cast<std::uint32_t>(p + k));
      return v;
    };
    // Places in blocks and strides, as a sweep asks for them: some share a line of the table.
    const auto place = [](std::size_t i) { return std::uint64_t{7} * (i / 3) * 64 + i % 3; };
    std::size_t elements = 0;
    for (std::size_t i = 0; i < c.chains; ++i) {
      const std::vector<std::uint32_t> v = chain(place(i));
      cache.keep(place(i), v.data(), v.data() + v.size());
      elements += v.size();
    }
    EXPECT_EQ(cache.elements(), elements);
    EXPECT_EQ(cache.full(), c.chains >= c.entries || elements >= c.elements)
        << c.chains << " chains";
    for (std::size_t i = 0; i < c.chains; ++i) {
      ASSERT_TRUE(cache.has(place(i))) << "chain " << i << " of " << c.chains;
      const facerange r = cache.of(place(i));
      EXPECT_EQ(std::vector<std::uint32_t>(r.begin(), r.end()), chain(place(i))) << "chain " << i;
    }
    EXPECT_FALSE(cache.has(place(c.chains)));
    cache.age();
    ASSERT_TRUE(cache.refresh(place(0)));
    cache.age();  // the chain refreshed into the newer half stays, the others go
    EXPECT_TRUE(cache.has(place(0)));
    const facerange r = cache.of(place(0));
    EXPECT_EQ(std::vector<std::uint32_t>(r.begin(), r.end()), chain(place(0)));
    for (std::size_t i = 1; i < c.chains; ++i) EXPECT_FALSE(cache.has(place(i))) << i;
  }
}

// After the build has given the cache back, the projections are recomputed on request and still
// sum to the boundaries the build found.
TEST_P(gridcases, projectionsafterthebuild) {
  const gridcomplex G(GetParam().image);
  const gridmatching M(G);
  const gridmorse K(M);
  std::uint64_t x[maxspacedim];
  for (int i = 0; i < K.size(); ++i) {
    std::map<std::uint32_t, int> sum;
    G.coordinates(K.place(i), x);
    G.faces(K.place(i), x, [&](std::uint64_t f) {
      for (const std::uint32_t m : K.projection(f)) sum[m] ^= 1;
    });
    std::vector<std::uint32_t> found;
    for (const auto& [m, odd] : sum)
      if (odd) found.push_back(m);
    const std::vector<std::uint32_t> built(K.boundary(i).begin(), K.boundary(i).end());
    EXPECT_EQ(found, built) << "cell " << i;
  }
}

// The matching's documented order, one place at a time: the partner of each place (itself when
// critical), found without the rows of bits and the unrolled loops of the grid matching. The
// planes x_0 = 16 k strictly inside the box are borders; each run of planes between them is a
// slab, whose collapses go first, one slab after the other, faces outside it left alone, then
// those around each border, then those of the whole box.
std::vector<std::uint64_t> placebyplacematching(const gridcomplex& G) {
  const std::uint64_t n = G.places();
  const std::uint64_t unmatched = ~std::uint64_t{0};
  const int d = G.dimension();
  std::vector<char> member(n);
  std::vector<std::uint64_t> partner(n, unmatched);
  std::vector<int> slab(n);  // -1 on a border
  std::vector<std::uint64_t> plane(n);
  std::uint64_t x[maxspacedim];
  for (std::uint64_t p = 0; p < n; ++p) {
    G.coordinates(p, x);
    member[p] = G.contains(x);
    plane[p] = x[0];
    const std::uint64_t last = G.extent(0) - 1;
    const bool border = d > 1 && x[0] % 16 == 0 && x[0] > 0 && x[0] < last;
    slab[p] = d == 1 || x[0] == 0 ? 0 : border ? -1 : static_cast<int>((x[0] - 1) / 16);
  }
  const auto free = [&](std::uint64_t p) { return member[p] && partner[p] == unmatched; };
  const auto onlycoface = [&](std::uint64_t p) {
    std::uint64_t y[maxspacedim], found = unmatched;
    int count = 0;
    G.coordinates(p, y);
    G.cofaceplaces(p, y, [&](std::uint64_t c) {
      if (free(c)) ++count, found = c;
    });
    return count == 1 ? found : unmatched;
  };
  // Pairs a with its only free coface, if it has one, and hands the free faces of both to `push`.
  const auto collapse = [&](std::uint64_t a, auto push) {
    const std::uint64_t b = onlycoface(a);
    if (b == unmatched) return false;
    partner[a] = b;
    partner[b] = a;
    for (const std::uint64_t c : {a, b}) {
      std::uint64_t y[maxspacedim];
      G.coordinates(c, y);
      G.faces(c, y, [&](std::uint64_t f) {
        if (free(f)) push(f);
      });
    }
    return true;
  };
  // The waves from `wave` on, over the places for which `within` holds.
  std::vector<char> wave(n), next(n);
  const auto waves = [&](auto within) {
    for (bool more = true; more;) {
      more = false;
      std::fill(next.begin(), next.end(), 0);
      for (std::uint64_t p = 0; p < n; ++p)
        if (wave[p] && free(p)) more |= collapse(p, [&](std::uint64_t f) { next[f] = within(f); });
      wave.swap(next);
    }
  };
  const int slabs = n ? 1 + *std::max_element(slab.begin(), slab.end()) : 0;
  for (int s = 0; s < slabs; ++s) {
    for (std::uint64_t p = 0; p < n; ++p)
      wave[p] = slab[p] == s && free(p) && onlycoface(p) != unmatched;
    waves([&](std::uint64_t f) { return slab[f] == s; });
  }
  // Around each border, the waves within 7 planes of it; then from the planes halfway between
  // the borders (and from the slabs' middles beside the first and last), over the box.
  const auto freeface = [&](std::uint64_t p) { return free(p) && onlycoface(p) != unmatched; };
  for (int k = 1; k < slabs; ++k) {
    const std::uint64_t border = 16 * static_cast<std::uint64_t>(k);
    const auto near = [&](std::uint64_t p) {
      return plane[p] + 7 >= border && plane[p] <= border + 7;
    };
    for (std::uint64_t p = 0; p < n; ++p) wave[p] = plane[p] == border && freeface(p);
    waves(near);
  }
  for (std::uint64_t p = 0; p < n; ++p) wave[p] = slabs > 1 && plane[p] % 16 == 8 && freeface(p);
  waves([](std::uint64_t) { return true; });
  for (int q = d; q >= 0; --q)
    for (std::uint64_t p = 0; p < n; ++p) {
      if (!free(p) || G.dim(p) != q) continue;
      partner[p] = p;
      std::vector<std::uint64_t> queue;
      G.coordinates(p, x);
      G.faces(p, x, [&](std::uint64_t f) {
        if (free(f)) queue.push_back(f);
      });
      for (std::size_t head = 0; head < queue.size(); ++head)
        if (free(queue[head])) collapse(queue[head], [&](std::uint64_t f) { queue.push_back(f); });
    }
  return partner;
}

// The image's places at which two matchings differ (partner or critical), and the first of them.
std::pair<std::uint64_t, std::uint64_t> differences(const gridcomplex& G, const gridmatching& M,
                                                    const std::vector<std::uint64_t>& expected) {
  std::uint64_t differ = 0, first = 0;
  for (std::uint64_t p = 0; p < G.places(); ++p) {
    if (!M.member(p)) continue;
    if (M.partner(p) != expected[p] || M.critical(p) != (expected[p] == p)) {
      if (!differ++) first = p;
    }
  }
  return {differ, first};
}

// The grid matching pairs as the place-by-place order does, on rows of the lattice that span
// several words and begin inside one, in each dimension its loops are compiled for (2, 3) and
// the others, from thin webs to solids with cavities, in one slab and in several (a last plane
// on a border's place, a short last slab, slabs of a four-dimensional box).
TEST(gridmatching, asplacebyplace) {
  struct shapecase {
    std::vector<std::int64_t> shape;
    double p;
  };
  for (const shapecase& c : std::vector<shapecase>{{{150}, 0.7},
                                                   {{3, 70}, 0.3},
                                                   {{4, 40}, 0.9},
                                                   {{3, 2, 45}, 0.6},
                                                   {{5, 4, 33}, 0.9},
                                                   {{4, 5, 40}, 0.3},
                                                   {{2, 3, 2, 35}, 0.7},
                                                   {{6, 6, 6}, 1.0},
                                                   {{40, 70}, 0.6},
                                                   {{41, 9}, 0.9},
                                                   {{24, 5, 70}, 0.6},
                                                   {{33, 6, 7}, 0.9},
                                                   {{20, 7, 6}, 0.3},
                                                   {{25, 5, 5}, 1.0},
                                                   {{44, 3, 3}, 1.0},
                                                   {{40, 30}, 0.95},
                                                   {{17, 3, 2, 5}, 0.7}}) {
    const bitimage b = randomset(c.shape, c.p, static_cast<unsigned>(c.shape.back() + 10 * c.p));
    const gridcomplex G(b);
    const gridmatching M(G);
    const auto [differ, first] = differences(G, M, placebyplacematching(G));
    EXPECT_EQ(differ, 0u) << c.shape.size() << "-D, " << c.shape[0] << " x .. x " << c.shape.back()
                          << ", p " << c.p << ", first at " << text(G, first);
  }
}

// The matching is the image's alone: the same on any number of threads, on images whose cycles
// the borders cut (rings and tunnels through many slabs, random sets), and acyclic.
TEST(gridmatching, sameonanythreads) {
  using at = const std::vector<std::int64_t>&;
  std::vector<imagecase> images;
  images.push_back({"ring", boxwithout({60, 7}, [](at x) {
                      return x[0] >= 2 && x[0] <= 57 && x[1] >= 2 && x[1] <= 4;
                    })});
  images.push_back({"tunnels", boxwithout({50, 9, 9}, [](at x) {
                      return (x[1] == 4 && x[2] == 4) || (x[0] % 10 == 5 && x[1] == 2) ||
                             (x[0] >= 3 && x[0] <= 46 && x[1] >= 6 && x[1] <= 7 && x[2] == 6);
                    })});
  images.push_back({"random", randomset({45, 10, 11}, 0.6, 3)});
  images.push_back({"foam", randomset({40, 9, 8}, 0.9, 4)});
  for (const imagecase& c : images) {
    const gridcomplex G(c.image);
    const gridmatching alone(G);
    std::vector<std::uint64_t> expected(G.places());
    for (std::uint64_t p = 0; p < G.places(); ++p) expected[p] = alone.partner(p);
    for (const int threads : {1, 2, 5}) {
      threadpool pool(threads);
      const gridmatching M(G, {}, &pool);
      const auto [differ, first] = differences(G, M, expected);
      EXPECT_EQ(differ, 0u) << c.name << " on " << threads << " threads, first at "
                            << text(G, first);
      EXPECT_EQ(M.criticalperdimension(), alone.criticalperdimension()) << c.name;
    }
    EXPECT_TRUE(acyclic(gridview(G), alone)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(all, gridcases, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<imagecase>& info) {
                           return info.param.name;
                         });

// Cells print in the cubical text form with array indices as coordinates, axis 0 first.
TEST(gridcomplex, textformandfaceorder) {
  bitimage b = blank({2, 3, 4});
  b.set(index(b, {1, 2, 3}));
  const gridcomplex G(b);
  const std::uint64_t voxel[] = {3, 5, 7};
  const std::uint64_t p = G.place(voxel);
  EXPECT_EQ(text(G, p), "[1,2]x[2,3]x[3,4]");
  const std::uint64_t edge[] = {2, 5, 8};
  EXPECT_EQ(text(G, G.place(edge)), "[1]x[2,3]x[4]");
  std::uint64_t x[3];
  G.coordinates(p, x);
  std::vector<std::string> faces;
  G.faces(p, x, [&](std::uint64_t f) { faces.push_back(text(G, f)); });
  // The order of a cubical cell's faces: the right faces by axis, then the left ones.
  int corner[] = {1, 2, 3};
  const cubecell cube(3, corner);
  std::vector<std::string> expected;
  for (int j = 0; j < cube.facecount(); ++j) expected.push_back(testing::written(cube.face(j)));
  EXPECT_EQ(faces, expected);
  EXPECT_EQ(testing::written(gridcell{&G, p}), "[1,2]x[2,3]x[3,4]");
  EXPECT_EQ(testing::written(gridcell{}), "[]");
}

TEST(gridcomplex, imagesbeyondthelimits) {
  bitimage b;
  b.shape.assign(26, 1);
  EXPECT_EQ(testing::thrown([&] { gridcomplex G(b); }), "Dimension too high.");
  b.shape = {std::int64_t{1} << 20, std::int64_t{1} << 20, std::int64_t{1} << 20};
  EXPECT_EQ(testing::thrown([&] { gridcomplex G(b); }),
            "The voxel image is too large for the grid.");
}

// Places near 2^53 still give their coordinates exactly (the division goes through doubles).
TEST(gridcomplex, coordinatesoflargeplaces) {
  bitimage b;
  b.shape = {std::int64_t{1} << 25, (std::int64_t{1} << 25) - 3};
  const gridcomplex G(b);
  std::uint64_t x[2];
  for (const std::uint64_t p : {G.places() - 1, G.places() - G.extent(1), G.places() / 3 + 1}) {
    G.coordinates(p, x);
    EXPECT_LT(x[1], G.extent(1));
    EXPECT_EQ(G.place(x), p);
  }
}

// The "Reduction:" line is the --reduce path's.
TEST(gridhomology, reductionline) {
  const bitimage b = cases()[3].image;  // the ring
  teestream out(true, false, false);
  std::ostringstream lines;
  out.console = &lines;
  const auto R = gridhomology(b, solver{2}, reporter{{&out}, {}, {}}, false);
  EXPECT_EQ(lines.str().rfind("Reduction: 2 critical cells left, per dimension 1 1 0, in ", 0), 0u)
      << lines.str();
  EXPECT_EQ(R->generators().size(), 2u);
  std::vector<std::uint64_t> image;
  EXPECT_EQ(testing::thrown([&] { R->phi(0, image); }),
            "The homotopy of the grid field was not kept.");
}

}  // namespace
}  // namespace quarn::homology
