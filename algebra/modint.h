#pragma once
// The coefficient ring of the sparse algebra. A `modint` is one signed 16-bit value read against
// the modulus p of the current computation (algebra/algebracontext.h): for a prime p > 0 it is an
// element of Z_p, kept in 0 .. p-1; for p = 0 it is an integer of the signed 16-bit range, and any
// result outside that range throws instead of wrapping. The modulus is 0 at program start and
// changes only through `setmodulus`; values that already exist are not touched by a change.
//
// Integer mode never relies on signed overflow: sums and products are formed in int (which holds
// any sum or product of two 16-bit values) and compared with the 16-bit range before they are
// stored. In modular mode the same holds, which is why the modulus is limited to primes below
// 2^15 (the largest is 32749): every value and every sum of two values then fits.

#include <cstdint>
#include <cstdio>

#include "algebra/algebracontext.h"
#include "support/teestream.h"

namespace quarn::homology {

// The modulus p of every modint of the current computation: 0 (integers) or a prime up to 32749.
// Change it only with `setmodulus`.
inline int currentmodulus() { return algebracontext::current().modulus; }

// Whether n is prime, by trial division. O(sqrt(n)).
inline bool isprime(int n) {
  if (n <= 1) return false;
  if (n <= 3) return true;
  // In 64 bits i * i cannot overflow, so no extra guard is needed for n near INT_MAX.
  for (long long i = 2; i * i <= n; ++i)
    if (n % i == 0) return false;
  return true;
}

// The smallest prime not below |n|, and 0 for n = 0. Must not be given INT_MIN (whose answer is
// no int): that throws.
inline int nextprime(int n) {
  if (n == 0) return 0;
  long long m = n < 0 ? -static_cast<long long>(n) : n;
  if (m > 2147483647LL) throw "Number out of range (nextprime).";
  while (!isprime(static_cast<int>(m))) ++m;  // 2^31 - 1 is prime, so m stays an int
  return static_cast<int>(m);
}

// The inverse of a modulo the prime p (a not divisible by p), by Fermat's little theorem;
// O(log p). Writes the inverted number to `debugout` unless a is 1 or p - 1. p must be a prime.
inline std::uint32_t inverse(std::uint32_t a, std::uint32_t p) {
  if (p < 2) throw "Inversion needs a prime modulus.";
  if (a == 1 || a == p - 1) return a;
  debugout << "  (inversion of " << a << ")\n";
  std::uint64_t result = 1, base = a;
  std::uint32_t e = p - 2;
  while (e != 0) {
    if (e & 1) {
      result = result * base % p;
      --e;
    } else {
      base = base * base % p;
      e /= 2;
    }
  }
  return static_cast<std::uint32_t>(result);
}

// Sets the modulus to nextprime(n) and returns it; 0 switches to integer mode. Throws for |n|
// above 32749, whose prime would not fit the 16-bit values.
inline int setmodulus(int n) {
  long long m = n < 0 ? -static_cast<long long>(n) : n;
  if (m > 32749) throw "Modulus out of range.";
  return algebracontext::current().modulus = nextprime(n);
}

class modint {
 public:
  // Zero.
  modint() = default;
  // The value of a in the ring; with p = 0 throws if a is outside the 16-bit range.
  modint(int a) { assign(a); }
  modint& operator=(int a) {
    assign(a);
    return *this;
  }

  // The stored value: in 0 .. p-1 when p > 0.
  int value() const { return v; }

  // Sum; with p = 0 throws "Number out of range (+)." outside the 16-bit range.
  modint& operator+=(modint y) {
    const int p = currentmodulus();
    int s = v + y.v;
    if (p > 0) {
      if (s >= p) s -= p;
    } else if (s < -32768 || s > 32767) {
      throw "Number out of range (+).";
    }
    v = static_cast<std::int16_t>(s);
    return *this;
  }

