#pragma once
// Homology of a voxel image on its grid, without cell objects: the entry for callers that hold a
// `bitimage` (the image readers) and want what the --reduce path gives for a text file.
//
//   auto R = gridhomology(image, solve, report, keepphi);
//
// runs, on the grid complex of the image (grid/gridcomplex.h), the collapses of the grid matching
// (grid/gridmatching.h), builds their Morse complex (grid/gridmorse.h), matches that by
// coreductions and builds the second Morse complex (reduce/), prints the "Reduction:" line on
// `report.messages` as the --reduce path does, and calls
//
//   solve(const morsecomplex<gridmorse>& K, flatfield& field, bool keepphi)
//
// which runs the chosen homology algorithm on K and fills field.H, pi and incl (and phi with
// keepphi) in K's numbers; the homology driver passes one that calls `homologygvf` and flattens
// its maps, as `reducedhomology` does. The field of the first Morse complex is then spelled out
// (it is small), and the result composes it back to the grid on request:
//
// - generators(): the generator places, in the algorithm's order of H; print them with
//   `gridcell{&R->grid, place}` (cubical text form, array indices as coordinates, axis 0 first),
//   sort them by dimension as the driver does;
// - left(): the critical cells left per dimension, 0 .. d, for the "Reduction:" line;
// - pi(place), incl(generator), phi(place) (phi only with keepphi): chains of places in
//   increasing place order.
//
// The filter order on the grid is: critical cells by dimension, then by place (the grid
// matching's documentation gives the matching's own order). Memory: one byte a place for the
// matching beside the image's bit a voxel (and two bits a place while the collapses run), a bit
// a place for the projections known to be empty and a bounded cache of the others (about
// 54 MB in all, shared out among the threads) while the Morse complex is built (both given back
// after it), and what the Morse complexes and the field need, which grows with the critical cells,
// not with the places (the programs' solver keeps that small where the second Morse complex is
// mostly isolated cells, as on random images: see `gvfbesideisolated`); the peak is that of the
// collapses or, with many generators, of the composition. The object holds references among its
// parts, so it stays where it was made (hence the unique_ptr).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "grid/gridcomplex.h"
#include "grid/gridflow.h"
#include "grid/gridmatching.h"
#include "grid/gridmorse.h"
#include "images/bitimage.h"
#include "reduce/acyclicmatching.h"
#include "reduce/composedfield.h"
#include "reduce/flatchainmap.h"
#include "reduce/morsecomplex.h"
#include "support/reporter.h"
#include "support/stopwatch.h"
#include "support/threadpool.h"

namespace quarn::homology {

class gridreduction {
 public:
  // The reduction of the image, which must outlive the object; `progress` as for the matching;
  // the collapses and the Morse complex's boundaries on `pool`'s threads if one is given.
  explicit gridreduction(const bitimage& image, const gridmatching::progressfunction& progress = {},
                         threadpool* pool = nullptr)
      : grid(image),
        matching(grid, progress, pool),
        morse(matching, progress, gridmorse::defaultchains, pool),
        coreductions(morse),
        second(morse, coreductions) {}
  gridreduction(const gridreduction&) = delete;
  gridreduction& operator=(const gridreduction&) = delete;

  // The critical cells left per dimension (those of the second Morse complex), 0 .. d.
  std::vector<std::int64_t> left() const {
    std::vector<std::int64_t> counts(static_cast<std::size_t>(grid.dimension() + 1), 0);
    const std::vector<int>& found = coreductions.criticalperdimension();
    for (std::size_t q = 0; q < found.size() && q < counts.size(); ++q) counts[q] = found[q];
    return counts;
  }

