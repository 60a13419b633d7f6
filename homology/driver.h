#pragma once
// The homology driver that all five programs call: read the cells, close the complex under faces,
// run the chosen algorithm on the numbered complex, print the requested maps and the generators
// ordered by dimension, and verify on request. The complex, the generators and the maps stay with
// the caller.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cells/cell.h"
#include "containers/compactchain.h"
#include "containers/hashset.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf.h"
#include "homology/numberedcomplex.h"
#include "homology/numbermap.h"
#include "homology/reporter.h"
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

// The same for the numbered generators of K.
template <class complex>
void printgenerators(const complex& K, const numberchain& H) {
  std::vector<std::uint32_t> order(H.begin(), H.end());
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return K.dim(static_cast<int>(a)) < K.dim(static_cast<int>(b));
  });
  for (std::size_t printed = 0; printed < order.size(); ++printed)
    textout << "gen_" << static_cast<int>(printed) << ": "
            << K.cell(static_cast<int>(order[printed])) << "\n";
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

namespace detail {
// The text of a failed opening; it must outlive the throw until the main function prints it.
inline std::string& openerror() {
  static std::string text;
  return text;
}
}  // namespace detail

// Reads, closes and computes into `result` (expected fresh); the complex stays with the caller,
// since the A-W step still needs its cells.
template <class cell>
void computehomology(const char* filename, homologyresult<cell>& result, bool displaypi,
                     bool displayincl, bool displayphi, bool verify, int algorithm) {
  filteredcomplex<cell>& K = result.cells;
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
  if (algorithm < 0 || algorithm > 3) throw "Wrong homology algorithm requested.";
  const numberedcomplex<cell>& N = result.complex.emplace(K);
  const reporter report = programreporter();
  homologygvf(N, result.generators, result.pi, result.incl, result.phi, algorithm, report);
  if (displaypi) textout << "The projection map pi:\n" << written(N, result.pi);
  if (displayincl) textout << "The inclusion map incl:\n" << written(N, result.incl);
  if (displayphi) textout << "The homology gradient vector field phi:\n" << written(N, result.phi);
  textout << "Homology representants (ordered by dimension):\n";
  printgenerators(N, result.generators);
  if (verify) verifygvf(N, result.generators, result.pi, result.incl, result.phi, report);
}

}  // namespace quarn::homology
