#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/fixtures.h"
#include "homology/numberedcomplex.h"
#include "reduce/acyclicmatching.h"
#include "reduce/chainstore.h"
#include "reduce/composedfield.h"
#include "reduce/flatchainmap.h"
#include "reduce/morsecomplex.h"
#include "support/threadpool.h"

namespace quarn::homology {
namespace {

// ---- Chains over Z_2 as bit sets, and linear maps as one image per basis cell ----

using bits = std::vector<std::uint64_t>;
using linearmap = std::vector<bits>;

bits zero(int n) { return bits(static_cast<std::size_t>(n + 63) / 64, 0); }
void flip(bits& x, std::uint32_t i) { x[i / 64] ^= std::uint64_t{1} << (i % 64); }
bool has(const bits& x, std::uint32_t i) { return (x[i / 64] >> (i % 64)) & 1; }
void addto(bits& x, const bits& y) {
  for (std::size_t k = 0; k < x.size(); ++k) x[k] ^= y[k];
}
bool iszero(const bits& x) {
  return std::all_of(x.begin(), x.end(), [](std::uint64_t w) { return w == 0; });
}
template <class range>
bits chainof(int n, const range& cells) {
  bits x = zero(n);
  for (const std::uint32_t c : cells) flip(x, c);
  return x;
}
// The image of the chain x under a map to chains of `n` cells.
bits apply(const linearmap& map, const bits& x, int n) {
  bits y = zero(n);
  for (std::uint32_t i = 0; i < map.size(); ++i)
    if (has(x, i)) addto(y, map[i]);
  return y;
}
template <class complex>
linearmap boundarymap(const complex& C) {
  linearmap d;
  for (int i = 0; i < C.size(); ++i) d.push_back(chainof(C.size(), C.boundary(i)));
  return d;
}

// The rank over Z_2 of the given vectors, by elimination on the lowest set bit.
int rank(std::vector<bits> rows) {
  int r = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto low = [](const bits& x) {
      for (std::size_t k = 0; k < x.size(); ++k)
        if (x[k]) return static_cast<long>(k * 64 + __builtin_ctzll(x[k]));
      return -1L;
    };
    const long p = low(rows[i]);
    if (p < 0) continue;
    ++r;
    for (std::size_t j = i + 1; j < rows.size(); ++j)
      if (has(rows[j], static_cast<std::uint32_t>(p))) addto(rows[j], rows[i]);
  }
  return r;
}

// The Z_2 Betti numbers from the ranks of the boundary matrices, up to dimension `top`.
template <class complex>
std::vector<int> betti(const complex& C, int top) {
  std::vector<int> cells(top + 2, 0), ranks(top + 2, 0);
  std::vector<std::vector<bits>> columns(top + 2);
  for (int i = 0; i < C.size(); ++i) {
    ++cells[C.dim(i)];
    columns[C.dim(i)].push_back(chainof(C.size(), C.boundary(i)));
  }
  for (int d = 0; d <= top + 1; ++d) ranks[d] = rank(columns[d]);
  std::vector<int> b;
  for (int d = 0; d <= top; ++d) b.push_back(cells[d] - ranks[d] - ranks[d + 1]);
  return b;
}

// ---- An independent homology field of a small numbered complex: the plain reduction ----

template <class complex>
flatfield smallfield(const complex& C) {
  const int n = C.size();
  const linearmap d = boundarymap(C);
  linearmap pi(n, zero(n)), phi(n, zero(n)), incl(n, zero(n));
  std::vector<std::uint32_t> critical;
  for (int i = 0; i < n; ++i) {
    bits ch = zero(n);
    flip(ch, i);
    addto(ch, apply(phi, d[i], n));
    const bits bdch = apply(d, ch, n);
    if (iszero(bdch)) {
      critical.push_back(i);
      incl[i] = ch;
      flip(pi[i], i);
      continue;
    }
    const bits q = apply(pi, bdch, n);
    std::uint32_t u = 0;
    while (!has(q, u)) ++u;  // q is not empty while the field is sound
    for (int j = 0; j < i; ++j)
      if (has(pi[j], u)) {
        addto(phi[j], ch);
        addto(pi[j], q);
      }
    critical.erase(std::find(critical.begin(), critical.end(), u));
  }
  auto list = [n](const bits& x) {
    std::vector<std::uint32_t> cells;
    for (int c = 0; c < n; ++c)
      if (has(x, c)) cells.push_back(c);
    return cells;
  };
  flatfield field;
  field.H = critical;
  for (int j = 0; j < n; ++j) {
    if (!iszero(pi[j])) field.pi.add(j, list(pi[j]));
    if (!iszero(phi[j])) field.phi.add(j, list(phi[j]));
  }
  for (const std::uint32_t h : critical) field.incl.add(h, list(incl[h]));
  return field;
}

// The field of a complex without boundaries: every cell a generator.
flatfield identityfield(int n) {
  flatfield field;
  for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(n); ++c) {
    field.H.push_back(c);
    field.pi.add(c, std::vector<std::uint32_t>{c});
    field.incl.add(c, std::vector<std::uint32_t>{c});
  }
  return field;
}

// ---- The complexes ----

struct testcase {
  std::string name;
  bool cubical;
  std::string text;
};

// The name alone in test listings, not the bytes of the text.
void PrintTo(const testcase& c, std::ostream* out) { *out << c.name; }

std::string readexample(const std::string& name) {
  std::ifstream in(std::string(QUARN_EXAMPLES) + "/" + name);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

bool present(const std::vector<char>& voxels, int k, int x, int y, int z) {
  return x >= 0 && y >= 0 && z >= 0 && x < k && y < k && z < k && voxels[(x * k + y) * k + z];
}

// A k^3 block of full cubes, each present with probability p.
std::vector<char> randomvoxels(unsigned seed, int k, double p) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<char> voxels(k * k * k);
  for (char& v : voxels) v = u(random) < p;
  return voxels;
}

