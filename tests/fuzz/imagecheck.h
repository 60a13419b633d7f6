#pragma once
// What the two image fuzz targets check on every input: a read under four rules either fails
// with the same text under all of them (the rule never enters the validation of a file) or gives
// four images of one valid shape whose bits agree with each other.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "images/bitimage.h"
#include "images/threshold.h"
#include "tests/fuzz/fuzzsupport.h"

namespace quarn::homology::fuzzing {

// Checks the reads of one input by `read` under the rules nonzero, >= 0, <= 0 and >= -infinity.
inline void checkimagereads(const std::function<bitimage(const threshold&)>& read) {
  const threshold rules[4] = {threshold(), threshold::atleast(0), threshold::atmost(0),
                              threshold::atleast(-std::numeric_limits<double>::infinity())};
  bitimage images[4];
  std::string errors[4];
  for (int r = 0; r < 4; ++r) {
    try {
      images[r] = read(rules[r]);
    } catch (const char* text) {
      check(text != nullptr && *text, "an empty error text");
      errors[r] = text;
      const std::string& e = errors[r];
      check(e.back() == '.', "an error text without its final period");
      check(e.rfind("The ", 0) == 0 || e.rfind("Page ", 0) == 0 || e.rfind("Strip ", 0) == 0 ||
                e.rfind("Tile ", 0) == 0 || e.rfind("Cannot ", 0) == 0,
            "an error text that does not say what it is about");
    }
  }
  for (int r = 1; r < 4; ++r) check(errors[r] == errors[0], "the rule changed the error");
  if (!errors[0].empty()) return;
  const bitimage& first = images[0];
  check(first.dimension() >= 1 && first.dimension() <= 25, "an image of a wrong dimension");
  for (const std::int64_t e : first.shape) check(e >= 1, "an empty axis");
  const std::int64_t voxels = first.voxels();
  for (const bitimage& b : images) {
    check(b.shape == first.shape, "the rule changed the shape");
    check(b.bits.size() == static_cast<std::size_t>((voxels + 63) / 64), "bits of a wrong size");
    if (voxels % 64) check((b.bits.back() >> (voxels % 64)) == 0, "bits set past the last voxel");
  }
  // Nonzero and zero (>= 0 and <= 0) split the samples that are numbers (>= -infinity).
  for (std::size_t w = 0; w < first.bits.size(); ++w) {
    const std::uint64_t nonzero = images[0].bits[w];
    const std::uint64_t zero = images[1].bits[w] & images[2].bits[w];
    check((nonzero & zero) == 0, "a voxel both zero and nonzero");
    check((nonzero | zero) == images[3].bits[w], "a number neither zero nor nonzero");
  }
}

}  // namespace quarn::homology::fuzzing
