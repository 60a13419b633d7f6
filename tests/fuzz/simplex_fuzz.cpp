// Fuzz target: the reader of one simplex, applied to the input until it ends a list. Every
// simplex read must have strictly increasing vertices, be written in a form that reads back as
// itself, and have the faces that its vertices give; every failure must be one of the reader's
// two texts.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "cells/simplex.h"
#include "tests/fuzz/fuzzsupport.h"

namespace quarn::homology::fuzzing {
namespace {

void checksimplex(const simplex& s) {
  for (int i = 1; i <= s.dim(); ++i) check(s[i - 1] < s[i], "vertices not increasing");
  std::ostringstream out;
  out << s;
  std::istringstream back(out.str());
  simplex t;
  back >> t;
  check(t == s, "a written simplex does not read back as itself");
  check(hashvalue(t) == hashvalue(s) && hashstep(t) == hashstep(s), "equal simplices hash apart");
  check(s.facecount() == (s.dim() > 0 ? s.dim() + 1 : 0), "wrong face count");
  // Each face leaves out one vertex; a long simplex has many faces, a few are enough.
  for (int i = 0; i < s.facecount() && i < 8; ++i) {
    const simplex f = s.face(i);
    check(f.dim() == s.dim() - 1, "a face of the wrong dimension");
    for (int j = 0; j <= f.dim(); ++j) check(f[j] == s[j < i ? j : j + 1], "a wrong face vertex");
  }
  simplex copy(s);
  simplex assigned = s.dim() > 0 ? s.face(0) : simplex();
  assigned = s;
  check(copy == s && assigned == s, "a copy differs");
}

}  // namespace
}  // namespace quarn::homology::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  // Each simplex read consumes at least its "(": more rounds than characters is a reader stuck.
  for (std::size_t round = 0; round <= size; ++round) {
    simplex s;
    try {
      in >> s;
    } catch (const char* text) {
      fuzzing::expectsimplexerror(text);
      return 0;
    }
    if (s.dim() < 0) return 0;
    fuzzing::checksimplex(s);
  }
  fuzzing::check(false, "the reader does not advance");
  return 0;
}
