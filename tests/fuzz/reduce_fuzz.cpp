// Fuzz target: the --reduce path, for one cell type (tests/fuzz/fieldchecks.h). On every complex
// that is read and closed: the collapses, the Morse complexes and the coreductions, then each of
// the four algorithms on the reduced complex; the field of K composed back must satisfy the seven
// identities with its maps spelled out, find the Betti numbers of the plain computation, and pass
// the A-W check with pi and incl computed on request.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fieldchecks.h"
#include "tests/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  using namespace quarn::homology::fuzzing;
  resetregistry();
  const std::string input(reinterpret_cast<const char*>(data), size);
  fieldresult plain;
  if (!readbounded(input, plain)) return 0;
  computechecked(plain, 2, false);
  for (int a = 0; a < 4; ++a) {
    fieldresult reduced;
    if (!readbounded(input, reduced)) return 0;
    if (!computechecked(reduced, a, true)) continue;
    check(reduced.reduced != nullptr, "the reduced path left no reduced field");
    check(perdimension(reduced) == perdimension(plain),
          "the reduced path finds other Betti numbers");
    awcheckedall(reduced);
  }
  return 0;
}
