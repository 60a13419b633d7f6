#pragma once
// The homology driver that all five programs call: read the cells, close the complex under faces,
// run the chosen algorithm, print the requested maps and the generators ordered by dimension, and
// verify on request. The generators and the maps stay with the caller.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <system_error>
#include <vector>

#include "cells/cell.h"
#include "containers/hashset.h"
#include "homology/chainmap.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf.h"
#include "homology/verify.h"
#include "support/teestream.h"

namespace quarn::homology {

// Reads cells from `in` into K until the end of the input or the first item that is not a cell;
// the rest of the input is then ignored without a message. A cell already present is not added
// again.
template <class cell>
void readcells(std::istream& in, filteredcomplex<cell>& K) {
  skipblanks(in);
  while (in.peek() != std::char_traits<char>::eof()) {
    cell c;
    in >> c;
    if (c.dim() < 0) break;
    K.add(c);
  }
}

// Prints the generators sorted by dimension and, within one dimension, by their position in H,
// numbered gen_0, gen_1, ... over all dimensions.
template <class cell>
void printgenerators(const hashset<cell>& H) {
  std::vector<int> order(H.size());
  for (int k = 0; k < H.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return H.element(a).dim() < H.element(b).dim(); });
  for (int printed = 0; printed < H.size(); ++printed)
    textout << "gen_" << printed << ": " << H.element(order[printed]) << "\n";
}

namespace detail {
// The text of a failed opening; it must outlive the throw until the main function prints it.
inline std::string& openerror() {
  static std::string text;
  return text;
}
}  // namespace detail

template <class cell>
void computehomology(const char* filename, hashset<cell>& generators, chainmap<cell>& pi,
                     chainmap<cell>& incl, chainmap<cell>& phi, bool displaypi, bool displayincl,
                     bool displayphi, bool verify, int algorithm) {
  filteredcomplex<cell> K;
  textout << "Reading '" << filename << "'... ";
  {
    // A directory opens on POSIX systems but reads nothing; it is a file that cannot be opened.
    std::error_code error;
    std::ifstream in;
    if (!std::filesystem::is_directory(filename, error)) in.open(filename);
    if (!in.is_open()) {
      detail::openerror() = std::string("Cannot ") + "open" + " the file '" + filename + "'.";
      throw detail::openerror().c_str();
    }
    readcells(in, K);
  }
  textout << K.size() << " cells read.\n";
  textout << "Adding boundaries... ";
  K.addboundaries();
  textout << K.size() << " cells total.\n";
  homologygvf(K, generators, pi, incl, phi, algorithm);
  if (displaypi) textout << "The projection map pi:\n" << pi;
  if (displayincl) textout << "The inclusion map incl:\n" << incl;
  if (displayphi) textout << "The homology gradient vector field phi:\n" << phi;
  textout << "Homology representants (ordered by dimension):\n";
  printgenerators(generators);
  chainmap<cell> bd;
  if (verify) verifygvf(K, generators, pi, incl, phi, bd);
}

}  // namespace quarn::homology
