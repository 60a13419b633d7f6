#pragma once
// The Morse complex of an acyclic matching of a complex K: its cells are the critical cells, in
// removal order, and the boundary of a critical cell c is dM(c) = f(bd c), where the projection f
// is f(c) = c on a critical cell, f(b) = 0 on the upper cell of a pair, and f(a) = f(bd b + a) on
// the lower cell a of the pair (a, b). Every face of a critical cell, and every face of b other
// than a, was removed before, so one pass over the removal steps computes f of every lower cell
// and every dM(c); both only hold critical cells removed earlier, so removal order is a filter
// order and dM(c) has numbers lower than c's.
//
// One exception to removal order: if the last critical cell is not of the highest dimension among
// the critical cells, the last one of that dimension is moved to the end. It is a face of no
// critical cell, so the order stays a filter order, and algorithm 3, which takes its top level
// from the last cell, sees the right one.
//
// Element order: f(a) and dM(c) are built by toggling, face by face in face order, the elements
// of the f chain of each face (f(c') = c' alone for a critical face), in their order, into an
// empty chain: an absent element is appended, a present one is removed and the last element
// takes its place. The homology algorithms choose their generators by this order.
//
// Memory: an f chain is kept only while a cell that reads it is still to come. Each lower cell
// counts the critical and upper cells among its cofaces (its own partner excepted, which does not
// read it), the pass counts down, and a chain whose count reaches 0 is freed; a count that reaches
// 255 sticks, and that chain stays until the pass ends. So only the frontier's chains live, and
// no cell without a non-empty live chain holds a heap object. f of a cell later is `projector`
// below, which recomputes it from the matching.
//
// The class offers the complex interface of homology/numberedcomplex.h (celltype, size, dim,
// boundary as Morse numbers, cell for printing), so the algorithms run on it as on K. K and the
// matching must outlive it. Beside them it holds 4 bytes per removal step and per critical cell
// and the elements of dM.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "homology/numberedcomplex.h"
#include "reduce/acyclicmatching.h"
#include "reduce/chainstore.h"
#include "reduce/compactoffsets.h"
#include "reduce/placedchain.h"

namespace quarn::homology {

template <class complex>
class morsecomplex {
 public:
  using celltype = typename complex::celltype;