std::string cubes(const std::vector<char>& voxels, int k) {
  std::ostringstream out;
  for (int x = 0; x < k; ++x)
    for (int y = 0; y < k; ++y)
      for (int z = 0; z < k; ++z)
        if (present(voxels, k, x, y, z)) out << "(" << x << "," << y << "," << z << ")\n";
  return out.str();
}

// The squares between present and absent voxels: a closed surface, one per component boundary.
std::string surface(const std::vector<char>& voxels, int k) {
  std::ostringstream out;
  for (int x = -1; x < k; ++x)
    for (int y = -1; y < k; ++y)
      for (int z = -1; z < k; ++z) {
        const bool here = present(voxels, k, x, y, z);
        if (here != present(voxels, k, x + 1, y, z))
          out << "[" << x + 1 << "]x[" << y << "," << y + 1 << "]x[" << z << "," << z + 1 << "]\n";
        if (here != present(voxels, k, x, y + 1, z))
          out << "[" << x << "," << x + 1 << "]x[" << y + 1 << "]x[" << z << "," << z + 1 << "]\n";
        if (here != present(voxels, k, x, y, z + 1))
          out << "[" << x << "," << x + 1 << "]x[" << y << "," << y + 1 << "]x[" << z + 1 << "]\n";
      }
  return out.str();
}

// A solid k^3 box with straight tunnels along the three axes and a one-cube cavity near a corner.
std::string tunnelsandcavity(int k) {
  std::vector<char> voxels(k * k * k, 1);
  for (int t = 0; t < 3; ++t)
    for (int s = 0; s < k; ++s) {
      int c[3] = {2 * t + 1, 2 * t + 1, 2 * t + 1};
      c[t] = s;
      voxels[(c[0] * k + c[1]) * k + c[2]] = 0;
    }
  voxels[((k - 2) * k + (k - 2)) * k + 1] = 0;  // the cavity, away from every tunnel
  return cubes(voxels, k);
}

std::string randomsquares(unsigned seed, int k, double p) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::ostringstream out;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j)
      if (u(random) < p) out << "[" << i << "," << i + 1 << "]x[" << j << "," << j + 1 << "]\n";
  return out.str();
}

// Random triangles of a triangulated torus grid, each square cut along its diagonal.
std::string randomtorus(unsigned seed, int k, double p) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::ostringstream out;
  auto v = [k](int i, int j) { return (i % k) * k + (j % k); };
  auto triangle = [&out](int a, int b, int c) {
    int t[3] = {a, b, c};
    std::sort(t, t + 3);
    out << "(" << t[0] << "," << t[1] << "," << t[2] << ")\n";
  };
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      if (u(random) < p) triangle(v(i, j), v(i + 1, j), v(i + 1, j + 1));
      if (u(random) < p) triangle(v(i, j), v(i, j + 1), v(i + 1, j + 1));
    }
  return out.str();
}

// Tetrahedra on a cycle of vertices, each within a window of five after its first vertex.
std::string randomsimplicial(unsigned seed, int n) {
  std::mt19937 random(seed);
  const int v = std::max(7, 2 * n / 5);
  std::vector<std::vector<int>> seen;
  std::ostringstream out;
  while (static_cast<int>(seen.size()) < n) {
    const int first = random() % v;
    std::vector<int> offsets{0};
    while (offsets.size() < 4) {
      const int o = 1 + random() % 5;
      if (std::find(offsets.begin(), offsets.end(), o) == offsets.end()) offsets.push_back(o);
    }
    std::vector<int> t;
    for (const int o : offsets) t.push_back((first + o) % v);
    std::sort(t.begin(), t.end());
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
    seen.push_back(t);
    out << "(" << t[0] << "," << t[1] << "," << t[2] << "," << t[3] << ")\n";
  }
  return out.str();
}

std::vector<testcase> cases() {
  std::vector<testcase> all;
  for (const char* name : {"box.cub", "sphere.cub", "torus.cub", "torus4d.cub"})
    all.push_back({name, true, readexample(name)});
  for (const char* name : {"klein.sim", "projective.sim", "sphere.sim", "torus.sim"})
    all.push_back({name, false, readexample(name)});
  for (unsigned seed = 1; seed <= 3; ++seed) {
    all.push_back(
        {"voxels 5^3 seed " + std::to_string(seed), true, cubes(randomvoxels(seed, 5, 0.6), 5)});
    all.push_back({"voxel surface seed " + std::to_string(seed), true,
                   surface(randomvoxels(seed + 10, 4, 0.5), 4)});
    all.push_back({"squares seed " + std::to_string(seed), true, randomsquares(seed, 10, 0.6)});
    all.push_back(
        {"torus triangles seed " + std::to_string(seed), false, randomtorus(seed, 8, 0.8)});
    all.push_back({"tetrahedra seed " + std::to_string(seed), false,
                   randomsimplicial(seed, 40 * static_cast<int>(seed))});
  }
  all.push_back({"voxels 6^3 p 0.4", true, cubes(randomvoxels(7, 6, 0.4), 6)});
  all.push_back({"tunnels and cavity", true, tunnelsandcavity(7)});
  return all;
}

template <class complex>
int topdimension(const complex& C) {
  int t = 0;
  for (int i = 0; i < C.size(); ++i) t = std::max(t, C.dim(i));
  return t;
}

// One complex with everything built on it: the matching by collapses and its Morse complex, then
// the matching of that by coreductions and the second Morse complex, as the driver builds them.
template <class cell>
struct reduced {
  using first = morsecomplex<numberedcomplex<cell>>;
  filteredcomplex<cell> K;
  std::unique_ptr<numberedcomplex<cell>> N;
  std::unique_ptr<acyclicmatching> M;
  std::unique_ptr<first> morse;
  std::unique_ptr<acyclicmatching> M2;
  std::unique_ptr<morsecomplex<first>> morse2;

