// Fuzz target: the whole computation behind the reading, for one cell type (QUARN_FUZZ_CUBICAL
// selects cubical cells, else simplices): on every complex that is read and closed, each of the
// four homology algorithms must succeed and satisfy the seven identities, algorithms 1 and 2 must
// agree on the generators, pi, incl and phi, algorithms 0 and 3 must find as many generators in
// each dimension, and the A-W step (both diagonals for cubes) must verify that bd AW = 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "aw/awdecomposition.h"
#include "aw/awdiagonal.h"
#include "aw/serrediagonal.h"
#include "aw/subdivisiondiagonal.h"
#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/driver.h"
#include "support/teestream.h"
#include "tests/fuzz/fuzzsupport.h"

namespace quarn::homology::fuzzing {
namespace {

#ifdef QUARN_FUZZ_CUBICAL
using celltype = cubecell;
#else
using celltype = simplex;
#endif

// The algorithms and the verification cost more than linear time: small complexes only.
constexpr long long closurebudget = 150;

// Collects what `textout` prints while the object lives; the other channels print nowhere.
class collected {
 public:
  collected() {
    for (int i = 0; i < 3; ++i) {
      saved[i] = {channels[i]->console, channels[i]->show};
      channels[i]->console = &sink;
      channels[i]->show = false;
    }
    textout.console = &text;
    textout.show = true;
  }
  ~collected() {
    for (int i = 0; i < 3; ++i) {
      channels[i]->console = saved[i].console;
      channels[i]->show = saved[i].show;
    }
  }
  collected(const collected&) = delete;
  collected& operator=(const collected&) = delete;
  std::string str() const { return text.str(); }

 private:
  struct state {
    std::ostream* console;
    bool show;
  };
  teestream* const channels[3] = {&textout, &progressout, &debugout};
  state saved[3];
  std::ostringstream text, sink;
};

struct result {
  hashset<celltype> H;
  chainmap<celltype> pi, incl, phi;
};

std::string generators(const hashset<celltype>& H) {
  std::string text;
  for (int k = 0; k < H.size(); ++k) text += written(H.element(k)) + " ";
  return text;
}

std::map<int, int> perdimension(const hashset<celltype>& H) {
  std::map<int, int> count;
  for (int k = 0; k < H.size(); ++k) ++count[H.element(k).dim()];
  return count;
}

// Runs the algorithm and verifies its field; false if it rightly refused the complex (algorithm
// 3 takes the top level from the first cell read, and rejects a complex of higher cells).
bool runalgorithm(const filteredcomplex<celltype>& K, int algorithm, result& r) {
  try {
    collected quiet;
    homologygvf(K, r.H, r.pi, r.incl, r.phi, algorithm);
  } catch (const char* text) {
    int top = -1;
    for (int n = 0; n < K.size(); ++n) top = K.cell(n).dim() > top ? K.cell(n).dim() : top;
    if (algorithm == 3 && K.cell(K.size() - 1).dim() < top &&
        std::strcmp(text, "Trying to add a boundary for dimension out of range") == 0)
      return false;
    std::fprintf(stderr, "algorithm %d threw: %s\n", algorithm, text);
    check(false, "a homology algorithm failed on a closed complex");
  }
  collected lines;
  chainmap<celltype> bd;
  verifygvf(K, r.H, r.pi, r.incl, r.phi, bd);
  if (lines.str().find("Failed") != std::string::npos) {
    std::fprintf(stderr, "algorithm %d:\n%s", algorithm, lines.str().c_str());
    check(false, "an identity of the gradient vector field fails");
  }
  return true;
}

void runaw(const result& r, awdiagonalof<celltype> diagonal) {
  collected lines;
  awdecomposition(r.H, r.pi, r.incl, true, true, diagonal);
  if (lines.str().find("Failed") != std::string::npos) {
    std::fprintf(stderr, "%s", lines.str().c_str());
    check(false, "the A-W diagonal of a generator is not a cycle");
  }
}

}  // namespace
}  // namespace quarn::homology::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  using namespace quarn::homology::fuzzing;
  resetregistry();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  filteredcomplex<celltype> K;
  try {
    readcells(in, K);
    long long cells = 0;
    for (int n = 0; n < K.size() && cells < closurebudget; ++n)
      cells += closurecells(K.cell(n), closurebudget);
    if (cells >= closurebudget) return 0;
    K.addboundaries();
  } catch (const char*) {
    return 0;  // the readers' and the closure's errors are the other targets' business
  }

  if (K.empty()) return 0;
  result r[4];
  for (int a = 0; a < 3; ++a) runalgorithm(K, a, r[a]);
  const bool snf = runalgorithm(K, 3, r[3]);
  // Algorithms 1 and 2 differ only in how they find the cells to correct: the same H, pi and incl
  // to the order of entries and images, the same phi as a map. Algorithm 0 takes other routes to
  // the images, so only its Betti numbers are compared, like those of algorithm 3.
  check(generators(r[1].H) == generators(r[2].H), "algorithms 1 and 2 differ in the generators");
  check(written(r[1].pi) == written(r[2].pi), "algorithms 1 and 2 differ in pi");
  check(written(r[1].incl) == written(r[2].incl), "algorithms 1 and 2 differ in incl");
  check(r[1].phi == r[2].phi, "algorithms 1 and 2 differ in phi");
  check(perdimension(r[0].H) == perdimension(r[2].H), "algorithm 0 finds other Betti numbers");
  check(!snf || perdimension(r[3].H) == perdimension(r[2].H),
        "algorithm 3 finds other Betti numbers");

  try {
#ifdef QUARN_FUZZ_CUBICAL
    runaw(r[2], &serre::awdiagonal);
    runaw(r[2], &subdivision::awdiagonal);
#else
    runaw(r[2], &awdiagonal);
#endif
  } catch (const char* text) {
    std::fprintf(stderr, "the A-W step threw: %s\n", text);
    check(false, "the A-W step failed");
  }
  return 0;
}