  // Builds the Morse complex of K for the matching M, which must be a matching of K. `progress`,
  // if given, is called after every `every` removal steps. Throws "Not enough memory for the
  // reduction." when an allocation fails.
  morsecomplex(const complex& K, const acyclicmatching& M,
               const acyclicmatching::progressfunction& progress = {}, std::int64_t every = 1 << 20)
      : K(K), M(M) {
    try {
      build(progress, every);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }

  // The complex interface: Morse cell i is the critical cell criticalcell(i) of K.
  int size() const { return static_cast<int>(criticals.size()); }
  int dim(int i) const { return K.dim(criticalcell(i)); }
  facerange boundary(int i) const {
    const std::uint32_t* base = boundaries.data();
    return {base + boundarystart[static_cast<std::size_t>(i)],
            base + boundarystart[static_cast<std::size_t>(i) + 1]};
  }
  const celltype& cell(int i) const { return K.cell(criticalcell(i)); }

  // The number in K of Morse cell i.
  int criticalcell(int i) const { return static_cast<int>(criticals[static_cast<std::size_t>(i)]); }
  // f(c) for the critical cell c of K: its Morse number as a chain of one element, stored as
  // long as the Morse complex lives.
  facerange morsecell(int c) const {
    const std::uint32_t* at = &numbers[M.step(c)];
    return {at, at + 1};
  }

  const complex& base() const { return K; }
  const acyclicmatching& matching() const { return M; }
  // Bytes held, for the memory figures.
  std::size_t bytes() const {
    return numbers.capacity() * 4 + boundarystart.bytes() + boundaries.capacity() * 4 +
           criticals.capacity() * 4;
  }
  // The most elements that the live f chains held at once during the pass.
  std::size_t peakchains() const { return peak; }

 private:
  static constexpr std::uint32_t none = ~std::uint32_t{0};
  static constexpr std::uint32_t uppercode = none - 1;
  static constexpr std::uint32_t criticaltag = std::uint32_t{1} << 31;

  void build(const acyclicmatching::progressfunction& progress, std::int64_t every) {
    const std::vector<std::uint32_t>& steps = M.steps();
    constexpr std::uint8_t sticky = 255;
    criticals.reserve(static_cast<std::size_t>(M.criticalcount()));
    boundarystart.reserve(static_cast<std::size_t>(M.criticalcount()) + 1);
    boundarystart.push_back(0);
    // During the pass, per cell of K, what a coface needs of it in one read (cells lie scattered
    // in removal order, so each lookup is a cache miss): for a processed critical cell its Morse
    // number tagged with `criticaltag`, for a processed lower cell the slot of its live f chain,
    // for an upper cell `uppercode`, else `none` (f is 0, freed, or the cell comes later).
    std::vector<std::uint32_t> code(static_cast<std::size_t>(K.size()), none);
    // The reads still to come of each lower cell's f chain; counted for every face a step reads,
    // which is the same for the lower cells and harmless for the others.
    std::vector<std::uint8_t> reads(static_cast<std::size_t>(K.size()), 0);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      fetchahead(steps, k, code, reads);
      const std::uint32_t x = steps[k];
      const int skip = M.partner(static_cast<int>(x));
      if (skip != static_cast<int>(x)) code[x] = uppercode;
      for (const std::uint32_t y : K.boundary(static_cast<int>(x)))
        if (static_cast<int>(y) != skip && reads[y] != sticky) ++reads[y];
    }
    std::vector<std::vector<std::uint32_t>> live;  // the live f chains, by slot
    std::vector<std::uint32_t> freeslots;
    std::size_t held = 0;
    // The chain being built, toggled in constant time.
    placedchain sum;
    sum.bound(static_cast<std::size_t>(M.criticalcount()));
    auto addfaces = [&](int cell, int skip) {
      for (const std::uint32_t y : K.boundary(cell)) {
        if (static_cast<int>(y) == skip) continue;
        const std::uint32_t c = code[y];
        if (c >= uppercode) continue;  // an upper cell, or f(y) = 0
        if (c & criticaltag) {
          sum.toggle(c & ~criticaltag);
          continue;
        }
        for (const std::uint32_t m : live[c]) sum.toggle(m);
        if (reads[y] != sticky && --reads[y] == 0) {
          held -= live[c].size();
          std::vector<std::uint32_t>().swap(live[c]);
          freeslots.push_back(c);
          code[y] = none;
        }
      }
    };
    const std::int64_t total = static_cast<std::int64_t>(steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
      fetchahead(steps, k, code, reads);
      const int x = static_cast<int>(steps[k]);
      if (M.critical(x)) {
        addfaces(x, -1);
        code[static_cast<std::size_t>(x)] =
            static_cast<std::uint32_t>(criticals.size()) | criticaltag;
        criticals.push_back(static_cast<std::uint32_t>(x));
        boundaries.insert(boundaries.end(), sum.begin(), sum.end());
        boundarystart.push_back(boundaries.size());
      } else {
        const int a = M.partner(x);
        addfaces(x, a);  // f(a) = f(bd b + a)
        if (!sum.empty() && reads[static_cast<std::size_t>(a)] != 0) {
          std::uint32_t slot;
          if (freeslots.empty()) {
            slot = static_cast<std::uint32_t>(live.size());
            live.emplace_back();
          } else {
            slot = freeslots.back();
            freeslots.pop_back();
          }
          live[slot].assign(sum.begin(), sum.end());
          code[static_cast<std::size_t>(a)] = slot;
          held += sum.size();
          peak = std::max(peak, held);
        }
      }
      sum.clear();
      if (progress && every > 0 && static_cast<std::int64_t>(k + 1) % every == 0)
        progress(static_cast<std::int64_t>(k + 1), total);
    }
    std::vector<std::vector<std::uint32_t>>().swap(live);
    std::vector<std::uint32_t>().swap(code);
    std::vector<std::uint8_t>().swap(reads);
    // What stays: the Morse number of each critical step.
    numbers.assign(steps.size(), none);
    for (std::size_t i = 0; i < criticals.size(); ++i)
      numbers[M.step(static_cast<int>(criticals[i]))] = static_cast<std::uint32_t>(i);
    boundaries.shrink_to_fit();
    topdimensionlast();
  }

  // The steps' cells lie scattered in memory: their boundaries are fetched a few steps ahead,
  // and the per-cell data of their faces a little later, so that the misses overlap.
  void fetchahead(const std::vector<std::uint32_t>& steps, std::size_t k,
                  const std::vector<std::uint32_t>& code,
                  const std::vector<std::uint8_t>& reads) const {
    if (k + 8 < steps.size())
      __builtin_prefetch(K.boundary(static_cast<int>(steps[k + 8])).begin());
    if (k + 4 < steps.size())
      for (const std::uint32_t y : K.boundary(static_cast<int>(steps[k + 4]))) {
        __builtin_prefetch(&code[y]);
        __builtin_prefetch(&reads[y]);
      }
  }