  explicit reduced(const std::string& text) {
    testing::readcomplex(text, K);
    N = std::make_unique<numberedcomplex<cell>>(K);
    M = std::make_unique<acyclicmatching>(*N, acyclicmatching::bycollapses{});
    morse = std::make_unique<first>(*N, *M);
    M2 = std::make_unique<acyclicmatching>(*morse);
    morse2 = std::make_unique<morsecomplex<first>>(*morse, *M2);
  }
  int top() const { return topdimension(*N); }
};

// ---- The checks ----

// Every cell critical or in one pair with a face one dimension lower; the removal steps in the
// order the Morse complex relies on; and no cycle in the graph of the matching (boundary arrows
// down, matched arrows up), checked by peeling cells without incoming arrows.
template <class complex>
void checkmatching(const complex& N, const acyclicmatching& M) {
  const int n = N.size();
  ASSERT_EQ(M.size(), n);
  int critical = 0;
  std::vector<int> perdimension(n > 0 ? topdimension(N) + 1 : 0, 0);
  for (int x = 0; x < n; ++x) {
    const int p = M.partner(x);
    ASSERT_EQ(M.partner(p), x);
    ASSERT_EQ(M.critical(x) + M.lower(x) + M.upper(x), 1);
    ASSERT_EQ(M.step(p), M.step(x));
    if (M.critical(x)) {
      ++critical;
      ++perdimension[N.dim(x)];
      ASSERT_EQ(M.steps()[M.step(x)], static_cast<std::uint32_t>(x));
    }
    if (M.upper(x)) {
      const auto bd = N.boundary(x);
      ASSERT_NE(std::find(bd.begin(), bd.end(), static_cast<std::uint32_t>(p)), bd.end());
      ASSERT_EQ(N.dim(p) + 1, N.dim(x));
      ASSERT_EQ(M.steps()[M.step(x)], static_cast<std::uint32_t>(x));
    }
    if (!M.lower(x)) {
      for (const std::uint32_t y : N.boundary(x)) {
        if (static_cast<int>(y) == p) continue;
        ASSERT_LT(M.step(y), M.step(x)) << x << " " << y;
      }
    }
  }
  EXPECT_EQ(M.criticalcount(), critical);
  EXPECT_EQ(M.criticalperdimension(), perdimension);
  EXPECT_EQ(static_cast<int>(M.steps().size()), critical + (n - critical) / 2);

  std::vector<std::vector<int>> arrows(n);
  std::vector<int> incoming(n, 0);
  for (int x = 0; x < n; ++x)
    for (const std::uint32_t y : N.boundary(x)) {
      const bool matched = M.partner(x) == static_cast<int>(y);
      const int from = matched ? static_cast<int>(y) : x, to = matched ? x : static_cast<int>(y);
      arrows[from].push_back(to);
      ++incoming[to];
    }
  std::vector<int> ready;
  for (int x = 0; x < n; ++x)
    if (incoming[x] == 0) ready.push_back(x);
  int peeled = 0;
  while (!ready.empty()) {
    const int x = ready.back();
    ready.pop_back();
    ++peeled;
    for (const int y : arrows[x])
      if (--incoming[y] == 0) ready.push_back(y);
  }
  EXPECT_EQ(peeled, n) << "the matching has a cycle";
}

// f and g chain maps, f g = id, g f = id + d h + h d, h h = 0, f h = 0, h g = 0, dM dM = 0.
template <class complex>
void checkcontraction(const complex& N, const morsecomplex<complex>& morse) {
  const int n = N.size(), m = morse.size();
  flatfield none;
  composedfield<complex> maps(morse, none);
  projector<complex> projection(morse);
  const linearmap d = boundarymap(N), dM = boundarymap(morse);
  linearmap f, g, h;
  std::vector<std::uint32_t> out;
  for (int x = 0; x < n; ++x) {
    f.push_back(chainof(m, projection.of(x)));
    maps.h(x, out);
    h.push_back(chainof(n, out));
  }
  for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(m); ++c) {
    maps.g(facerange{&c, &c + 1}, out);
    g.push_back(chainof(n, out));
    ASSERT_TRUE(iszero(apply(dM, dM[c], m))) << "dM dM != 0 at " << c;
    ASSERT_EQ(apply(g, dM[c], n), apply(d, g[c], n)) << "g is no chain map at " << c;
    bits fg = apply(f, g[c], m);
    flip(fg, c);
    ASSERT_TRUE(iszero(fg)) << "f g != id at " << c;
    ASSERT_TRUE(iszero(apply(h, g[c], n))) << "h g != 0 at " << c;
  }
  for (int x = 0; x < n; ++x) {
    ASSERT_EQ(apply(f, d[x], m), apply(dM, f[x], m)) << "f is no chain map at " << x;
    bits rest = apply(g, f[x], n);
    flip(rest, x);
    addto(rest, apply(d, h[x], n));
    addto(rest, apply(h, d[x], n));
    ASSERT_TRUE(iszero(rest)) << "g f != id + d h + h d at " << x;
    ASSERT_TRUE(iszero(apply(h, h[x], n))) << "h h != 0 at " << x;
    ASSERT_TRUE(iszero(apply(f, h[x], m))) << "f h != 0 at " << x;
  }
}