  // Spells out the field of the first Morse complex from `secondfield`; called once, after the
  // algorithm has filled it.
  void compose(bool keepphi) {
    try {
      composedfield<gridmorse> F(second, secondfield);
      // Each map of the second field is read by its own composed map alone, so it goes once
      // that is made; pi and incl are made at their size, phi gives back its growth spare.
      morsefield.pi = F.pimap();
      secondfield.pi = flatchainmap();
      morsefield.incl = F.inclmap();
      secondfield.incl = flatchainmap();
      if (keepphi) {
        morsefield.phi = F.phimap();
        morsefield.phi.shrink();
      }
      // The generators last, renumbered where they are: the maps above read them.
      morsefield.H = std::move(secondfield.H);
      for (std::uint32_t& g : morsefield.H)
        g = static_cast<std::uint32_t>(second.criticalcell(static_cast<int>(g)));
      secondfield = flatfield();  // the maps read morsefield only
      const auto m = static_cast<std::size_t>(morse.size());
      pientry = entries(morsefield.pi, m);
      inclentry = entries(morsefield.incl, m);
      if (keepphi) phientry = entries(morsefield.phi, m);
      hasphi = keepphi;
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }

  // The generator places, in the order of the algorithm's H.
  std::vector<std::uint64_t> generators() const {
    std::vector<std::uint64_t> H;
    H.reserve(morsefield.H.size());
    for (const std::uint32_t m : morsefield.H) H.push_back(morse.place(static_cast<int>(m)));
    return H;
  }

  // What pi, incl and phi write: the gradient paths and the chains between them. The maps read
  // the reduction only, so threads that bring a scratch each may read them at once.
  struct scratch {
    explicit scratch(gridflow& paths) : paths(&paths) {}
    gridflow* paths;
    std::vector<std::uint64_t> one, reached, chain, seeds;
  };

  // pi(x) = piM(f(x)) for the place x, as generator places in increasing order.
  void pi(std::uint64_t x, std::vector<std::uint64_t>& out) { pi(x, out, own); }
  void pi(std::uint64_t x, std::vector<std::uint64_t>& out, scratch& s) const {
    out.clear();
    if (!grid.places() || x >= grid.places() || !matching.member(x)) return;
    s.one.assign(1, x);
    s.paths->run(s.one, &s.reached, nullptr);
    morsesum(s.reached, pientry, morsefield.pi, out);
  }

  // incl(g) = g(inclM(g)) = inclM(g) + h(bd inclM(g)) for the generator place g, in increasing
  // place order; empty for a place that is not a generator.
  void incl(std::uint64_t g, std::vector<std::uint64_t>& out) { incl(g, out, own); }
  void incl(std::uint64_t g, std::vector<std::uint64_t>& out, scratch& s) const {
    out.clear();
    if (!grid.places() || g >= grid.places() || !matching.critical(g)) return;
    const std::int32_t k = entryof(inclentry, morsefield.incl, morse.number(g));
    if (k < 0) return;
    s.chain.clear();
    for (const std::uint32_t m : morsefield.incl.image(static_cast<int>(k)))
      s.chain.push_back(morse.place(static_cast<int>(m)));
    s.one.clear();
    spread(s, out);
  }

  // phi(x) = h(x) + g(phiM(f(x))) for the place x, in increasing place order. Needs keepphi.
  void phi(std::uint64_t x, std::vector<std::uint64_t>& out) {
    out.clear();
    if (!hasphi) throw "The homotopy of the grid field was not kept.";
    if (!grid.places() || x >= grid.places() || !matching.member(x)) return;
    own.one.assign(1, x);
    morse.flow().run(own.one, &own.reached, nullptr);
    morsesum(own.reached, phientry, morsefield.phi, own.chain);
    spread(own, out);
  }

  gridcomplex grid;
  gridmatching matching;
  gridmorse morse;
  acyclicmatching coreductions;
  morsecomplex<gridmorse> second;
  // The algorithm's result, in the second Morse complex's numbers; given back by compose().
  flatfield secondfield;
  flatfield morsefield;  // the field of the first Morse complex composed from it

 private:
  // Morse number -> entry of `map`, or -1; or no table where the entries increase (the composed
  // pi and phi, incl when H does), since a table is 4 bytes a Morse cell held to the end of the
  // run, at its peak, and a search costs little beside the flows that come with each lookup.
  static std::vector<std::int32_t> entries(const flatchainmap& map, std::size_t m) {
    std::vector<std::int32_t> entry;
    for (int k = 1; k < map.size(); ++k)
      if (map.entry(k - 1) >= map.entry(k)) {
        entry.assign(m, -1);
        for (int j = 0; j < map.size(); ++j) entry[map.entry(j)] = j;
        break;
      }
    return entry;
  }
  // The entry of `map` for Morse number m, from its table `entry` made above.
  static std::int32_t entryof(const std::vector<std::int32_t>& entry, const flatchainmap& map,
                              std::int64_t m) {
    if (!entry.empty()) return entry[static_cast<std::size_t>(m)];
    int low = 0, high = map.size();
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (static_cast<std::int64_t>(map.entry(middle)) < m)
        low = middle + 1;
      else
        high = middle;
    }
    return low < map.size() && map.entry(low) == m ? low : -1;
  }

