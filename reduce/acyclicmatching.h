#pragma once
// An acyclic matching of the cells of a complex by coreductions or by collapses (below), in time
// linear in the number of cells and faces. The reduction runs collapses on the complex and
// coreductions on the Morse complex they leave (reduce/twolevelreduction.h).
//
// Every cell keeps the number of its faces not yet removed. A cell b whose count is 1 is paired
// with that last face a (a is the lower cell, b the upper cell of the pair), and both are removed;
// when no such cell is left, a remaining cell with no remaining faces becomes critical and is
// removed. One of the lowest dimension is taken, and the lowest-dimensional remaining cells always
// have no remaining faces, so there always is one. Cells whose count drops to 1 wait in a queue,
// first in, first out, and so do, per dimension, the cells whose count is 0 (those with none from
// the start first, in cell order): of the candidates for a critical cell the one waiting longest
// is taken. On random 3-D cubical sets this left a few per cent more critical cells than the
// Betti numbers, where taking the newest left over a third more.
//
// The removal order makes the matching acyclic: when the pair (a, b) is removed, every other face
// of b was removed before it, and when a critical cell is removed, all its faces were. So the
// removal steps, one per critical cell and one per pair, order everything the Morse complex and
// the maps back to the complex need: f, g and h of a cell only involve cells removed earlier.
//
// The complex is any model of cells/complexinterface.h (size, dim,
// boundary with face numbers lower than the cell). The coboundaries are built once, as a
// transposed compact array, and freed when the matching is done; what stays is 8 bytes a cell
// (partner and removal step) and 4 bytes a removal step.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "cells/complexinterface.h"

namespace quarn::homology {

class acyclicmatching {
 public:
  // Called with (cells removed so far, all cells) during long reductions.
  using progressfunction = std::function<void(std::int64_t, std::int64_t)>;

