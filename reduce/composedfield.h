#pragma once
// A homology gradient vector field of K composed from one of its Morse complex.
//
// The matching gives a contraction of K onto the Morse complex: the projection f (see
// morsecomplex.h), the inclusion g(c) = c + h(bd c) of a critical cell c, and the homotopy
// h(a) = b + h(bd b + a) on the lower cell a of a pair (a, b), h = 0 on all other cells. With a
// field (HM, piM, inclM, phiM) of the Morse complex, the composite of the two contractions over Z_2
// is a field of K:
//
//   generators = the cells of K of HM;  pi = piM f;  incl = g inclM;  phi = h + g phiM f.
//
// h is never built for all cells: h of a chain is a flow over the matching, which takes the lower
// cell removed last, adds its partner to the result and its partner's other faces to the chain,
// until no lower cell is left. Each pair is met at most once, so a chain costs the cells its flow
// reaches. f of a cell comes from a `projector`, which keeps the f chains of the lower cells it
// met: pi of the edges of a diagonal keeps chains of edges only.
//
// Element orders, which the printed maps show:
// - pi(x): the images piM(m) of the elements m of f(x), in f(x)'s order, toggled element by
//   element into an empty chain (append when absent; on removal the last element takes its place);
// - incl(c) and phi(x): first the critical cells of the Morse chain (inclM(c), or phiM(f(x)) built
//   like pi(x)), in its order; then the upper cells of the flow, in decreasing removal order (each
//   appears at most once, so no toggling is needed there).
// The whole maps have their entries in increasing cell number (filter order), cells with empty
// images left out; incl has one entry per generator, in the order of HM.
//
// The object keeps scratch space (one bit a cell, the toggling places), so its functions are not
// const and one object must not be used from two threads. K, the matching, the Morse complex and
// the Morse-level field must outlive it.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "reduce/acyclicmatching.h"
#include "reduce/descendingset.h"
#include "reduce/flatchainmap.h"
#include "reduce/morsecomplex.h"
#include "reduce/placedchain.h"
#include "support/stopcheck.h"

namespace quarn::homology {

// The sums over h of single lower cells that composedfield::inclsum keeps, by removal step.
struct flowsums {
  std::vector<std::uint64_t> sum;
  std::vector<bool> known;
  std::vector<std::uint32_t> stack;
};

template <class complex>
class composedfield {
 public:
  // `field` is a homology gradient vector field of `morse`, in Morse numbers.
  composedfield(const morsecomplex<complex>& morse, const flatfield& field)
      : morse(morse), K(morse.base()), M(morse.matching()), field(field), f(morse) {}

  const complex& base() const { return K; }

  // The generators: the cells of K of HM, in HM's order.
  std::vector<std::uint32_t> generators() const {
    std::vector<std::uint32_t> H;
    H.reserve(field.H.size());
    for (const std::uint32_t m : field.H)
      H.push_back(static_cast<std::uint32_t>(morse.criticalcell(static_cast<int>(m))));
    return H;
  }

  // pi(x) = piM(f(x)) for the cell x of K, in `out` (cleared first), as cells of K.
  void pi(int x, std::vector<std::uint32_t>& out) {
    out.clear();
    morsesum(f.of(x), pientry, field.pi);
    for (const std::uint32_t m : sum.elements()) out.push_back(critical(m));
    sum.clear();
  }

  // incl(c) = g(inclM(c)) for a generator c (a cell of K), in `out`; empty for other cells.
  void incl(int c, std::vector<std::uint32_t>& out) {
    out.clear();
    if (!M.critical(c)) return;
    const std::int32_t k = entryof(inclentry, field.incl, morse.morsecell(c)[0]);
    if (k >= 0) flowinto(field.incl.image(k), out, -1);
  }

  // The XOR of key(x) over the cells x of incl(c), c a generator (0 for other cells), without
  // spelling incl(c) out: h is linear, so the sum over h(bd chain) is the sum of the sums over
  // h(y) of the single faces y, and the sum over h(a) of a lower cell a of (a, b) is key(b) plus
  // the sums of b's other faces. Those are kept in `kept` for every lower cell met, so a cell's
  // flow is summed once however many cycles it lies in: many generators whose cycles run into
  // one another cost the cells of their union, not of each. `kept` must be used with one key only.
  template <class keyfunction>
  std::uint64_t inclsum(int c, keyfunction&& key, flowsums& kept) {
    if (!M.critical(c)) return 0;
    const std::int32_t k = entryof(inclentry, field.incl, morse.morsecell(c)[0]);
    if (k < 0) return 0;
    if (kept.sum.size() != M.steps().size()) {
      kept.sum.assign(M.steps().size(), 0);
      kept.known.assign(M.steps().size(), false);
    }
    std::uint64_t total = 0;
    for (const std::uint32_t m : field.incl.image(k)) {
      poll();
      const int x = morse.criticalcell(static_cast<int>(m));
      total ^= key(static_cast<std::uint32_t>(x));
      for (const std::uint32_t y : K.boundary(x)) total ^= hsum(y, key, kept);
    }
    return total;
  }