// The seven identities of a homology gradient vector field, on every cell of K.
template <class complex>
void checkcomposed(const morsecomplex<complex>& morse, const flatfield& morsefield) {
  const complex& N = morse.base();
  const int n = N.size();
  composedfield<complex> field(morse, morsefield);
  const std::vector<std::uint32_t> H = field.generators();
  const linearmap d = boundarymap(N);
  linearmap pi, phi, incl(n, zero(n));
  std::vector<std::uint32_t> out;
  for (int x = 0; x < n; ++x) {
    field.pi(x, out);
    pi.push_back(chainof(n, out));
    field.phi(x, out);
    phi.push_back(chainof(n, out));
  }
  for (const std::uint32_t c : H) {
    field.incl(c, out);
    incl[c] = chainof(n, out);
  }
  for (int x = 0; x < n; ++x) {
    ASSERT_EQ(apply(phi, apply(d, phi[x], n), n), phi[x]) << "phi bd phi != phi at " << x;
    ASSERT_EQ(apply(d, apply(phi, d[x], n), n), d[x]) << "bd phi bd != bd at " << x;
    ASSERT_TRUE(iszero(apply(phi, phi[x], n))) << "phi phi != 0 at " << x;
    bits rest = apply(incl, pi[x], n);
    flip(rest, x);
    addto(rest, apply(d, phi[x], n));
    addto(rest, apply(phi, d[x], n));
    ASSERT_TRUE(iszero(rest)) << "i pi != id - bd phi - phi bd at " << x;
    ASSERT_TRUE(iszero(apply(pi, phi[x], n))) << "pi phi != 0 at " << x;
  }
  for (const std::uint32_t c : H) {
    bits back = apply(pi, incl[c], n);
    flip(back, c);
    ASSERT_TRUE(iszero(back)) << "pi i != id_H at " << c;
    ASSERT_TRUE(iszero(apply(phi, incl[c], n))) << "phi i != 0 at " << c;
  }
  // The whole maps hold the same images as the cell-by-cell functions, in cell order.
  const flatchainmap whole = field.phimap();
  int k = 0;
  for (int x = 0; x < n; ++x) {
    if (iszero(phi[x])) continue;
    ASSERT_LT(k, whole.size());
    EXPECT_EQ(whole.entry(k), static_cast<std::uint32_t>(x));
    EXPECT_EQ(chainof(n, whole.image(k)), phi[x]);
    ++k;
  }
  EXPECT_EQ(k, whole.size());
  const flatchainmap inclusions = field.inclmap();
  ASSERT_EQ(inclusions.size(), static_cast<int>(H.size()));
  for (int j = 0; j < inclusions.size(); ++j) {
    EXPECT_EQ(inclusions.entry(j), H[j]);
    EXPECT_EQ(chainof(n, inclusions.image(j)), incl[H[j]]);
  }
  int pis = 0;
  for (int x = 0; x < n; ++x) pis += !iszero(pi[x]);
  EXPECT_EQ(field.pimap().size(), pis);
}

// The field of a Morse complex's base composed from `field` of the Morse complex, spelled out as
// the driver does between the two levels.
template <class complex>
flatfield composedback(const morsecomplex<complex>& morse, const flatfield& field) {
  composedfield<complex> F(morse, field);
  flatfield result;
  result.H = F.generators();
  result.pi = F.pimap();
  result.incl = F.inclmap();
  result.phi = F.phimap();
  return result;
}

// The map with its entries in reverse order.
flatchainmap reversedentries(const flatchainmap& map) {
  flatchainmap turned;
  for (int k = map.size() - 1; k >= 0; --k)
    turned.add(map.entry(k), map.image(k).begin(), map.image(k).end());
  return turned;
}

std::vector<std::uint32_t> imageof(const flatchainmap& map, int k) {
  return std::vector<std::uint32_t>(map.image(k).begin(), map.image(k).end());
}

// The composition searches a field's map whose entries increase and looks up any other in a
// table it makes; both must give every image in the same element order, and so must the
// single-cell functions after the whole maps gave their indexes back.
template <class complex>
void checkentryorders(const morsecomplex<complex>& morse, const flatfield& field) {
  flatfield turned;
  turned.H = field.H;
  turned.pi = reversedentries(field.pi);
  turned.incl = reversedentries(field.incl);
  turned.phi = reversedentries(field.phi);
  composedfield<complex> searched(morse, field), tabled(morse, turned);
  const auto same = [](const flatchainmap& a, const flatchainmap& b) {
    ASSERT_EQ(a.size(), b.size());
    for (int k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a.entry(k), b.entry(k));
      EXPECT_EQ(imageof(a, k), imageof(b, k)) << "entry " << a.entry(k);
    }
  };
  same(searched.pimap(), tabled.pimap());
  same(searched.inclmap(), tabled.inclmap());
  same(searched.phimap(), tabled.phimap());
  std::vector<std::uint32_t> a, b;
  for (int x = 0; x < morse.base().size(); ++x) {
    searched.pi(x, a);
    tabled.pi(x, b);
    EXPECT_EQ(a, b) << "pi at " << x;
    searched.incl(x, a);
    tabled.incl(x, b);
    EXPECT_EQ(a, b) << "incl at " << x;
  }
}

template <class cell>
void checkall(const std::string& text) {
  reduced<cell> r(text);
  ASSERT_GT(r.N->size(), 0);
  checkmatching(*r.N, *r.M);
  const std::vector<int> bK = betti(*r.N, r.top());
  EXPECT_EQ(betti(*r.morse, r.top()), bK);
  checkcontraction(*r.N, *r.morse);
  const flatfield small = smallfield(*r.morse);
  std::vector<int> generators(r.top() + 1, 0);
  for (const std::uint32_t c : small.H) ++generators[r.morse->dim(static_cast<int>(c))];
  EXPECT_EQ(generators, bK);
  checkcomposed(*r.morse, small);
  bool flat = true;
  for (int i = 0; i < r.morse->size(); ++i) flat = flat && r.morse->boundary(i).empty();
  if (flat) checkcomposed(*r.morse, identityfield(r.morse->size()));

  // The coreductions on the Morse complex: a matching of it, a contraction onto the second Morse
  // complex, and a field of K composed through both levels.
  {
    SCOPED_TRACE("coreductions");
    checkmatching(*r.morse, *r.M2);
    EXPECT_EQ(betti(*r.morse2, r.top()), bK);
    checkcontraction(*r.morse, *r.morse2);
    const flatfield second = smallfield(*r.morse2);
    checkcomposed(*r.morse2, second);
    checkentryorders(*r.morse2, second);
    const flatfield first = composedback(*r.morse2, second);
    std::vector<int> kept(r.top() + 1, 0);
    for (const std::uint32_t c : first.H) ++kept[r.morse->dim(static_cast<int>(c))];
    EXPECT_EQ(kept, bK);
    checkcomposed(*r.morse, first);
  }
  // Coreductions straight on K, where they pair most cells: the same checks, with far more pairs
  // than the Morse complexes of the small cases leave.
  {
    SCOPED_TRACE("coreductions on K");
    const acyclicmatching C(*r.N);
    checkmatching(*r.N, C);
    const morsecomplex<numberedcomplex<cell>> morse(*r.N, C);
    EXPECT_EQ(betti(morse, r.top()), bK);
    checkcontraction(*r.N, morse);
    checkcomposed(morse, smallfield(morse));
  }
}