  void topdimensionlast() {
    const std::size_t m = criticals.size();
    if (m < 2) return;
    int top = 0;
    for (std::size_t i = 0; i < m; ++i) top = std::max(top, dim(static_cast<int>(i)));
    if (dim(static_cast<int>(m - 1)) == top) return;
    std::size_t j = m - 1;
    while (dim(static_cast<int>(j)) != top) --j;
    const auto moved = static_cast<std::uint32_t>(j);
    const auto last = static_cast<std::uint32_t>(m - 1);
    auto renumber = [&](std::uint32_t i) { return i < moved ? i : i == moved ? last : i - 1; };
    std::vector<std::uint32_t> bd;
    bd.reserve(boundaries.size());
    compactoffsets start;
    start.reserve(m + 1);
    start.push_back(0);
    auto copy = [&](std::size_t i) {
      for (const std::uint32_t e : boundary(static_cast<int>(i))) bd.push_back(renumber(e));
      start.push_back(bd.size());
    };
    for (std::size_t i = 0; i < m; ++i)
      if (i != j) copy(i);
    copy(j);
    const std::uint32_t cell = criticals[j];
    criticals.erase(criticals.begin() + static_cast<std::ptrdiff_t>(j));
    criticals.push_back(cell);
    boundaries.swap(bd);
    boundarystart = std::move(start);
    for (std::uint32_t& number : numbers)
      if (number != none) number = renumber(number);
  }

  const complex& K;
  const acyclicmatching& M;
  std::vector<std::uint32_t> criticals;  // Morse number -> number in K
  std::vector<std::uint32_t> numbers;    // removal step of a critical cell -> its Morse number
  compactoffsets boundarystart;          // dM of Morse cell i: boundaries[boundarystart[i] ..)
  std::vector<std::uint32_t> boundaries;
  std::size_t peak = 0;
};

// f of single cells of K, recomputed from the matching: f(a) = f(bd b + a) for a lower cell, in
// the element order of the Morse complex's pass. The chains of the lower cells met on the way are
// kept, so a second request costs a lookup; f of a lower d-cell reads only lower d-cells, so
// asking for the edges of a diagonal keeps chains of edges only. The returned range stays valid
// as long as the projector.
template <class complex>
class projector {
 public:
  explicit projector(const morsecomplex<complex>& morse)
      : morse(morse), K(morse.base()), M(morse.matching()) {}

  facerange of(int x) {
    if (M.upper(x)) return {};
    if (M.critical(x)) return morse.morsecell(x);
    try {
      compute(static_cast<std::uint32_t>(x));
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
    return known.of(static_cast<std::uint32_t>(x));
  }

 private:
  // The faces of a's partner other than a: what f(a) is the sum of.
  template <class function>
  void otherfaces(std::uint32_t a, function use) const {
    const int b = M.partner(static_cast<int>(a));
    for (const std::uint32_t y : K.boundary(b))
      if (y != a) use(y);
  }

  // Computes f of the lower cell x and of every lower cell it needs, without recursion: a cell
  // is summed once all the lower cells among its partner's other faces are known.
  void compute(std::uint32_t x) {
    if (known.has(x)) return;
    stack.clear();
    stack.push_back(x);
    while (!stack.empty()) {
      const std::uint32_t a = stack.back();
      if (known.has(a)) {
        stack.pop_back();
        continue;
      }
      bool ready = true;
      otherfaces(a, [&](std::uint32_t y) {
        if (M.lower(static_cast<int>(y)) && !known.has(y)) {
          stack.push_back(y);
          ready = false;
        }
      });
      if (!ready) continue;
      stack.pop_back();
      sum.bound(static_cast<std::size_t>(morse.size()));
      otherfaces(a, [&](std::uint32_t y) {
        for (const std::uint32_t m : of(static_cast<int>(y))) sum.toggle(m);
      });
      known.keep(a, static_cast<std::size_t>(K.size()), sum.data(), sum.data() + sum.size());
      sum.clear();
    }
  }

  const morsecomplex<complex>& morse;
  const complex& K;
  const acyclicmatching& M;
  chainstore known;  // f of the lower cells met
  std::vector<std::uint32_t> stack;
  placedchain sum;
};

}  // namespace quarn::homology