  // Matches the cells of K. `progress`, if given, is called after every `every` removed cells
  // (not at the start, not at the end). Throws "Not enough memory for the reduction." when an
  // allocation fails. The face counts take 1 byte a cell, 4 where a cell has more than 127 faces
  // (a Morse complex's cells can).
  template <class complex>
  explicit acyclicmatching(const complex& K, const progressfunction& progress = {},
                           std::int64_t every = 1 << 20) {
    static_assert(iscomplexmodel<complex>, "a matching needs a model of the complex interface");
    try {
      std::uint64_t faces = 0;
      for (int i = 0; i < K.size(); ++i) faces += static_cast<std::uint64_t>(K.boundary(i).size());
      int widest = 0;
      for (int i = 0; i < K.size(); ++i) widest = std::max(widest, K.boundary(i).size());
      const bool narrow = widest < 128;
      const bool few = faces <= std::numeric_limits<std::uint32_t>::max();
      if (few && narrow)
        match<std::uint32_t, std::uint8_t>(K, faces, progress, every);
      else if (few)
        match<std::uint32_t, std::uint32_t>(K, faces, progress, every);
      else if (narrow)
        match<std::uint64_t, std::uint8_t>(K, faces, progress, every);
      else
        match<std::uint64_t, std::uint32_t>(K, faces, progress, every);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }

  // Matches the cells of C by collapses, the dual of coreductions: every cell keeps the number of
  // its cofaces not yet removed; a cell a whose count is 1 is paired with that last coface b, and
  // both are removed; when no such cell is left, a remaining cell of the highest dimension (it has
  // no remaining cofaces) becomes critical and is removed. The steps are then reversed, so that,
  // as with coreductions, every other face of b comes before the pair (a, b) and every face of a
  // critical cell before it. The counts take 1 byte a cell, 4 where a cell has more than 127
  // cofaces (a Morse complex's cells can). `progress` as for coreductions. Throws "Not enough
  // memory for the reduction." when an allocation fails.
  struct bycollapses {};
  template <class complex>
  acyclicmatching(const complex& C, bycollapses, const progressfunction& progress = {},
                  std::int64_t every = 1 << 20) {
    static_assert(iscomplexmodel<complex>, "a matching needs a model of the complex interface");
    try {
      collapse(C, progress, every);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }

  // The number of cells of the complex.
  int size() const { return static_cast<int>(cells.size()); }
  // Whether cell i is critical, the lower or the upper cell of a pair.
  bool critical(int i) const { return cells[index(i)].partner == static_cast<std::uint32_t>(i); }
  bool lower(int i) const { return cells[index(i)].partner > static_cast<std::uint32_t>(i); }
  bool upper(int i) const { return cells[index(i)].partner < static_cast<std::uint32_t>(i); }
  // The other cell of i's pair; i itself for a critical cell.
  int partner(int i) const { return static_cast<int>(cells[index(i)].partner); }

  // The removal steps in order: step k removed the critical cell steps()[k], or the pair of the
  // upper cell steps()[k] and its partner.
  const std::vector<std::uint32_t>& steps() const { return removal; }
  // The removal step of cell i (the same for both cells of a pair).
  std::uint32_t step(int i) const { return cells[index(i)].step; }

  // The number of critical cells, and their numbers per dimension (index = dimension).
  int criticalcount() const { return critical_; }
  const std::vector<int>& criticalperdimension() const { return perdimension; }

  // Bytes held after construction.
  std::size_t bytes() const { return cells.capacity() * sizeof(entry) + removal.capacity() * 4; }

 private:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::size_t farahead = 16, nearahead = 6;
  // The top bit of a cell's count marks it removed, so that the hot loops read one small array;
  // the partners and steps are written once the matching is done (see `record`).
  template <class counter>
  static constexpr counter gone = static_cast<counter>(counter{1} << (8 * sizeof(counter) - 1));
  static std::size_t index(int i) { return static_cast<std::size_t>(i); }

  // The two ways differ in what a cell counts and how its last counted neighbour is found, and in
  // one direction, `upward`, which the loop (`pairoff`) reads for the rest: upward, the cell with
  // one neighbour left is the upper cell of its pair, critical cells come from the lowest
  // dimension, the one waiting longest first, and the steps stay in the order taken; downward,
  // that cell is the lower one, critical cells come from the highest dimension, the newest
  // first, and the steps are reversed at the end (queued from the highest cell down).

  // Coreductions, upward: a cell counts its faces, so removing a cell lowers the counts of its
  // cofaces, read from a transposed array; the last face of a cell is found by scanning its
  // boundary.
  template <class offset, class complex>
  struct coreducing {
    static constexpr bool upward = true;

    const complex& K;
    std::vector<offset> start;  // the cofaces of f: cofaces[start[f] .. start[f + 1])
    std::vector<std::uint32_t> cofaces;

    template <class function>
    void lowered(std::uint32_t x, function visit) const {
      for (offset k = start[x]; k < start[static_cast<std::size_t>(x) + 1]; ++k) visit(cofaces[k]);
    }
    void dropped(std::uint32_t, std::uint32_t) const {}
    template <class counter>
    std::uint32_t last(std::uint32_t b, const std::vector<counter>& count) const {
      std::uint32_t a = none;
      for (const std::uint32_t f : K.boundary(static_cast<int>(b)))
        if (!(count[f] & gone<counter>)) a = f;
      return a;
    }
    template <class counter>
    void fetchahead(const std::vector<std::uint32_t>&, std::size_t,
                    const std::vector<counter>&) const {}
    void release() {
      std::vector<offset>().swap(start);
      std::vector<std::uint32_t>().swap(cofaces);
    }
  };

  // Collapses, downward: a cell counts its cofaces, so removing a cell lowers the counts of its
  // faces; the last coface of a cell is the exclusive or of the numbers of its remaining cofaces,
  // kept per cell. The reversal makes, as with coreductions, every other face of b come before
  // the pair (a, b) and every face of a critical cell before it.
  template <class complex>
  struct collapsing {
    static constexpr bool upward = false;

    const complex& K;
    std::vector<std::uint32_t> mixed;  // per cell: the exclusive or of its remaining cofaces

    template <class function>
    void lowered(std::uint32_t x, function visit) const {
      for (const std::uint32_t y : K.boundary(static_cast<int>(x))) visit(y);
    }
    void dropped(std::uint32_t y, std::uint32_t x) { mixed[y] ^= x; }
    template <class counter>
    std::uint32_t last(std::uint32_t a, const std::vector<counter>&) const {
      return mixed[a];
    }
    // The queue is known ahead, and its cells lie scattered in memory: their data is fetched
    // early, the counts and the partners-to-be far ahead, the boundaries nearer.
    template <class counter>
    void fetchahead(const std::vector<std::uint32_t>& queue, std::size_t at,
                    const std::vector<counter>& count) const {
      if (at + farahead < queue.size()) {
        const std::uint32_t x = queue[at + farahead];
        __builtin_prefetch(&count[x]);
        __builtin_prefetch(&mixed[x]);
      }
      if (at + nearahead < queue.size()) {
        const std::uint32_t x = queue[at + nearahead];
        if (count[x] == 1) __builtin_prefetch(K.boundary(static_cast<int>(mixed[x])).begin());
        __builtin_prefetch(K.boundary(static_cast<int>(x)).begin());
      }
    }
    void release() { std::vector<std::uint32_t>().swap(mixed); }
  };

  template <class offset, class counter, class complex>
  void match(const complex& K, std::uint64_t faces, const progressfunction& progress,
             std::int64_t every) {
    const std::size_t n = static_cast<std::size_t>(K.size());
    // The coboundaries: counts shifted by two, prefix sums, then filled in cell order, so that
    // each coboundary lists its cells in increasing order and start[f + 1] ends up at f's end.
    coreducing<offset, complex> way{K, std::vector<offset>(n + 2, 0),
                                    std::vector<std::uint32_t>(static_cast<std::size_t>(faces))};
    std::vector<offset>& start = way.start;
    std::vector<counter> count(n);
    int top = -1;
    for (std::size_t i = 0; i < n; ++i) {
      const auto bd = K.boundary(static_cast<int>(i));
      count[i] = static_cast<counter>(bd.size());
      for (const std::uint32_t f : bd) ++start[static_cast<std::size_t>(f) + 2];
      if (K.dim(static_cast<int>(i)) > top) top = K.dim(static_cast<int>(i));
    }
    for (std::size_t i = 2; i < n + 2; ++i) start[i] += start[i - 1];
    for (std::size_t i = 0; i < n; ++i)
      for (const std::uint32_t f : K.boundary(static_cast<int>(i)))
        way.cofaces[start[static_cast<std::size_t>(f) + 1]++] = static_cast<std::uint32_t>(i);
    pairoff(K, way, count, top, progress, every);
  }

  template <class complex>
  void collapse(const complex& C, const progressfunction& progress, std::int64_t every) {
    const std::size_t n = static_cast<std::size_t>(C.size());
    // No coboundaries: a cell keeps the count of its remaining cofaces and the exclusive or of
    // their numbers, so that when one is left, that is its number. The counts take 1 byte unless
    // some cell has more than 127 cofaces.
    collapsing<complex> way{C, std::vector<std::uint32_t>(n, 0)};
    int top = -1;
    bool narrow = true;
    {
      std::vector<std::uint8_t> count(n, 0);
      for (std::size_t i = 0; i < n; ++i) {
        for (const std::uint32_t f : C.boundary(static_cast<int>(i))) {
          way.mixed[f] ^= static_cast<std::uint32_t>(i);
          if (count[f] == 127)
            narrow = false;
          else
            ++count[f];
        }
        if (C.dim(static_cast<int>(i)) > top) top = C.dim(static_cast<int>(i));
      }
      if (narrow) {
        pairoff(C, way, count, top, progress, every);
        return;
      }
    }
    std::vector<std::uint32_t> count(n, 0);
    for (std::size_t i = 0; i < n; ++i)
      for (const std::uint32_t f : C.boundary(static_cast<int>(i))) ++count[f];
    pairoff(C, way, count, top, progress, every);
  }

  // The matching proper, for both ways (coreducing or collapsing): a cell with a single counted
  // neighbour left is paired with it and both are removed; when there is none, a free cell (none
  // left) becomes critical and is removed. Cells whose count drops to 1 wait in a queue, first in,
  // first out, and per dimension the free cells wait in the order the way takes them; both may
  // hold cells removed since, which are skipped. `count` is freed on return.
  template <class counter, class way, class complex>
  void pairoff(const complex& K, way& w, std::vector<counter>& count, int top,
               const progressfunction& progress, std::int64_t every) {
    const std::size_t n = static_cast<std::size_t>(K.size());
    removal.reserve(n / 2 + 1);
    std::vector<std::uint32_t> lowers;  // per step: the pair's lower cell, or the critical cell
    lowers.reserve(n / 2 + 1);

    std::vector<std::uint32_t> queue;
    std::size_t head = 0;
    std::vector<std::vector<std::uint32_t>> spare(static_cast<std::size_t>(top + 1));
    std::vector<std::size_t> sparehead(spare.size(), 0);
    for (std::size_t i = 0; i < n; ++i)
      if (count[i] == 0)
        spare[static_cast<std::size_t>(K.dim(static_cast<int>(i)))].push_back(
            static_cast<std::uint32_t>(i));
    if constexpr (!way::upward) {
      for (std::size_t i = n; i-- > 0;)
        if (count[i] == 1) queue.push_back(static_cast<std::uint32_t>(i));
    } else {
      for (std::size_t i = 0; i < n; ++i)
        if (count[i] == 1) queue.push_back(static_cast<std::uint32_t>(i));
    }
    perdimension.assign(static_cast<std::size_t>(top + 1), 0);

    auto remove = [&](std::uint32_t x) {
      w.lowered(x, [&](std::uint32_t y) {
        if (count[y] & gone<counter>) return;
        const int left = --count[y];
        w.dropped(y, x);
        if (left == 1) queue.push_back(y);
        if (left == 0) spare[static_cast<std::size_t>(K.dim(static_cast<int>(y)))].push_back(y);
      });
    };

    std::size_t removed = 0;
    std::int64_t next = every > 0 ? every : std::numeric_limits<std::int64_t>::max();
    while (removed < n) {
      if (head < queue.size()) {
        w.fetchahead(queue, head, count);
        const std::uint32_t single = queue[head++];
        if (head > (1u << 16) && 2 * head > queue.size()) {
          queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
          head = 0;
        }
        if (count[single] != 1) continue;
        const std::uint32_t last = w.last(single, count);
        count[last] |= gone<counter>;
        count[single] |= gone<counter>;
        removal.push_back(way::upward ? single : last);
        lowers.push_back(way::upward ? last : single);
        remove(last);
        remove(single);
        removed += 2;
      } else {
        std::uint32_t c = none;
        for (std::size_t k = 0; k < spare.size() && c == none; ++k) {
          const std::size_t d = way::upward ? k : spare.size() - 1 - k;
          c = way::upward ? oldest(spare[d], sparehead[d], count) : newest(spare[d], count);
        }
        takecritical(c, K, count, lowers);
        remove(c);
        removed += 1;
      }
      report(progress, removed, n, every, next);
    }
    std::vector<std::uint32_t>().swap(queue);
    std::vector<std::vector<std::uint32_t>>().swap(spare);
    std::vector<counter>().swap(count);
    w.release();
    if constexpr (!way::upward) {
      std::reverse(removal.begin(), removal.end());
      std::reverse(lowers.begin(), lowers.end());
    }
    record(n, lowers);
  }

  // The free cell of one dimension that waited longest, or none; the list is compacted now and
  // then so that it does not grow without bound.
  template <class counter>
  static std::uint32_t oldest(std::vector<std::uint32_t>& waiting, std::size_t& first,
                              const std::vector<counter>& count) {
    std::uint32_t c = none;
    while (first < waiting.size() && (count[waiting[first]] & gone<counter>)) ++first;
    if (first < waiting.size()) c = waiting[first++];
    if (first > (1u << 16) && 2 * first > waiting.size()) {
      waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(first));
      first = 0;
    }
    return c;
  }

  // The free cell of one dimension that came last, or none.
  template <class counter>
  static std::uint32_t newest(std::vector<std::uint32_t>& waiting,
                              const std::vector<counter>& count) {
    while (!waiting.empty() && (count[waiting.back()] & gone<counter>)) waiting.pop_back();
    if (waiting.empty()) return none;
    const std::uint32_t c = waiting.back();
    waiting.pop_back();
    return c;
  }

  // Removes c, found as a critical cell of K (c is none if no cell was found).
  template <class counter, class complex>
  void takecritical(std::uint32_t c, const complex& K, std::vector<counter>& count,
                    std::vector<std::uint32_t>& lowers) {
    // Cannot happen on a complex whose faces come before their cells; a guard against a loop.
    if (c == none) throw "No cell left to remove in the reduction.";
    count[c] |= gone<counter>;
    removal.push_back(c);
    lowers.push_back(c);
    ++perdimension[static_cast<std::size_t>(K.dim(static_cast<int>(c)))];
    ++critical_;
  }

  // Calls progress once `removed` has passed `next`, and moves `next` on by `every`.
  static void report(const progressfunction& progress, std::size_t removed, std::size_t n,
                     std::int64_t every, std::int64_t& next) {
    if (!progress || static_cast<std::int64_t>(removed) < next) return;
    progress(static_cast<std::int64_t>(removed), static_cast<std::int64_t>(n));
    while (next <= static_cast<std::int64_t>(removed)) next += every;
  }

  // The partners and steps of all cells from the steps: `lowers[k]` is the lower cell of step k's
  // pair, or its critical cell. One write per cell, after the coboundaries are freed.
  void record(std::size_t n, std::vector<std::uint32_t>& lowers) {
    cells.assign(n, entry{none, 0});
    for (std::size_t k = 0; k < removal.size(); ++k) {
      const std::uint32_t x = removal[k];
      const std::uint32_t a = lowers[k];
      cells[x] = entry{a, static_cast<std::uint32_t>(k)};
      if (a != x) cells[a] = entry{x, static_cast<std::uint32_t>(k)};
    }
    std::vector<std::uint32_t>().swap(lowers);
    removal.shrink_to_fit();
  }

  // Per cell, side by side since they are read together: the partner (the cell itself if
  // critical) and the removal step.
  struct entry {
    std::uint32_t partner;
    std::uint32_t step;
  };
  std::vector<entry> cells;
  std::vector<std::uint32_t> removal;  // per step: the critical cell or the pair's upper cell
  std::vector<int> perdimension;
  int critical_ = 0;
};

}  // namespace quarn::homology
