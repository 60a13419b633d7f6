// The ordered hashed set against std::unordered_set on 10^6 small elements: inserting them into
// an empty set, finding each of them, finding 10^6 absent ones, and erasing them all, each in a
// shuffled order. Both containers get the same hash function: the unordered set uses `hashvalue`,
// the hashset also its own second function `hashstep` for the probe step. The hashset is created
// with initial size 1024, that of a filtered complex; `hashset-chain` is the same with initial
// size 1, that of every chain.
//
// The element kinds:
//   twoints  a point (x, y) of a 1000 x 1000 grid with a well-mixing hash pair;
//   cells    the cells of the inputs the programs meet (cubes of a box, squares of a plane grid,
//            the triangles of the torus grid), with the cell types' own hash functions. These run
//            on the hashset alone: the unordered set would take `hashvalue` as its bucket, and a
//            cube's value is built to keep neighbours near in the hashset's table, not to spread
//            them over buckets;
//   rehashed the same cells with hash functions that mix all their coordinates into every bit,
//            for comparison: as well spread, but without the cube hash's locality.
//
// The counters of the find benchmarks describe the hash functions, not the timing: `hashes` is
// the number of distinct `hashvalue`s among the elements, `probes` the mean number of slots a
// successful search reads in a table of the size the hashset has after inserting them all
// (double hashing as in containers/hashset.h, replayed here on a plain vector).
//
// Run: build/<folder>/bench/hashset_bench [--benchmark_filter=REGEX]
// Names: operation/container/element kind, e.g. find/hashset/cube3d.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "cells/cell.h"
#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "containers/hashset.h"
#include "containers/primes.h"

