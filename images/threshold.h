#pragma once
// The rule that turns a sample of an image into a voxel present or absent: nonzero, at least T,
// or at most T. NaN is absent under every rule. Integer samples are compared exactly, also where
// T or the sample has no exact double (64-bit integers beyond 2^53).

#include <cmath>
#include <cstdint>
#include <limits>

#include "images/imageerror.h"

namespace quarn::homology {

class threshold {
 public:
  enum class rule { nonzero, atleast, atmost };

  // Present where the sample is not zero (the default rule).
  threshold() = default;
  // Present where the sample is >= t (t may be infinite; NaN is refused).
  static threshold atleast(double t) { return threshold(rule::atleast, t); }
  // Present where the sample is <= t (t may be infinite; NaN is refused).
  static threshold atmost(double t) { return threshold(rule::atmost, t); }

  // Which rule, and its bound (0 for nonzero).
  rule kind() const { return which; }
  double bound() const { return t; }

  // Whether a floating-point sample is present.
  bool present(long double v) const {
    switch (which) {
      case rule::nonzero:
        return v != 0 && !std::isnan(v);
      case rule::atleast:
        return v >= t;
      case rule::atmost:
        return v <= t;
    }
    return false;
  }

  // The rule for samples of the integer type I, with T rounded once to I's range.
  template <class I>
  class integerrule {
   public:
    explicit integerrule(const threshold& r) : which(r.which) {
      if (which == rule::nonzero) return;
      constexpr bool issigned = std::numeric_limits<I>::is_signed;
      // 2^digits is the least power of two above I's maximum; -2^digits is a signed I's minimum.
      const double top = std::ldexp(1.0, std::numeric_limits<I>::digits);
      const double low = issigned ? -top : 0.0;
      if (which == rule::atleast) {
        const double c = std::ceil(r.t);
        if (c >= top) {
          constant = 0;
        } else if (c <= low) {
          constant = 1;
        } else {
          edge = static_cast<I>(c);
        }
      } else {
        const double f = std::floor(r.t);
        if (f >= top) {
          constant = 1;
        } else if (f < low) {
          constant = 0;
        } else {
          edge = static_cast<I>(f);
        }
      }
    }
    bool present(I v) const {
      if (constant >= 0) return constant == 1;
      switch (which) {
        case rule::nonzero:
          return v != 0;
        case rule::atleast:
          return v >= edge;
        case rule::atmost:
          return v <= edge;
      }
      return false;
    }

   private:
    rule which;
    int constant = -1;  // 0 or 1 where every sample of I is absent or present alike
    I edge = 0;
  };

 private:
  threshold(rule r, double bound) : which(r), t(bound) {
    if (std::isnan(bound)) imageerror("The threshold of an image must be a number, not NaN.");
  }
  rule which = rule::nonzero;
  double t = 0;
};

}  // namespace quarn::homology
