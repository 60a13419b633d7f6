#pragma once
// How one sample of an image file is stored: bool, a signed or unsigned integer, or an IEEE float
// (half, single, double, or the x87 extended precision that NumPy writes as 'f16'), with its size
// and whether its bytes come in the opposite order to this machine's. `classify` applies a
// threshold to a run of such samples, one flag byte per sample.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "images/threshold.h"

namespace quarn::homology {

class sampletype {
 public:
  enum class kind { boolean, signedint, unsignedint, floating };

  sampletype() = default;
  sampletype(kind k, int bytes, bool swapped) : what(k), size(bytes), swap(swapped && bytes > 1) {}

  kind type() const { return what; }
  // Bytes per sample: 1 for bool; 1, 2, 4, 8 for integers; 2, 4, 8, 16 for floats.
  int bytes() const { return size; }
  bool swapped() const { return swap; }
  // Whether this combination of kind and size is one the readers decode.
  bool supported() const {
    switch (what) {
      case kind::boolean:
        return size == 1;
      case kind::signedint:
      case kind::unsignedint:
        return size == 1 || size == 2 || size == 4 || size == 8;
      case kind::floating:
        return size == 2 || size == 4 || size == 8 || size == 16;
    }
    return false;
  }
  // A description for messages, such as "16-bit unsigned integers".
  std::string name() const {
    if (what == kind::boolean) return "booleans";
    const std::string bits = std::to_string(8 * size) + "-bit ";
    if (what == kind::floating) return bits + "floats";
    return bits + (what == kind::signedint ? "signed" : "unsigned") + " integers";
  }

  // Sets out[i] to 1 where sample i of the n samples at `in` is present under `rule`, else to 0.
  // The type must be supported.
  void classify(const threshold& rule, const unsigned char* in, std::size_t n,
                unsigned char* out) const {
    switch (what) {
      case kind::boolean: {
        // A bool byte other than 0 is true, as NumPy reads it.
        const threshold::integerrule<std::uint8_t> r(rule);
        for (std::size_t i = 0; i < n; ++i) out[i] = r.present(in[i] != 0);
        return;
      }
      case kind::signedint:
        if (size == 1) return integers<std::int8_t>(rule, in, n, out);
        if (size == 2) return integers<std::int16_t>(rule, in, n, out);
        if (size == 4) return integers<std::int32_t>(rule, in, n, out);
        return integers<std::int64_t>(rule, in, n, out);
      case kind::unsignedint:
        if (size == 1) return integers<std::uint8_t>(rule, in, n, out);
        if (size == 2) return integers<std::uint16_t>(rule, in, n, out);
        if (size == 4) return integers<std::uint32_t>(rule, in, n, out);
        return integers<std::uint64_t>(rule, in, n, out);
      case kind::floating:
        if (size == 2) return floats(rule, in, n, out, halfvalue);
        if (size == 4) return floats(rule, in, n, out, floatvalue<float, std::uint32_t>);
        if (size == 8) return floats(rule, in, n, out, floatvalue<double, std::uint64_t>);
        return floats(rule, in, n, out, extendedvalue);
    }
  }

 private:
  // The unsigned integer of `bytes` bytes at p, in this machine's order after the swap.
  template <class U>
  U load(const unsigned char* p) const {
    U u;
    std::memcpy(&u, p, sizeof u);
    if (swap) {
      U r = 0;
      for (std::size_t b = 0; b < sizeof u; ++b)
        r = static_cast<U>((r << 8) | ((u >> (8 * b)) & 0xFF));
      u = r;
    }
    return u;
  }

  template <class I>
  void integers(const threshold& rule, const unsigned char* in, std::size_t n,
                unsigned char* out) const {
    using U = std::make_unsigned_t<I>;
    const threshold::integerrule<I> r(rule);
    for (std::size_t i = 0; i < n; ++i) {
      const U u = load<U>(in + i * sizeof(I));
      I v;
      std::memcpy(&v, &u, sizeof v);
      out[i] = r.present(v);
    }
  }

  template <class F>
  void floats(const threshold& rule, const unsigned char* in, std::size_t n, unsigned char* out,
              F value) const {
    for (std::size_t i = 0; i < n; ++i) out[i] = rule.present(value(*this, in + i * size));
  }

  template <class T, class U>
  static long double floatvalue(const sampletype& s, const unsigned char* p) {
    const U u = s.load<U>(p);
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }

  // IEEE half precision: 1 sign bit, 5 exponent bits, 10 fraction bits.
  static long double halfvalue(const sampletype& s, const unsigned char* p) {
    const std::uint16_t h = s.load<std::uint16_t>(p);
    const int exponent = (h >> 10) & 0x1F;
    const int fraction = h & 0x3FF;
    long double v;
    if (exponent == 0x1F) {
      v = fraction ? std::numeric_limits<long double>::quiet_NaN()
                   : std::numeric_limits<long double>::infinity();
    } else if (exponent == 0) {
      v = std::ldexp(static_cast<long double>(fraction), -24);
    } else {
      v = std::ldexp(static_cast<long double>(fraction | 0x400), exponent - 25);
    }
    return (h & 0x8000) ? -v : v;
  }

  // x87 extended precision in 16 bytes: a 64-bit significand with its integer bit, then 15
  // exponent bits and the sign; the last 6 bytes are padding. Decoded by hand so that the result
  // does not depend on this machine's long double.
  static long double extendedvalue(const sampletype& s, const unsigned char* p) {
    // The bytes in little-endian order, whatever this machine's.
    unsigned char b[16];
    std::memcpy(b, p, 16);
    if (s.swap != bigendianhost())
      for (int i = 0; i < 8; ++i) std::swap(b[i], b[15 - i]);
    std::uint64_t significand = 0;
    for (int i = 7; i >= 0; --i) significand = (significand << 8) | b[i];
    const int top = b[8] | (b[9] << 8);
    const int exponent = top & 0x7FFF;
    long double v;
    if (exponent == 0x7FFF) {
      // Only the pattern with the integer bit set and a zero fraction is an infinity; the rest,
      // the invalid pseudo-infinities included, is not a number.
      v = significand == (std::uint64_t{1} << 63) ? std::numeric_limits<long double>::infinity()
                                                  : std::numeric_limits<long double>::quiet_NaN();
    } else {
      v = std::ldexp(static_cast<long double>(significand), (exponent ? exponent : 1) - 16383 - 63);
    }
    return (top & 0x8000) ? -v : v;
  }

  static bool bigendianhost() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
  }

  kind what = kind::unsignedint;
  int size = 1;
  bool swap = false;
};

}  // namespace quarn::homology
