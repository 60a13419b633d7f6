#pragma once
// The pseudo-random source of the matrix reduction: it picks where the searches for a line to
// reduce start and the strides of the randomised first pass. The reduced form is valid for any
// sequence, but the pivots taken (and so which basis vectors end up representing homology) depend
// on it, so the sequence is fixed here instead of left to the C library: the same input gives the
// same generators on every machine and with every standard library.
//
// Generator: the 64-bit linear congruential recurrence state = state * 6364136223846793005 +
// 1442695040888963407 (mod 2^64), started from the seed 1; each draw returns bits 63 .. 33 of the
// new state, a non-negative int in 0 .. 2^31 - 1 like the C library's rand(). The high bits are
// taken because the low bits of a power-of-two LCG have short periods. All arithmetic is unsigned,
// so it wraps without undefined behaviour.

#include <cstdint>

namespace quarn::homology {

class randomsource {
 public:
  static constexpr std::uint64_t seed = 1;

  // The next number, in 0 .. 2^31 - 1. Constant time.
  int next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>(state >> 33);
  }

  // Starts the sequence again from the fixed seed, as at the start of a program run.
  void reset() { state = seed; }

 private:
  std::uint64_t state = seed;
};

}  // namespace quarn::homology
