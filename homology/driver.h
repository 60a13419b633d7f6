#pragma once
// The homology driver that all five programs call: read the cells, close the complex under faces,
// run the chosen algorithm, print the requested maps and the generators ordered by dimension, and
// verify on request. The generators and the maps stay with the caller.

#include <algorithm>
#include <vector>

#include "cells/cell.h"
#include "containers/hashset.h"
#include "homology/chainmap.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf.h"
#include "homology/jsonresults.h"
#include "homology/readinput.h"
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

template <class cell>
void computehomology(const char* filename, hashset<cell>& generators, chainmap<cell>& pi,
                     chainmap<cell>& incl, chainmap<cell>& phi, bool displaypi, bool displayincl,
                     bool displayphi, bool verify, int algorithm) {
  filteredcomplex<cell> K;
  textout << "Reading '" << filename << "'... ";
  readinput(filename, K, &showcounter);
  textout << K.size() << " cells read.\n";
  if (resultsrecorder) resultsrecorder->cellsread = K.size();
  textout << "Adding boundaries... ";
  K.addboundaries(&showcounter);
  textout << K.size() << " cells total.\n";
  if (resultsrecorder) resultsrecorder->cellstotal = K.size();
  homologygvf(K, generators, pi, incl, phi, algorithm);
  if (displaypi) textout << "The projection map pi:\n" << pi;
  if (displaypi) recordmap("pi", pi);
  if (displayincl) textout << "The inclusion map incl:\n" << incl;
  if (displayincl) recordmap("incl", incl);
  if (displayphi) textout << "The homology gradient vector field phi:\n" << phi;
  if (displayphi) recordmap("phi", phi);
  textout << "Homology representants (ordered by dimension):\n";
  printgenerators(generators);
  chainmap<cell> bd;
  if (verify) verifygvf(K, generators, pi, incl, phi, bd);
}

}  // namespace quarn::homology
