// Fuzz target: the reading loop of the driver and the closure of the complex under faces, for one
// cell type (QUARN_FUZZ_CUBICAL selects cubical cells, else simplices). The list read must hold
// each cell once; the closure, when it is accepted, must hold every face of every cell behind the
// cell itself and nothing else; every failure must be a reader's text or the closure's rejection
// of the order.

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "tests/fuzz/fuzzsupport.h"

namespace quarn::homology::fuzzing {
namespace {

#ifdef QUARN_FUZZ_CUBICAL
using celltype = cubecell;
void expectreadererror(const char* text) { expectcubeerror(text); }
#else
using celltype = simplex;
void expectreadererror(const char* text) { expectsimplexerror(text); }
#endif

// Closures beyond this many cells are not built: a few lines of input can ask for billions of
// cells (a cube of 20 intervals has 3^20 faces), which is a question of memory, not of the code.
// The bound is low because the hash functions of both cell types read only three coordinates or
// vertices, so the faces of one high cell collide and its closure costs quadratic time.
constexpr long long closurebudget = 1 << 12;

// The closure of the `listed` cells read: every face of a cell is in it, before the cell in the
// filter, and every cell that was not listed is a face of another.
void checkclosed(filteredcomplex<celltype>& K, int listed) {
  const int size = K.size();
  std::set<std::string> faces;
  for (int n = 0; n < size; ++n) {
    const celltype& c = K.cell(n);
    for (int j = 0; j < c.facecount(); ++j) {
      // `add` of a present cell returns its element number and changes nothing.
      const celltype f = c.face(j);
      const int k = K.add(f);
      check(K.size() == size, "a face is missing from the closure");
      check(size - 1 - k < n, "a face comes after its cell in the filter");
      faces.insert(written(f));
    }
  }
  for (int n = 0; n < size - listed; ++n)
    check(faces.count(written(K.cell(n))) == 1, "a cell of the closure is no face");
  try {
    K.cell(size);
    check(false, "a cell beyond the complex was returned");
  } catch (const char* text) {
    expectknown(text, {"Wrong number of a cell in a filtered complex."});
  }
}

}  // namespace
}  // namespace quarn::homology::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  using fuzzing::celltype;
  fuzzing::resetregistry();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  filteredcomplex<celltype> K;
  try {
    readcells(in, K);
  } catch (const char* text) {
    fuzzing::expectreadererror(text);
    return 0;
  }
  long long cells = 0;
  std::set<std::string> listed;
  for (int n = 0; n < K.size(); ++n) {
    const celltype& c = K.cell(n);
    fuzzing::check(c.dim() >= 0, "an empty cell in the complex");
    fuzzing::check(listed.insert(fuzzing::written(c)).second, "a cell stored twice");
    if (cells < fuzzing::closurebudget) cells += fuzzing::closurecells(c, fuzzing::closurebudget);
  }
  if (cells >= fuzzing::closurebudget) return 0;
  try {
    K.addboundaries();
  } catch (const char* text) {
    fuzzing::expectknown(text, {"Boundary cell appears too early in the filter."});
    return 0;
  }
  fuzzing::checkclosed(K, static_cast<int>(listed.size()));
  return 0;
}
