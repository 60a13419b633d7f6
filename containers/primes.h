#pragma once
// Primes by trial division, for the sizes of hash tables.

namespace quarn::homology {

// Whether n > 1 has no divisor a with 2 <= a and a * a <= n.
inline bool isprimesize(int n) {
  if (n < 2) return false;
  for (long long a = 2; a * a <= n; ++a)
    if (n % a == 0) return false;
  return true;
}

// The prime at or above n, found by testing n, n + 1, ... in turn.
inline int primeatleast(int n) {
  while (!isprimesize(n)) ++n;
  return n;
}

}  // namespace quarn::homology