class reduction : public ::testing::TestWithParam<testcase> {};

TEST_P(reduction, matchingmorsecomplexandcomposedfield) {
  const testcase& c = GetParam();
  if (c.cubical)
    checkall<cubecell>(c.text);
  else
    checkall<simplex>(c.text);
}

INSTANTIATE_TEST_SUITE_P(all, reduction, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<testcase>& info) {
                           std::string name;
                           for (const char ch : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
}  // namespace quarn::homology

namespace quarn::homology {
namespace {

// A complex given by its boundaries alone: the reduction needs nothing else of it.
struct listcomplex {
  using celltype = int;
  std::vector<int> dims;
  std::vector<std::vector<std::uint32_t>> faces;
  int size() const { return static_cast<int>(dims.size()); }
  int dim(int i) const { return dims[i]; }
  facerange boundary(int i) const { return {faces[i].data(), faces[i].data() + faces[i].size()}; }
  const int& cell(int i) const { return dims[i]; }
};

// K matched by collapses or by coreductions.
acyclicmatching matchedby(const listcomplex& K, bool collapses) {
  return collapses ? acyclicmatching(K, acyclicmatching::bycollapses{}) : acyclicmatching(K);
}

// Kept chains keep their elements and their places while the store grows past a page of chain
// places and a block of elements, empty ones included, and a chain longer than a block is kept
// whole.
TEST(reduction, chainstorekeepschainsinplace) {
  chainstore store;
  const std::uint32_t cells = 200000;
  auto chainof = [](std::uint32_t x) {
    std::vector<std::uint32_t> c(x % 3 == 0 ? 0 : x % 11 + 1);
    for (std::size_t k = 0; k < c.size(); ++k) c[k] = x * 7 + static_cast<std::uint32_t>(k);
    return c;
  };
  std::vector<facerange> ranges(cells);
  std::size_t elements = 0;
  for (std::uint32_t x = cells; x-- > 0;) {  // from the top, so `at` is not filled in order
    if (x % 5 == 4) continue;                // some cells never kept
    const std::vector<std::uint32_t> c = chainof(x);
    ranges[x] = store.keep(x, cells, c.data(), c.data() + c.size());
    elements += c.size();
  }
  const std::vector<std::uint32_t> longchain(3u << 20, 9);
  ranges[4] = store.keep(4, cells, longchain.data(), longchain.data() + longchain.size());
  elements += longchain.size();
  EXPECT_EQ(store.elements(), elements);
  for (std::uint32_t x = 0; x < cells; ++x) {
    if (x % 5 == 4 && x != 4) {
      ASSERT_FALSE(store.has(x)) << x;
      continue;
    }
    ASSERT_TRUE(store.has(x)) << x;
    const std::vector<std::uint32_t> c = x == 4 ? longchain : chainof(x);
    const facerange r = store.of(x);
    ASSERT_EQ(r.begin(), ranges[x].begin()) << x;  // never moved
    ASSERT_EQ(std::vector<std::uint32_t>(r.begin(), r.end()), c) << x;
  }
  EXPECT_FALSE(store.has(cells));
}

TEST(reduction, emptycomplex) {
  const listcomplex K;
  const acyclicmatching M(K);
  const morsecomplex<listcomplex> morse(K, M);
  EXPECT_EQ(M.size(), 0);
  EXPECT_EQ(M.criticalcount(), 0);
  EXPECT_EQ(morse.size(), 0);
  const flatfield none;
  composedfield<listcomplex> field(morse, none);
  EXPECT_TRUE(field.generators().empty());
  EXPECT_EQ(field.phimap().size(), 0);
}

// Counts wider than a byte: a cell of 300 faces and a vertex in 300 edges, as Morse complexes
// have. Both matchings pair everything they can: a star of 300 edges collapses to its centre
// and coreduces from it.
TEST(reduction, cellswithmanyfacesorcofaces) {
  listcomplex K;
  const std::uint32_t wide = 300;
  for (std::uint32_t v = 0; v < wide; ++v) {
    K.dims.push_back(0);
    K.faces.emplace_back();
  }
  K.dims.push_back(1);  // a "cell" of dimension 1 with 300 faces
  K.faces.emplace_back();
  for (std::uint32_t v = 0; v < wide; ++v) K.faces.back().push_back(v);
  K.dims.push_back(0);  // the centre of the star
  K.faces.emplace_back();
  const std::uint32_t centre = wide + 1;
  for (std::uint32_t v = 0; v < wide; ++v) {
    K.dims.push_back(1);
    K.faces.push_back({v, centre});
  }
  for (const bool collapses : {false, true}) {
    SCOPED_TRACE(collapses ? "collapses" : "coreductions");
    const acyclicmatching M = matchedby(K, collapses);
    checkmatching(K, M);
    // H_0 = 1 and H_1 = 1: the wide cell's boundary, 300 vertices, is that of the 300 edges.
    const morsecomplex<listcomplex> morse(K, M);
    EXPECT_EQ(betti(morse, 1), betti(K, 1));
  }
}

// A circle, then an isolated vertex. Both matchings take critical cells in order of dimension
// (coreductions the lowest remaining first, collapses the highest, reversed), so the last
// critical cell is of the top dimension, as algorithm 3 needs: here the isolated vertex, waiting
// since the start, comes before the circle's closing edge.
TEST(reduction, criticalcellsinorderofdimension) {
  listcomplex K;
  K.dims = {0, 0, 0, 1, 1, 1, 0};
  K.faces = {{}, {}, {}, {0, 1}, {1, 2}, {0, 2}, {}};
  for (const bool collapses : {false, true}) {
    SCOPED_TRACE(collapses ? "collapses" : "coreductions");
    const acyclicmatching M = matchedby(K, collapses);
    checkmatching(K, M);
    const morsecomplex<listcomplex> morse(K, M);
    ASSERT_EQ(morse.size(), 3);
    EXPECT_EQ(morse.dim(0), 0);
    EXPECT_EQ(morse.dim(1), 0);
    EXPECT_EQ(morse.dim(2), 1);
    if (!collapses) {
      EXPECT_EQ(morse.criticalcell(1), 6);
    }
    EXPECT_EQ(betti(morse, 1), betti(K, 1));
    checkcontraction(K, morse);
    checkcomposed(morse, smallfield(morse));
  }
}

// A path of edges: one critical vertex, every other cell paired; progress every 100 cells.
TEST(reduction, pathandprogress) {
  listcomplex K;
  const int edges = 1000;
  K.dims.push_back(0);
  K.faces.emplace_back();
  for (std::uint32_t k = 1; k <= edges; ++k) {
    K.dims.push_back(0);
    K.faces.emplace_back();
    K.dims.push_back(1);
    K.faces.push_back({k == 1 ? 0 : 2 * k - 3, 2 * k - 1});  // vertex k - 1 to vertex k
  }
  std::vector<std::int64_t> calls;
  const acyclicmatching M(
      K,
      [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, 2 * edges + 1);
        calls.push_back(done);
      },
      100);
  EXPECT_EQ(M.criticalperdimension(), (std::vector<int>{1, 0}));
  ASSERT_EQ(calls.size(), 20u);
  for (std::size_t k = 1; k < calls.size(); ++k) EXPECT_GT(calls[k], calls[k - 1]);
  EXPECT_GE(calls[0], 100);
  const morsecomplex<listcomplex> morse(K, M);
  ASSERT_EQ(morse.size(), 1);
  EXPECT_EQ(morse.criticalcell(0), 0);
  // h of the far end walks the whole path back to the critical vertex.
  const flatfield none;
  composedfield<listcomplex> field(morse, none);
  std::vector<std::uint32_t> out;
  field.h(2 * edges - 1, out);
  EXPECT_EQ(static_cast<int>(out.size()), edges);
}

// The torus of k x k squares cut into triangles; with `holes`, without one triangle in every 8 x 8
// block, so that collapses leave a critical edge per block, enough to share out.
listcomplex torus(std::uint32_t k, bool holes) {
  listcomplex K;
  auto vertex = [&](std::uint32_t i, std::uint32_t j) { return (i % k) * k + j % k; };
  for (std::uint32_t v = 0; v < k * k; ++v) {
    K.dims.push_back(0);
    K.faces.emplace_back();
  }
  // Edges of the square at (i, j): 3 (i k + j) + 0 along i, + 1 along j, + 2 the diagonal.
  const std::uint32_t edges = k * k;
  for (std::uint32_t i = 0; i < k; ++i)
    for (std::uint32_t j = 0; j < k; ++j) {
      const std::uint32_t a = vertex(i, j);
      for (const std::uint32_t b : {vertex(i + 1, j), vertex(i, j + 1), vertex(i + 1, j + 1)}) {
        K.dims.push_back(1);
        K.faces.push_back({std::min(a, b), std::max(a, b)});
      }
    }
  auto edge = [&](std::uint32_t i, std::uint32_t j, std::uint32_t which) {
    return edges + 3 * vertex(i, j) + which;
  };
  for (std::uint32_t i = 0; i < k; ++i)
    for (std::uint32_t j = 0; j < k; ++j) {
      K.dims.push_back(2);
      K.faces.push_back({edge(i, j, 0), edge(i + 1, j, 1), edge(i, j, 2)});
      if (holes && i % 8 == 3 && j % 8 == 5) continue;
      K.dims.push_back(2);
      K.faces.push_back({edge(i, j, 1), edge(i, j + 1, 0), edge(i, j, 2)});
    }
  return K;
}

// Built on a pool, the Morse complex has the boundaries, the projections, the kept chains and the
// progress calls of the one-thread build, with lanes that meet the same lower cells: with many
// critical cells, and with the four of a torus, whose walk the threads start from far below.
TEST(reduction, morsecomplexonapoolasononethread) {
  for (const bool holes : {true, false}) {
    SCOPED_TRACE(holes ? "holes" : "torus");
    const listcomplex K = torus(holes ? 160 : 120, holes);
    const acyclicmatching M(K, acyclicmatching::bycollapses{});
    ASSERT_EQ(M.criticalcount() >= 400, holes);
    std::vector<std::int64_t> onecalls, poolcalls;
    const morsecomplex<listcomplex> one(
        K, M, [&](std::int64_t done, std::int64_t) { onecalls.push_back(done); }, 1000);
    for (const int threads : {2, 5}) {
      SCOPED_TRACE(threads);
      threadpool pool(threads);
      poolcalls.clear();
      const morsecomplex<listcomplex> shared(
          K, M, [&](std::int64_t done, std::int64_t) { poolcalls.push_back(done); }, 1000, &pool);
      ASSERT_EQ(shared.size(), one.size());
      for (int i = 0; i < one.size(); ++i) {
        ASSERT_EQ(shared.criticalcell(i), one.criticalcell(i)) << i;
        const facerange a = one.boundary(i), b = shared.boundary(i);
        ASSERT_EQ(std::vector<std::uint32_t>(b.begin(), b.end()),
                  std::vector<std::uint32_t>(a.begin(), a.end()))
            << i;
      }
      EXPECT_EQ(shared.peakchains(), one.peakchains());
      EXPECT_FALSE(onecalls.empty());
      EXPECT_EQ(poolcalls, onecalls);
      for (int x = 0; x < K.size(); ++x) {
        const facerange a = one.projection(x), b = shared.projection(x);
        ASSERT_EQ(std::vector<std::uint32_t>(b.begin(), b.end()),
                  std::vector<std::uint32_t>(a.begin(), a.end()))
            << x;
      }
    }
  }
}

// Writers on several threads keeping overlapping cells: every cell keeps one chain, the first
// published, the elements are counted once, and a later one-thread keep goes on after them.
TEST(reduction, chainstorewritersonthreads) {
  chainstore store;
  const std::uint32_t cells = 300000;
  store.share(cells);
  auto chainof = [](std::uint32_t x) {
    std::vector<std::uint32_t> c(x % 4 == 0 ? 0 : x % 7 + 1);
    for (std::size_t k = 0; k < c.size(); ++k) c[k] = x + static_cast<std::uint32_t>(k);
    return c;
  };
  const int threads = 4;
  std::vector<chainstore::writer> writers(threads);
  threadpool pool(threads);
  // Lane t keeps the cells from t * cells / 4 on, wrapping round, so each cell is kept by two.
  pool.parallelfor(0, threads, 1, [&](long long t, long long) {
    for (std::uint32_t k = 0; k < cells / 2; ++k) {
      const std::uint32_t x = (static_cast<std::uint32_t>(t) * (cells / 4) + k) % cells;
      if (x % 9 == 8 || store.has(x)) continue;
      const std::vector<std::uint32_t> c = chainof(x);
      const facerange r =
          store.keep(writers[static_cast<std::size_t>(t)], x, c.data(), c.data() + c.size());
      ASSERT_EQ(std::vector<std::uint32_t>(r.begin(), r.end()), c);
    }
  });
  for (chainstore::writer& w : writers) store.absorb(w);
  std::size_t elements = 0;
  for (std::uint32_t x = 0; x < cells; ++x) {
    ASSERT_EQ(store.has(x), x % 9 != 8) << x;
    if (x % 9 == 8) continue;
    const std::vector<std::uint32_t> c = chainof(x);
    const facerange r = store.of(x);
    ASSERT_EQ(std::vector<std::uint32_t>(r.begin(), r.end()), c) << x;
    elements += c.size();
  }
  EXPECT_EQ(store.elements(), elements);
  const std::uint32_t late[] = {5, 6, 7};
  store.keep(8, cells, late, late + 3);
  EXPECT_EQ(store.elements(), elements + 3);
  EXPECT_EQ(std::vector<std::uint32_t>(store.of(8).begin(), store.of(8).end()),
            std::vector<std::uint32_t>(late, late + 3));
  EXPECT_EQ(store.of(9).size(), chainof(9).size());
}

}  // namespace
}  // namespace quarn::homology

