#pragma once
// What the homology and --reduce fuzz targets share: the cell type of the build
// (QUARN_FUZZ_CUBICAL selects cubical cells, else simplices), reading and closing an input by the
// programs' own steps within a budget of cells, and the checks of a computed field: the seven
// identities and the A-W check of every 2-dimensional generator, with all its lines' parts made.

#include <algorithm>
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
#include "homology/verify.h"
#include "tests/fuzz/fuzzsupport.h"

namespace quarn::homology::fuzzing {

#ifdef QUARN_FUZZ_CUBICAL
using celltype = cubecell;
#else
using celltype = simplex;
#endif

using fieldresult = homologyresult<celltype>;

// The algorithms and the verification cost more than linear time: small complexes only.
constexpr long long closurebudget = 150;

// Reads `input` into r.cells and closes it, as the programs do; false if the readers refuse it
// (the other targets' business), if its closure exceeds the budget, or if it is empty.
inline bool readbounded(const std::string& input, fieldresult& r) {
  std::istringstream in(input);
  try {
    readcells(in, r.cells);
    long long cells = 0;
    for (int n = 0; n < r.cells.size() && cells < closurebudget; ++n)
      cells += closurecells(r.cells.cell(n), closurebudget);
    if (cells >= closurebudget) return false;
    closecomplex(r, nullptr);
  } catch (const char*) {
    return false;
  }
  return !r.cells.empty();
}

// Whether algorithm 3 rightly refused the complex with `text`: it takes the top level from the
// last cell of the filter, and rejects a complex whose last cell is of lower dimension.
inline bool snfrefusal(const fieldresult& r, int algorithm, const char* text) {
  int top = -1;
  for (int n = 0; n < r.cells.size(); ++n) top = std::max(top, r.cells.cell(n).dim());
  return algorithm == 3 && r.cells.cell(r.cells.size() - 1).dim() < top &&
         std::strcmp(text, "Trying to add a boundary for dimension out of range") == 0;
}

// Computes the field of the closed complex of r with `algorithm` (after the reduction with
// `reduce`), every map spelled out, and checks the seven identities; false if algorithm 3 rightly
// refused the complex.
inline bool computechecked(fieldresult& r, int algorithm, bool reduce) {
  homologyrequest request;
  request.algorithm = algorithm;
  request.reduce = reduce;
  try {
    computefield(r, request, reporter());
  } catch (const char* text) {
    if (snfrefusal(r, algorithm, text)) return false;
    std::fprintf(stderr, "algorithm %d%s threw: %s\n", algorithm, reduce ? " (reduced)" : "", text);
    check(false, "a homology algorithm failed on a closed complex");
  }
  for (const identitycheck& c : verifygvf(*r.complex, r.generators, r.pi, r.incl, r.phi)) {
    if (c.holds) continue;
    std::fprintf(stderr, "algorithm %d%s: '%s' fails\n", algorithm, reduce ? " (reduced)" : "",
                 c.identity);
    check(false, "an identity of the gradient vector field fails");
  }
  return true;
}

// The A-W step with display and check; every restricted diagonal must be a cycle, and every cell
// of a decomposition a 1-dimensional generator.
inline void awchecked(fieldresult& r, awdiagonalof<celltype> diagonal) {
  try {
    awdecomposition(r, true, true, diagonal, [&](const awresult<celltype>& a) {
      check(a.checked && a.displayed, "the A-W step skipped a part that was asked for");
      check(a.verified(), "the A-W diagonal of a generator is not a cycle");
      for (const std::uint64_t p : a.decomposition)
        for (const std::uint32_t g : {firstof(p), secondof(p)})
          check(r.generators.contains(g) && r.complex->dim(static_cast<int>(g)) == 1,
                "a decomposition names a cell that is no 1-dimensional generator");
    });
  } catch (const char* text) {
    std::fprintf(stderr, "the A-W step threw: %s\n", text);
    check(false, "the A-W step failed");
  }
}

// Every diagonal of the build's A-W programs.
inline void awcheckedall(fieldresult& r) {
#ifdef QUARN_FUZZ_CUBICAL
  awchecked(r, &serre::awdiagonal);
  awchecked(r, &subdivision::awdiagonal);
#else
  awchecked(r, &awdiagonal);
#endif
}

// Generators per dimension.
inline std::map<int, int> perdimension(const fieldresult& r) {
  std::map<int, int> count;
  for (const std::uint32_t g : r.generators) ++count[r.complex->dim(static_cast<int>(g))];
  return count;
}

}  // namespace quarn::homology::fuzzing
