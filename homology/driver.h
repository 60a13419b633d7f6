#pragma once
// The homology driver that all five programs call: read the cells, close the complex under faces,
// run the chosen algorithm on the numbered complex, print the requested maps and the generators
// ordered by dimension, and verify on request. The complex, the generators and the maps stay with
// the caller.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "cells/cell.h"
#include "containers/compactchain.h"
#include "containers/hashset.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf.h"
#include "homology/jsonresults.h"
#include "homology/numberedcomplex.h"
#include "homology/numbermap.h"
#include "homology/readinput.h"
#include "homology/reporter.h"
#include "homology/verify.h"
#include "support/progress.h"
#include "support/teestream.h"

namespace quarn::homology {

// Prints the generators sorted by dimension and, within one dimension, by their position in H,
// numbered gen_0, gen_1, ... over all dimensions.
template <class cell>
void printgenerators(const hashset<cell>& H) {
  std::vector<int> order(H.size());
  for (int k = 0; k < H.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return H.element(a).dim() < H.element(b).dim(); });
  for (int printed = 0; printed < H.size(); ++printed) {
    textout << "gen_" << printed << ": " << H.element(order[printed]) << "\n";
    if (resultsrecorder)
      resultsrecorder->addgenerator(printedtext(H.element(order[printed])),
                                    H.element(order[printed]).dim());
  }
}

// The same for the numbered generators of K.
template <class complex>
void printgenerators(const complex& K, const numberchain& H) {
  std::vector<std::uint32_t> order(H.begin(), H.end());
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return K.dim(static_cast<int>(a)) < K.dim(static_cast<int>(b));
  });
  for (std::size_t printed = 0; printed < order.size(); ++printed) {
    const int g = static_cast<int>(order[printed]);
    textout << "gen_" << static_cast<int>(printed) << ": " << K.cell(g) << "\n";
    if (resultsrecorder) resultsrecorder->addgenerator(printedtext(K.cell(g)), K.dim(g));
  }
}

// What a run of the driver leaves to its caller: the complex as read and closed, its numbered
// view, and the numbered generators and maps, whose cells are looked up only to print them.
template <class cell>
struct homologyresult {
  filteredcomplex<cell> cells;
  std::optional<numberedcomplex<cell>> complex;  // made once `cells` is closed
  numberchain generators;
  numbermap pi, incl, phi;
};

// Reads, closes and computes into `result` (expected fresh); the complex stays with the caller,
// since the A-W step still needs its cells.
template <class cell>
void computehomology(const char* filename, homologyresult<cell>& result, bool displaypi,
                     bool displayincl, bool displayphi, bool verify, int algorithm) {
  filteredcomplex<cell>& K = result.cells;
  textout << "Reading '" << filename << "'... ";
  // The counter of reading and closing, on the progress channel.
  void (*const counter)(int) = [](int count) { showcounter(count); };
  readinput(filename, K, counter);
  textout << K.size() << " cells read.\n";
  if (resultsrecorder) resultsrecorder->cellsread = K.size();
  textout << "Adding boundaries... ";
  K.addboundaries(counter);
  textout << K.size() << " cells total.\n";
  if (resultsrecorder) resultsrecorder->cellstotal = K.size();
  if (algorithm < 0 || algorithm > 3) throw "Wrong homology algorithm requested.";
  const numberedcomplex<cell>& N = result.complex.emplace(K);
  const reporter report = programreporter();
  homologygvf(N, result.generators, result.pi, result.incl, result.phi, algorithm, report);
  if (displaypi) textout << "The projection map pi:\n" << written(N, result.pi);
  if (displaypi) recordmap("pi", N, result.pi);
  if (displayincl) textout << "The inclusion map incl:\n" << written(N, result.incl);
  if (displayincl) recordmap("incl", N, result.incl);
  if (displayphi) textout << "The homology gradient vector field phi:\n" << written(N, result.phi);
  if (displayphi) recordmap("phi", N, result.phi);
  textout << "Homology representants (ordered by dimension):\n";
  printgenerators(N, result.generators);
  if (verify) verifygvf(N, result.generators, result.pi, result.incl, result.phi, report);
}

}  // namespace quarn::homology
