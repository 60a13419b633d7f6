// Fuzz target: the whole computation behind the reading, by the programs' own steps on the
// numbered complex, for one cell type (tests/fuzz/fieldchecks.h): on every complex that is read
// and closed, each of the four homology algorithms must succeed and satisfy the seven identities,
// algorithms 1 and 2 must agree on the generators, pi, incl and phi, algorithms 0 and 3 must find
// as many generators in each dimension, and the A-W step (both diagonals for cubes) must verify
// that bd AW = 0.

#include <cstddef>
#include <cstdint>
#include <string>

#include "homology/numbermap.h"
#include "tests/fuzz/fieldchecks.h"
#include "tests/fuzz/fuzzsupport.h"

namespace quarn::homology::fuzzing {
namespace {

std::string generators(const fieldresult& r) {
  std::string text;
  for (const std::uint32_t g : r.generators)
    text += written(r.complex->cell(static_cast<int>(g))) + " ";
  return text;
}

}  // namespace
}  // namespace quarn::homology::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  using namespace quarn::homology::fuzzing;
  resetregistry();
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Each algorithm on a complex of its own, read the same way: the same cells in the same order.
  fieldresult r[4];
  for (fieldresult& each : r)
    if (!readbounded(input, each)) return 0;
  for (int a = 0; a < 3; ++a) computechecked(r[a], a, false);
  const bool snf = computechecked(r[3], 3, false);
  // Algorithms 1 and 2 differ only in how they find the cells to correct: the same H, pi and incl
  // to the order of entries and images, the same phi as a map. Algorithm 0 takes other routes to
  // the images, so only its Betti numbers are compared, like those of algorithm 3.
  const numberedcomplex<celltype>& N1 = *r[1].complex;
  const numberedcomplex<celltype>& N2 = *r[2].complex;
  check(generators(r[1]) == generators(r[2]), "algorithms 1 and 2 differ in the generators");
  check(written(written(N1, r[1].pi)) == written(written(N2, r[2].pi)),
        "algorithms 1 and 2 differ in pi");
  check(written(written(N1, r[1].incl)) == written(written(N2, r[2].incl)),
        "algorithms 1 and 2 differ in incl");
  check(r[1].phi == r[2].phi, "algorithms 1 and 2 differ in phi");
  check(perdimension(r[0]) == perdimension(r[2]), "algorithm 0 finds other Betti numbers");
  check(!snf || perdimension(r[3]) == perdimension(r[2]), "algorithm 3 finds other Betti numbers");
  awcheckedall(r[2]);
  return 0;
}