// ---- The programs' path with --reduce: the driver and the A-W step on every case ----

#include "aw/awdecomposition.h"
#include "aw/awdiagonal.h"
#include "aw/serrediagonal.h"
#include "capture.h"
#include "homology/driver.h"
#include "homology/verify.h"

namespace quarn::homology {
namespace {

// What one run of the driver and the A-W step printed and left.
struct programrun {
  std::string error;                 // the thrown text, if any
  std::string text;                  // the messages of the algorithms and the reduction
  std::vector<int> generators;       // per dimension
  int verified = 0, failed = 0;      // outcomes of the seven identities
  int awverified = 0, awfailed = 0;  // outcomes of the A-W check
  std::vector<std::vector<std::pair<std::string, std::string>>> products;  // per 2-generator
  std::vector<int> betti;                                                  // of K, by elimination
};

// The diagonals of aw_simplicial and aw_cubical_serre.
template <class cell>
awdiagonalof<cell> diagonalof();
template <>
awdiagonalof<simplex> diagonalof() {
  return static_cast<tensorchain<simplex> (*)(const simplex&)>(awdiagonal);
}
template <>
awdiagonalof<cubecell> diagonalof() {
  return &serre::awdiagonal;
}

template <class cell>
programrun runprogram(const std::string& text, int algorithm, bool reduce) {
  // ctest runs the cases as separate processes at once: each writes a file of its own name.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace_if(
      name.begin(), name.end(), [](char x) { return !std::isalnum(static_cast<unsigned char>(x)); },
      '_');
  const std::string file = ::testing::TempDir() + "reduced_driver_" + name + ".txt";
  std::ofstream(file) << text;
  struct remover {
    const std::string& file;
    ~remover() { std::remove(file.c_str()); }
  } removed{file};  // however the run ends
  programrun run;
  testing::capture out(textout);
  testing::capture progress(progressout);
  try {
    homologyresult<cell> result;
    homologyrequest request;
    request.algorithm = algorithm;
    request.reduce = reduce;
    computehomology(file.c_str(), result, request, programreporter());
    const numberedcomplex<cell>& N = *result.complex;
    int top = 0;
    for (int i = 0; i < N.size(); ++i) top = std::max(top, N.dim(i));
    run.betti = betti(N, top);
    run.generators.assign(static_cast<std::size_t>(top) + 1, 0);
    for (const std::uint32_t c : result.generators) ++run.generators[N.dim(static_cast<int>(c))];
    for (const identitycheck& c :
         verifygvf(N, result.generators, result.pi, result.incl, result.phi))
      ++(c.holds ? run.verified : run.failed);
    awdecomposition(result, false, true, diagonalof<cell>(), [&](const awresult<cell>& r) {
      ++(r.verified() ? run.awverified : run.awfailed);
      std::vector<std::pair<std::string, std::string>> products;
      for (const std::uint64_t p : r.decomposition)
        products.emplace_back(testing::written(N.cell(static_cast<int>(firstof(p)))),
                              testing::written(N.cell(static_cast<int>(secondof(p)))));
      run.products.push_back(products);
    });
  } catch (const char* error) {
    run.error = error;
  }
  run.text = out.str();
  return run;
}

// The rank over Z_2 of the products, one row per 2-generator and one column per pair of
// generator texts: the rank of the dual of the cup product H^1 x H^1 -> H^2, whatever the
// generators' names.
int productrank(const programrun& run) {
  std::vector<std::pair<std::string, std::string>> columns;
  for (const auto& row : run.products)
    for (const auto& p : row)
      if (std::find(columns.begin(), columns.end(), p) == columns.end()) columns.push_back(p);
  std::vector<bits> rows;
  for (const auto& row : run.products) {
    bits r = zero(static_cast<int>(columns.size()));
    for (const auto& p : row)
      flip(r, static_cast<std::uint32_t>(std::find(columns.begin(), columns.end(), p) -
                                         columns.begin()));
    rows.push_back(r);
  }
  return rank(rows);
}

template <class cell>
void checkprograms(const testcase& c) {
  for (const int algorithm : {1, 2, 3}) {
    SCOPED_TRACE("algorithm " + std::to_string(algorithm));
    const programrun plain = runprogram<cell>(c.text, algorithm, false);
    const programrun reduced = runprogram<cell>(c.text, algorithm, true);
    // What is rejected without the reduction is rejected the same way with it.
    ASSERT_EQ(reduced.error, plain.error);
    if (!plain.error.empty()) continue;
    EXPECT_EQ(reduced.text.rfind("Reduction: ", 0), 0u);  // the first message
    EXPECT_EQ(reduced.generators, reduced.betti);
    EXPECT_EQ(reduced.verified, 7);
    EXPECT_EQ(reduced.failed, 0);
    const int twos = reduced.betti.size() > 2 ? reduced.betti[2] : 0;
    EXPECT_EQ(reduced.awverified, twos);
    EXPECT_EQ(reduced.awfailed, 0);
    ASSERT_EQ(static_cast<int>(reduced.products.size()), twos);
    EXPECT_EQ(productrank(reduced), productrank(plain));
  }
}

class reducedprograms : public ::testing::TestWithParam<testcase> {};

TEST_P(reducedprograms, betticellsidentitiesandcupproduct) {
  const testcase& c = GetParam();
  if (c.cubical)
    checkprograms<cubecell>(c);
  else
    checkprograms<simplex>(c);
}

INSTANTIATE_TEST_SUITE_P(all, reducedprograms, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<testcase>& info) {
                           std::string name;
                           for (const char ch : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// Projections of cells given as a table, for the product step alone.
struct tablemaps {
  static constexpr bool denseproducts = true;
  std::vector<numberchain> images;
  const numberchain& pi(std::uint32_t x) const { return images[x]; }
};

// The dense product sum equals the hashed one as a set, whatever the block size, and its order
// does not depend on the block size either: rows, then columns, by first appearance.
TEST(reducedprograms, denseproductsasthehashedones) {
  std::mt19937 random(5);
  const int cells = 300;
  tablemaps m;
  m.images.resize(cells);
  for (int x = 0; x < cells; ++x) {
    const int length = random() % 4 == 0 ? 0 : static_cast<int>(random() % 90);
    for (int k = 0; k < length; ++k) m.images[x].toggle(random() % cells);
  }
  for (const int pairs : {0, 1, 40, 400}) {
    SCOPED_TRACE(pairs);
    pairchain R;
    for (int k = 0; k < pairs; ++k) R.toggle(numberpair(random() % cells, random() % cells));
    pairchain hashed;
    for (const std::uint64_t p : R) addpairproduct(hashed, m.pi(firstof(p)), m.pi(secondof(p)));
    std::vector<std::vector<std::uint64_t>> orders;
    for (const std::size_t limit : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 21}) {
      pairproducts products(cells, limit);
      pairchain P;
      products.add(m, R, P);
      orders.emplace_back(P.begin(), P.end());
      std::vector<std::uint64_t> a(P.begin(), P.end()), b(hashed.begin(), hashed.end());
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b) << "limit " << limit;
      products.add(m, R, P);  // the scratch space is clean again: the sum cancels
      EXPECT_EQ(P.size(), 0);
    }
    EXPECT_EQ(orders[0], orders[2]);
    EXPECT_EQ(orders[1], orders[2]);
    if (pairs == 400) {
      EXPECT_GT(orders[2].size(), 0u);
    }
  }
}

// The cup products of the examples, by name: torus, projective plane, sphere.
TEST(reducedprograms, cupproductsoftheexamples) {
  const programrun torus = runprogram<simplex>(readexample("torus.sim"), 2, true);
  ASSERT_EQ(torus.products.size(), 1u);
  ASSERT_EQ(torus.products[0].size(), 2u);  // a x b + b x a, the two mixed products
  EXPECT_EQ(torus.products[0][0].first, torus.products[0][1].second);
  EXPECT_EQ(torus.products[0][0].second, torus.products[0][1].first);
  EXPECT_NE(torus.products[0][0].first, torus.products[0][0].second);
  const programrun projective = runprogram<simplex>(readexample("projective.sim"), 2, true);
  ASSERT_EQ(projective.products.size(), 1u);
  ASSERT_EQ(projective.products[0].size(), 1u);  // the square of the 1-class
  EXPECT_EQ(projective.products[0][0].first, projective.products[0][0].second);
  for (const char* sphere : {"sphere.sim", "sphere.cub"}) {
    const std::string text = readexample(sphere);
    const programrun run =
        sphere[7] == 's' ? runprogram<simplex>(text, 2, true) : runprogram<cubecell>(text, 2, true);
    ASSERT_EQ(run.products.size(), 1u) << sphere;
    EXPECT_TRUE(run.products[0].empty()) << sphere;
  }
}

}  // namespace
}  // namespace quarn::homology
