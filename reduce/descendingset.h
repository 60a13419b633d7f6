#pragma once
// A set of numbers below a fixed bound, taken largest first: a tree of 64-bit words, one bit a
// number at the bottom and one bit a non-empty word on each level above, so that adding a number
// and taking the largest cost one word a level (four levels for 2^24 numbers). A flow over a
// matching takes its removal steps this way: on a long flow (the cycle of a generator that spans
// the complex) it replaces a binary heap whose every push and pop missed the cache many times.
// The words are made once for the bound; a set taken empty is ready for the next use as it is.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::homology {

class descendingset {
 public:
  // Numbers from now on lie below n; the set must be empty. Remakes the words only when the bound
  // changes.
  void bound(std::size_t n) {
    if (n == limit && !levels.empty()) return;
    limit = n;
    levels.clear();
    std::size_t words = n > 0 ? n : 1;
    do {
      words = (words + 63) / 64;
      levels.emplace_back(words, 0);
    } while (words > 1);
  }

  bool empty() const { return levels.back()[0] == 0; }

  // Adds k (no change if present).
  void insert(std::size_t k) {
    for (std::vector<std::uint64_t>& level : levels) {
      std::uint64_t& word = level[k / 64];
      const std::uint64_t bit = std::uint64_t{1} << (k % 64);
      const bool was = word != 0;
      word |= bit;
      if (was) return;  // the levels above already mark this word
      k /= 64;
    }
  }

  // Removes and returns the largest number; the set must not be empty.
  std::size_t takelargest() {
    std::size_t k = 0;
    for (std::size_t l = levels.size(); l-- > 0;)
      k = k * 64 + static_cast<std::size_t>(63 - __builtin_clzll(levels[l][k]));
    std::size_t at = k;
    for (std::vector<std::uint64_t>& level : levels) {
      std::uint64_t& word = level[at / 64];
      word &= ~(std::uint64_t{1} << (at % 64));
      if (word != 0) break;
      at /= 64;
    }
    return k;
  }

 private:
  std::size_t limit = 0;
  std::vector<std::vector<std::uint64_t>> levels;  // bottom first; the last is one word
};

}  // namespace quarn::homology