  // Product; with p = 0 throws "Number out of range (*)." outside the 16-bit range.
  modint& operator*=(modint y) {
    const int p = currentmodulus();
    int r = v * y.v;  // at most 2^30 in magnitude
    if (p > 0) {
      // A negative product needs values left over from another modulus; reduce it all the same.
      if (r >= 0) {
        r %= p;
      } else {
        r = p - (-r) % p;
        if (r == p) r = 0;
      }
    } else if (r < -32768 || r > 32767) {
      throw "Number out of range (*).";
    }
    v = static_cast<std::int16_t>(r);
    return *this;
  }

  // Additive inverse; with p = 0 throws "Number out of range (unary -)." for -32768.
  modint operator-() const {
    modint r;
    const int p = currentmodulus();
    if (p > 0) {
      r.v = v != 0 ? static_cast<std::int16_t>(p - v) : 0;
    } else {
      if (v == -32768) throw "Number out of range (unary -).";
      r.v = static_cast<std::int16_t>(-v);
    }
    return r;
  }

  friend modint operator+(modint x, modint y) { return x += y; }
  friend modint operator*(modint x, modint y) { return x *= y; }

  // Quotient: x times the inverse of y modulo p, or truncating division when p = 0. A zero
  // divisor throws (it is a caller error: over Z_p it has no inverse, over Z it would trap).
  friend modint operator/(modint x, modint y) {
    if (y.v == 0) throw "Division by zero.";
    const int p = currentmodulus();
    if (p > 0) {
      const auto inv = inverse(static_cast<std::uint32_t>(y.v), static_cast<std::uint32_t>(p));
      return modint(x.v * static_cast<int>(inv));  // both below 2^15: the product fits
    }
    return modint(x.v / y.v);  // -32768 / -1 fails in the assignment
  }

  // Equality of the stored values; an int operand is first turned into a modint.
  friend bool operator==(modint x, modint y) { return x.v == y.v; }
  friend bool operator!=(modint x, modint y) { return x.v != y.v; }

 private:
  void assign(int a) {
    const int p = currentmodulus();
    if (p > 0) {
      if (a < 0) {
        const int r = static_cast<int>(-static_cast<long long>(a) % p);  // INT_MIN safe
        v = static_cast<std::int16_t>(r == 0 ? 0 : p - r);
      } else {
        v = static_cast<std::int16_t>(a < p ? a : a % p);
      }
    } else {
      if (a < -32768 || a > 32767) throw "Number out of range at assignment.";
      v = static_cast<std::int16_t>(a);
    }
  }

  std::int16_t v = 0;
};

// Euclidean size compared by pivot choices: 1 for a unit and 0 for zero when p > 0, |x| when
// p = 0. Constant time.
inline int delta(modint x) {
  if (currentmodulus() > 0) return x.value() != 0 ? 1 : 0;
  return x.value() < 0 ? -x.value() : x.value();
}

// "the ring of integers" or "Z modulo p". The text lives in the current computation's context,
// rebuilt only when the modulus has changed; the pointer stays valid while the context lives, its
// contents follow the modulus.
inline const char* ringname() {
  algebracontext& c = algebracontext::current();
  if (c.namefor != c.modulus) {
    if (c.modulus == 0)
      std::snprintf(c.name, sizeof c.name, "the ring of integers");
    else
      std::snprintf(c.name, sizeof c.name, "Z modulo %d", c.modulus);
    c.namefor = c.modulus;
  }
  return c.name;
}

// "Z" or "Z_p", kept like `ringname`.
inline const char* ringsymbol() {
  algebracontext& c = algebracontext::current();
  if (c.symbolfor != c.modulus) {
    if (c.modulus == 0)
      std::snprintf(c.symbol, sizeof c.symbol, "Z");
    else
      std::snprintf(c.symbol, sizeof c.symbol, "Z_%d", c.modulus);
    c.symbolfor = c.modulus;
  }
  return c.symbol;
}

}  // namespace quarn::homology
