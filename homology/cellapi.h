#pragma once
// ADAPTER: the cell-level library API. The programs, the tests and the fuzz targets run the
// numbered path (homology/driver.h, homology/verify.h, aw/awdecomposition.h); this file is for
// library callers that hold a filtered complex and want the results as a set and maps of cells
// (`hashset<cell>`, `chainmap<cell>`). Each function here runs the numbered computation and
// translates at its border, in the same orders, so both views give the same field.

#include <cstdint>
#include <vector>

#include "containers/compactchain.h"
#include "containers/hashset.h"
#include "homology/chainmap.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf.h"
#include "homology/numberedcomplex.h"
#include "homology/numbermap.h"
#include "homology/verify.h"
#include "support/reporter.h"

namespace quarn::homology {

// out += m with every number replaced by its cell: entries in m's order (empty images
// included), images in their order.
template <class complex>
void addcellmap(const complex& K, const numbermap& m, chainmap<typename complex::celltype>& out) {
  for (int k = 0; k < m.size(); ++k) {
    auto& image = out.image(K.cell(static_cast<int>(m.entrycell(k))));
    for (const std::uint32_t x : m.entryimage(k)) togglecell(image, K.cell(static_cast<int>(x)));
  }
}

// The selector on the cells of a closed filtered complex: the numbered computation, its results
// turned into cells in the same orders. The messages go where `report` says; a default reporter
// prints nothing.
template <class cell>
void homologygvf(const filteredcomplex<cell>& K, hashset<cell>& H, chainmap<cell>& pi,
                 chainmap<cell>& incl, chainmap<cell>& phi, int algorithm, const reporter& report) {
  if (algorithm < 0 || algorithm > 3) throw "Wrong homology algorithm requested.";
  const numberedcomplex<cell> N(K);
  numberchain h;
  numbermap p, i, f;
  homologygvf(N, h, p, i, f, algorithm, report);
  for (const std::uint32_t x : h) H.insert(N.cell(static_cast<int>(x)));
  addcellmap(N, p, pi);
  addcellmap(N, i, incl);
  addcellmap(N, f, phi);
}

// The numbers of the cells of a cell chain; a cell outside K cannot be checked against it.
template <class cell>
numberchain numbersof(const filteredcomplex<cell>& K, const hashset<cell>& chain) {
  numberchain numbers;
  for (int k = 0; k < chain.size(); ++k) {
    const int n = K.number(chain.element(k));
    if (n < 0) throw "A cell of the field is not in the complex.";
    numbers.toggle(static_cast<std::uint32_t>(n));
  }
  return numbers;
}

template <class cell>
numbermap numbersof(const filteredcomplex<cell>& K, const chainmap<cell>& m) {
  numbermap numbers;
  for (int k = 0; k < m.size(); ++k) {
    const int n = K.number(m.entrycell(k));
    if (n < 0) throw "A cell of the field is not in the complex.";
    numbers.image(static_cast<std::uint32_t>(n)) = numbersof(K, m.entryimage(k));
  }
  return numbers;
}

// The seven identities for a field of cells of a closed filtered complex, in the order of the
// numbered check.
template <class cell>
std::vector<identitycheck> verifygvf(const filteredcomplex<cell>& K, const hashset<cell>& H,
                                     const chainmap<cell>& pi, const chainmap<cell>& incl,
                                     const chainmap<cell>& phi) {
  const numberedcomplex<cell> N(K);
  return verifygvf(N, numbersof(K, H), numbersof(K, pi), numbersof(K, incl), numbersof(K, phi));
}

}  // namespace quarn::homology