  // phi(x) = h(x) + g(phiM(f(x))) for the cell x of K, in `out`.
  void phi(int x, std::vector<std::uint32_t>& out) {
    out.clear();
    morsesum(f.of(x), phientry, field.phi);
    flowinto(facerange{sum.data(), sum.data() + sum.size()}, out, x);
    sum.clear();
  }

  // g of a chain of Morse cells, in `out` (cleared first): g(c) = c + h(bd c), one flow.
  void g(facerange chain, std::vector<std::uint32_t>& out) {
    out.clear();
    flowinto(chain, out, -1);
  }
  // h(x) for the cell x of K, in `out`.
  void h(int x, std::vector<std::uint32_t>& out) {
    out.clear();
    flowinto(facerange{}, out, x);
  }

  // The whole maps, in the entry orders stated above.
  // Each gives back the index of the map it read, and pimap and phimap the sum's table, when
  // done: a caller that composes the maps one by one holds one index at a time (the single-cell
  // functions make them again if asked).
  flatchainmap pimap() {
    flatchainmap result =
        whole([this](int x, std::vector<std::uint32_t>& out) { pi(x, out); }, true);
    release(pientry);
    sum.release();
    return result;
  }
  flatchainmap phimap() {
    flatchainmap result =
        whole([this](int x, std::vector<std::uint32_t>& out) { phi(x, out); }, false);
    release(phientry);
    sum.release();
    return result;
  }
  flatchainmap inclmap() {
    flatchainmap result;
    std::vector<std::uint32_t> image;
    // Counted first, as pi is (see `whole`): one entry per generator, the elements unknown.
    std::size_t elements = 0;
    for (const std::uint32_t m : field.H) {
      incl(static_cast<int>(critical(m)), image);
      elements += image.size();
    }
    try {
      result.reserve(static_cast<int>(field.H.size()), elements);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
    for (const std::uint32_t m : field.H) {
      const std::uint32_t c = critical(m);
      incl(static_cast<int>(c), image);
      result.add(c, image);
    }
    release(inclentry);
    return result;
  }

 private:
  // The entry of `map` for the Morse cell m, or -1. A map whose entries increase (the solvers
  // write them so) is searched; any other is looked up in `entry`, made on first use. An empty
  // map, phi when it is not kept, needs neither.
  std::int32_t entryof(std::vector<std::int32_t>& entry, const flatchainmap& map, std::uint32_t m) {
    if (map.size() == 0) return -1;
    if (increases(map)) {
      // Most Morse cells have an entry, so entry m is tried first.
      if (m < static_cast<std::uint32_t>(map.size()) && map.entry(static_cast<int>(m)) == m)
        return static_cast<std::int32_t>(m);
      int low = 0, high = map.size();
      while (low < high) {
        const int middle = low + (high - low) / 2;
        if (map.entry(middle) < m)
          low = middle + 1;
        else
          high = middle;
      }
      return low < map.size() && map.entry(low) == m ? low : -1;
    }
    if (entry.empty()) {
      try {
        entry.assign(static_cast<std::size_t>(morse.size()), -1);
      } catch (const std::bad_alloc&) {
        throw "Not enough memory for the reduction.";
      }
      for (int k = 0; k < map.size(); ++k) entry[map.entry(k)] = k;
    }
    return entry[m];
  }
  // Whether the entries of `map`, one of the field's, increase; found once a map.
  bool increases(const flatchainmap& map) {
    const int which = &map == &field.pi ? 0 : &map == &field.incl ? 1 : 2;
    if (order[which] == 0) {
      order[which] = 1;
      for (int k = 1; k < map.size(); ++k)
        if (map.entry(k - 1) >= map.entry(k)) {
          order[which] = -1;
          break;
        }
    }
    return order[which] > 0;
  }
  static void release(std::vector<std::int32_t>& entry) { std::vector<std::int32_t>().swap(entry); }
  std::uint32_t critical(std::uint32_t m) const {
    return static_cast<std::uint32_t>(morse.criticalcell(static_cast<int>(m)));
  }

  // sum = the toggled sum of the images under `map` of the Morse cells of `chain`.
  void morsesum(facerange chain, std::vector<std::int32_t>& entry, const flatchainmap& map) {
    try {
      sum.bound(static_cast<std::size_t>(morse.size()));
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
    for (const std::uint32_t m : chain) {
      const std::int32_t k = entryof(entry, map, m);
      if (k < 0) continue;
      for (const std::uint32_t e : map.image(k)) sum.toggle(e);
    }
  }

  // Appends to `out` the critical cells of `chain` and then h(x + bd chain), x = -1 for none.
  void flowinto(facerange chain, std::vector<std::uint32_t>& out, int x) {
    if (inflow.size() != static_cast<std::size_t>(K.size()))
      inflow.assign(static_cast<std::size_t>(K.size()), false);
    flow.bound(M.steps().size());
    for (const std::uint32_t m : chain) out.push_back(critical(m));
    if (x >= 0) enter(static_cast<std::uint32_t>(x));
    for (const std::uint32_t m : chain)
      for (const std::uint32_t y : K.boundary(morse.criticalcell(static_cast<int>(m)))) enter(y);
    const std::vector<std::uint32_t>& steps = M.steps();
    while (!flow.empty()) {
      const auto k = static_cast<std::uint32_t>(flow.takelargest());
      const std::uint32_t b = steps[k];
      const auto a = static_cast<std::uint32_t>(M.partner(static_cast<int>(b)));
      if (!inflow[a]) continue;  // toggled out again after it entered the set
      inflow[a] = false;
      out.push_back(b);
      for (const std::uint32_t y : K.boundary(static_cast<int>(b)))
        if (y != a) enter(y);
    }
  }
  // The sum of key over h(y), computed for y and the lower cells it needs without recursion: a
  // cell is summed once the lower cells among its partner's other faces are (they were removed
  // before it, so this ends).
  template <class keyfunction>
  std::uint64_t hsum(std::uint32_t y, keyfunction& key, flowsums& kept) {
    if (!M.lower(static_cast<int>(y))) return 0;
    const std::uint32_t at = M.step(static_cast<int>(y));
    if (kept.known[at]) return kept.sum[at];
    std::vector<std::uint32_t>& stack = kept.stack;
    stack.assign(1, y);
    while (!stack.empty()) {
      poll();
      const std::uint32_t a = stack.back();
      const std::uint32_t s = M.step(static_cast<int>(a));
      if (kept.known[s]) {
        stack.pop_back();
        continue;
      }
      const auto b = static_cast<std::uint32_t>(M.partner(static_cast<int>(a)));
      const facerange faces = K.boundary(static_cast<int>(b));
      bool ready = true;
      for (const std::uint32_t f : faces)
        if (f != a && M.lower(static_cast<int>(f)) && !kept.known[M.step(static_cast<int>(f))]) {
          stack.push_back(f);
          ready = false;
        }
      if (!ready) continue;
      stack.pop_back();
      std::uint64_t sum = key(b);
      for (const std::uint32_t f : faces)
        if (f != a && M.lower(static_cast<int>(f))) sum ^= kept.sum[M.step(static_cast<int>(f))];
      kept.sum[s] = sum;
      kept.known[s] = true;
    }
    return kept.sum[at];
  }

  // Toggles cell y in the chain of the flow; only lower cells matter, h is 0 on the others.
  void enter(std::uint32_t y) {
    if (!M.lower(static_cast<int>(y))) return;
    inflow[y] = !inflow[y];
    if (inflow[y]) flow.insert(M.step(static_cast<int>(y)));
  }

  // With `counted`, a first pass counts the entries and elements, so that the map is made at its
  // size: pi is cheap to compute again (f keeps its chains) and as long as the complex, where the
  // growth spare would be a third of the map. phi's flows are not cheap, and it is made on
  // request only.
  template <class function>
  flatchainmap whole(function image, bool counted) {
    flatchainmap result;
    std::vector<std::uint32_t> chain;
    if (counted) {
      int entries = 0;
      std::size_t elements = 0;
      for (int x = 0; x < K.size(); ++x) {
        image(x, chain);
        entries += chain.empty() ? 0 : 1;
        elements += chain.size();
      }
      try {
        result.reserve(entries, elements);
      } catch (const std::bad_alloc&) {
        throw "Not enough memory for the reduction.";
      }
    }
    for (int x = 0; x < K.size(); ++x) {
      image(x, chain);
      if (!chain.empty()) result.add(static_cast<std::uint32_t>(x), chain);
    }
    return result;
  }

  const morsecomplex<complex>& morse;
  const complex& K;
  const acyclicmatching& M;
  const flatfield& field;
  projector<complex> f;  // f of single cells, kept for the cells met
  std::vector<std::int32_t> pientry, inclentry, phientry;  // Morse number -> entry, or -1
  int order[3] = {0, 0, 0};  // per map pi, incl, phi: 1 its entries increase, -1 not, 0 unknown
  placedchain sum;           // the Morse chain being summed
  std::vector<bool> inflow;  // the chain of the flow (lower cells only)
  descendingset flow;        // removal steps of its lower cells, latest first
};

}  // namespace quarn::homology