  // out = the sum of the images under `map` of the critical places `cells`, as places in
  // increasing order.
  void morsesum(const std::vector<std::uint64_t>& cells, const std::vector<std::int32_t>& entry,
                const flatchainmap& map, std::vector<std::uint64_t>& out) const {
    out.clear();
    for (const std::uint64_t c : cells) {
      const std::int32_t k = entryof(entry, map, morse.number(c));
      if (k < 0) continue;
      for (const std::uint32_t m : map.image(static_cast<int>(k)))
        out.push_back(morse.place(static_cast<int>(m)));
    }
    cancel(out);
  }
  // Sorts a multiset of places and drops the pairs (Z_2).
  static void cancel(std::vector<std::uint64_t>& v) {
    std::sort(v.begin(), v.end());
    std::size_t w = 0;
    for (std::size_t r = 0; r < v.size();) {
      std::size_t e = r;
      while (e < v.size() && v[e] == v[r]) ++e;
      if ((e - r) & 1) v[w++] = v[r];
      r = e;
    }
    v.resize(w);
  }

  // out = s.chain + h(s.one + bd s.chain), for s.chain critical places one dimension up, sorted.
  void spread(scratch& s, std::vector<std::uint64_t>& out) const {
    s.seeds = s.one;
    std::uint64_t x[maxspacedim];
    for (const std::uint64_t c : s.chain) {
      grid.coordinates(c, x);
      grid.faces(c, x, [&](std::uint64_t f) { s.seeds.push_back(f); });
    }
    s.paths->run(s.seeds, nullptr, &out);
    out.insert(out.end(), s.chain.begin(), s.chain.end());
    cancel(out);
  }

  std::vector<std::int32_t> pientry, inclentry, phientry;  // Morse number -> entry, or -1
  bool hasphi = false;
  scratch own{morse.flow()};  // of the calls without a scratch
};

// The whole run on an image (see the top of this file), on `pool`'s threads where the reduction
// can use them. Throws what the parts throw.
template <class solver>
std::unique_ptr<gridreduction> gridhomology(const bitimage& image, solver&& solve,
                                            const reporter& report, bool keepphi,
                                            threadpool* pool = nullptr) {
  stopwatch watch;
  const gridmatching::progressfunction progress = [&](std::int64_t done, std::int64_t total) {
    while (total > 0x7fffffff) {
      done >>= 1;
      total >>= 1;
    }
    report.showprogress(static_cast<int>(done), static_cast<int>(total));
  };
  auto made = std::make_unique<gridreduction>(image, progress, pool);
  gridreduction& R = *made;
  const std::vector<std::int64_t> left = R.left();
  report.messages << "Reduction: " << R.second.size() << " critical cells left";
  if (!left.empty()) {
    report.messages << ", per dimension";
    for (const std::int64_t count : left) report.messages << " " << count;
  }
  report.messages << ", in " << watch << ".\n";
  solve(R.second, R.secondfield, keepphi);
  R.compose(keepphi);
  return made;
}

}  // namespace quarn::homology