namespace {

using namespace quarn::homology;

constexpr int elementcount = 1000000;

// A point of the plane grid: two ints, the smallest element one can store.
struct twoints {
  int x = 0;
  int y = 0;
  bool operator==(const twoints& o) const { return x == o.x && y == o.y; }
};

// Multiplicative mixing of both coordinates, so that neighbouring points land far apart; the
// step uses other multipliers, so two points that share a start slot rarely share the step.
inline int hashvalue(const twoints& p) {
  const std::uint32_t h =
      static_cast<std::uint32_t>(p.x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(p.y) * 0x85EBCA77u;
  return detail::asint(h ^ (h >> 15));
}
inline int hashstep(const twoints& p) {
  const std::uint32_t h =
      static_cast<std::uint32_t>(p.x) * 0xC2B2AE3Du ^ static_cast<std::uint32_t>(p.y) * 0x27D4EB2Fu;
  return detail::asint(h ^ (h >> 13));
}

// A cell with hash functions that use every coordinate (vertex) instead of the cell type's few
// masked bits: the same cells, the same equality and copying, only the two hash words differ.
// It shows how much of a cell's search time is due to its hash functions.
template <class cell>
struct rehashed {
  cell c;
  bool operator==(const rehashed& o) const { return c == o.c; }
};

// The final mixing step of a well-known 32-bit hash: every input bit reaches every output bit.
inline std::uint32_t mix(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}

inline std::uint32_t wordsof(const cubecell& c, std::uint32_t seed) {
  std::uint32_t h = seed;
  const int n = c.spacedim();
  const int* l = c.leftcorner();
  const int* r = c.rightcorner();
  for (int i = 0; i < n; ++i) h = mix(h ^ static_cast<std::uint32_t>(l[i])) + 0x9E3779B9u;
  for (int i = 0; i < n; ++i) h = mix(h ^ static_cast<std::uint32_t>(r[i])) + 0x9E3779B9u;
  return h;
}
inline std::uint32_t wordsof(const simplex& s, std::uint32_t seed) {
  std::uint32_t h = seed;
  for (int i = 0; i <= s.dim(); ++i) h = mix(h ^ static_cast<std::uint32_t>(s[i])) + 0x9E3779B9u;
  return h;
}
template <class cell>
int hashvalue(const rehashed<cell>& e) {
  return detail::asint(wordsof(e.c, 1));
}
template <class cell>
int hashstep(const rehashed<cell>& e) {
  return detail::asint(wordsof(e.c, 2));
}

// The unordered set's hash: the same `hashvalue`, as an unsigned word.
template <class T>
struct samehash {
  std::size_t operator()(const T& e) const { return static_cast<std::uint32_t>(hashvalue(e)); }
};

// The 10^6 grid points in a shuffled order, and as many points outside the grid.
std::vector<twoints> gridpoints(bool absent) {
  std::vector<twoints> v;
  v.reserve(elementcount);
  const int offset = absent ? 1000 : 0;
  for (int x = 0; x < 1000; ++x)
    for (int y = 0; y < 1000; ++y) v.push_back({x + offset, y});
  std::shuffle(v.begin(), v.end(), std::mt19937(absent ? 2 : 1));
  return v;
}

// The cells of a closed complex, as they occur in the programs: `box` gives the full cubes of a
// 100 x 100 x 100 box, `plane` the unit squares of a 1000 x 1000 grid, `torus` the triangles of
// the torus grid of 707 x 707 squares (its vertex numbering as in bench/gen/torus_grid.py).
enum class cellkind { box, plane, torus };

std::vector<cubecell> cubes(cellkind kind, bool absent) {
  std::vector<cubecell> v;
  v.reserve(elementcount);
  const int shift = absent ? 1000 : 0;
  if (kind == cellkind::box) {
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 100; ++y)
        for (int z = 0; z < 100; ++z) {
          const int c[3] = {x + shift, y, z};
          v.emplace_back(3, c);
        }
  } else {
    for (int x = 0; x < 1000; ++x)
      for (int y = 0; y < 1000; ++y) {
        const int c[2] = {x + shift, y};
        v.emplace_back(2, c);
      }
  }
  std::shuffle(v.begin(), v.end(), std::mt19937(absent ? 2 : 1));
  return v;
}

std::vector<simplex> triangles(bool absent) {
  const int n = 707;  // 2 x 707^2 = 999698 triangles
  const int shift = absent ? n * n : 0;
  std::vector<simplex> v;
  v.reserve(2 * n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int a = i * n + j, b = (i + 1) % n * n + j, c = i * n + (j + 1) % n,
                d = (i + 1) % n * n + (j + 1) % n;
      for (std::vector<int> t : {std::vector<int>{a, b, d}, std::vector<int>{a, c, d}}) {
        std::sort(t.begin(), t.end());
        for (int& x : t) x += shift;
        v.emplace_back(t);
      }
    }
  std::shuffle(v.begin(), v.end(), std::mt19937(absent ? 2 : 1));
  return v;
}

// The elements of one benchmark: the present ones, or as many absent ones. Each list is made on
// first use and kept, so a filtered run builds only what it needs.
template <class T>
using elementlist = const std::vector<T>& (*)(bool absent);

const std::vector<twoints>& points(bool absent) {
  static const std::vector<twoints> present = gridpoints(false), missing = gridpoints(true);
  return absent ? missing : present;
}
const std::vector<cubecell>& boxcubes(bool absent) {
  static const std::vector<cubecell> present = cubes(cellkind::box, false),
                                     missing = cubes(cellkind::box, true);
  return absent ? missing : present;
}
const std::vector<cubecell>& planesquares(bool absent) {
  static const std::vector<cubecell> present = cubes(cellkind::plane, false),
                                     missing = cubes(cellkind::plane, true);
  return absent ? missing : present;
}
const std::vector<simplex>& torustriangles(bool absent) {
  static const std::vector<simplex> present = triangles(false), missing = triangles(true);
  return absent ? missing : present;
}

template <class cell>
std::vector<rehashed<cell>> wrapped(const std::vector<cell>& cells) {
  std::vector<rehashed<cell>> v;
  v.reserve(cells.size());
  for (const cell& c : cells) v.push_back({c});
  return v;
}
const std::vector<rehashed<cubecell>>& boxcubesrehashed(bool absent) {
  static const std::vector<rehashed<cubecell>> present = wrapped(boxcubes(false)),
                                               missing = wrapped(boxcubes(true));
  return absent ? missing : present;
}
const std::vector<rehashed<cubecell>>& planesquaresrehashed(bool absent) {
  static const std::vector<rehashed<cubecell>> present = wrapped(planesquares(false)),
                                               missing = wrapped(planesquares(true));
  return absent ? missing : present;
}
const std::vector<rehashed<simplex>>& torustrianglesrehashed(bool absent) {
  static const std::vector<rehashed<simplex>> present = wrapped(torustriangles(false)),
                                              missing = wrapped(torustriangles(true));
  return absent ? missing : present;
}

// The two containers behind one interface.
// The initial size decides the piece lengths of both tables: 1024 is that of a filtered complex,
// 1 that of a chain (pieces of 2 elements and of 256 slots).
template <class T, int initial = 1024>
struct quarnset {
  hashset<T> set{initial};
  void insert(const T& e) { set.insert(e); }
  bool contains(const T& e) const { return set.contains(e); }
  void erase(const T& e) { set.erase(e); }
  int size() const { return set.size(); }
};

template <class T>
using chainset = quarnset<T, 1>;

template <class T>
struct stdset {
  std::unordered_set<T, samehash<T>> set;
  void insert(const T& e) { set.insert(e); }
  bool contains(const T& e) const { return set.count(e) != 0; }
  void erase(const T& e) { set.erase(e); }
  int size() const { return static_cast<int>(set.size()); }
};

// The hash-function counters for a hashset that holds `elements`: distinct hash values, and the
// mean probe count of a successful search, replaying its double hashing in a table of its size.
template <class T, int initial>
void hashcounters(benchmark::State& state, const std::vector<T>& elements,
                  const quarnset<T, initial>& s) {
  const int n = static_cast<int>(elements.size());
  const int slots = s.set.slotcount();
  std::vector<char> used(static_cast<std::size_t>(slots), 0);
  std::vector<int> starts;
  starts.reserve(elements.size());
  long long probes = 0;
  for (const T& e : elements) {
    int h = hashvalue(e);
    if (h < 0) h = -(h + 1);
    int t = hashstep(e);
    if (t < 0) t = -(t + 1);
    const int step = t % (slots - 1) + 1;
    int slot = h % slots;
    starts.push_back(h);
    ++probes;
    while (used[slot]) {
      slot += step;
      if (slot >= slots) slot -= slots;
      ++probes;
    }
    used[slot] = 1;
  }
  std::sort(starts.begin(), starts.end());
  const auto distinct = std::unique(starts.begin(), starts.end()) - starts.begin();
  state.counters["hashes"] = static_cast<double>(distinct);
  state.counters["probes"] = static_cast<double>(probes) / n;
}
template <class T>
void hashcounters(benchmark::State&, const std::vector<T>&, const stdset<T>&) {}

template <class Set, class T>
void insertall(benchmark::State& state, elementlist<T> list) {
  const std::vector<T>& elements = list(false);
  for (auto _ : state) {
    Set s;
    for (const T& e : elements) s.insert(e);
    benchmark::DoNotOptimize(s.size());
    state.PauseTiming();  // the destructor is not part of inserting
    { Set gone(std::move(s)); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(elements.size()));
}

template <class Set, class T>
void findall(benchmark::State& state, elementlist<T> list, bool absent) {
  const std::vector<T>& elements = list(false);
  // Searched in another order than inserted: in insertion order the hashset's elements (and the
  // unordered set's nodes, allocated one after the other) would be read front to back. The
  // order is a shuffled copy, itself read front to back, so fetching the element searched for
  // costs no cache miss of its own.
  std::vector<T> wanted = list(absent);
  std::shuffle(wanted.begin(), wanted.end(), std::mt19937(4));
  Set s;
  for (const T& e : elements) s.insert(e);
  long long found = 0;
  for (auto _ : state) {
    for (const T& e : wanted) found += s.contains(e);
    benchmark::DoNotOptimize(found);
  }
  if (found != (absent ? 0 : state.iterations() * static_cast<long long>(wanted.size())))
    state.SkipWithError("wrong search results");
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(wanted.size()));
  if (!absent) hashcounters(state, elements, s);
}

template <class Set, class T>
void eraseall(benchmark::State& state, elementlist<T> list) {
  const std::vector<T>& elements = list(false);
  // Erased in another order than inserted, so that the last element (which fills every hole in
  // the hashset) is not always the one about to go.
  std::vector<T> order = elements;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (auto _ : state) {
    state.PauseTiming();
    Set s;
    for (const T& e : elements) s.insert(e);
    state.ResumeTiming();
    for (const T& e : order) s.erase(e);
    if (s.size() != 0) state.SkipWithError("elements left after erasing all");
    state.PauseTiming();  // the destructor is not part of erasing
    { Set gone(std::move(s)); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(elements.size()));
}

// insert, find, findabsent and erase of one element kind on one container.
template <template <class> class Set, class T>
void registerall(const std::string& container, const std::string& kind, elementlist<T> list,
                 bool all) {
  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark(("insert/" + container + "/" + kind).c_str(), insertall<Set<T>, T>,
                               list)
      ->Unit(ms);
  benchmark::RegisterBenchmark(("find/" + container + "/" + kind).c_str(), findall<Set<T>, T>, list,
                               false)
      ->Unit(ms);
  if (!all) return;
  benchmark::RegisterBenchmark(("findabsent/" + container + "/" + kind).c_str(), findall<Set<T>, T>,
                               list, true)
      ->Unit(ms);
  benchmark::RegisterBenchmark(("erase/" + container + "/" + kind).c_str(), eraseall<Set<T>, T>,
                               list)
      ->Unit(ms);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerall<quarnset, twoints>("hashset", "twoints", points, true);
  registerall<stdset, twoints>("unordered_set", "twoints", points, true);
  registerall<chainset, twoints>("hashset-chain", "twoints", points, false);
  // The cells with their own hash functions, on the hashset alone.
  registerall<quarnset, cubecell>("hashset", "cube3d", boxcubes, false);
  registerall<quarnset, cubecell>("hashset", "square2d", planesquares, false);
  registerall<quarnset, simplex>("hashset", "triangle", torustriangles, false);
  // The same cells with hash functions that use all their coordinates.
  registerall<quarnset, rehashed<cubecell>>("hashset", "cube3d-rehashed", boxcubesrehashed, false);
  registerall<quarnset, rehashed<cubecell>>("hashset", "square2d-rehashed", planesquaresrehashed,
                                            false);
  registerall<quarnset, rehashed<simplex>>("hashset", "triangle-rehashed", torustrianglesrehashed,
                                           false);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
