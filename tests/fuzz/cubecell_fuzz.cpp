// Fuzz target: the reader of one cubical cell, in both forms (intervals and full cubes), applied
// to the input until it ends a list. Every cell read must be within the limits of the encoding,
// be written in a form that reads back as itself, and have faces that agree with its corners;
// every failure must be one of the reader's or the registry's texts.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "cells/cubecell.h"
#include "cells/limits.h"
#include "tests/fuzz/fuzzsupport.h"

namespace quarn::homology::fuzzing {
namespace {

void checkcube(const cubecell& c) {
  const int n = c.spacedim();
  const int d = c.dim();
  check(n >= 1 && n <= maxspacedim, "space dimension out of range");
  const int* L = c.leftcorner();
  const int* R = c.rightcorner();
  check(L && R, "a corner without coordinates");
  int differing = 0;
  for (int i = 0; i < n; ++i) differing += L[i] != R[i];
  check(d == differing, "the dimension is not the number of proper intervals");
  check(cubecell(n, L, R) == c, "the cell of its own corners differs");

  std::ostringstream out;
  out << c;
  std::istringstream back(out.str());
  cubecell t;
  back >> t;
  check(t == c, "a written cell does not read back as itself");
  check(hashvalue(t) == hashvalue(c) && hashstep(t) == hashstep(c), "equal cells hash apart");

  check(c.facecount() == 2 * d, "wrong face count");
  for (int i = 0; i < c.facecount(); ++i) {
    const cubecell f = c.face(i);
    check(f.spacedim() == n && f.dim() == d - 1, "a face of the wrong dimension");
    // The face changes one end in one proper direction and keeps every other coordinate.
    const int* fl = f.leftcorner();
    const int* fr = f.rightcorner();
    int changed = 0;
    for (int j = 0; j < n; ++j) {
      if (fl[j] == L[j] && fr[j] == R[j]) continue;
      ++changed;
      check(L[j] != R[j], "a face changes a degenerate direction");
      check(i < d ? (fl[j] == R[j] && fr[j] == R[j]) : (fl[j] == L[j] && fr[j] == L[j]),
            "a face takes the wrong end");
    }
    check(changed == 1, "a face changes more than one direction");
  }
}

}  // namespace
}  // namespace quarn::homology::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  fuzzing::resetregistry();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  // Each cell read consumes at least its opening bracket: more rounds than characters is a reader
  // stuck.
  for (std::size_t round = 0; round <= size; ++round) {
    cubecell c;
    try {
      in >> c;
    } catch (const char* text) {
      fuzzing::expectcubeerror(text);
      return 0;
    }
    if (c.dim() < 0) return 0;
    fuzzing::checkcube(c);
  }
  fuzzing::check(false, "the reader does not advance");
  return 0;
}
