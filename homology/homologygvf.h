#pragma once
// The selector of the homology algorithms (option -a), on a numbered complex, and the same for
// callers that hold a filtered complex and want the results as sets and maps of cells.

#include <cstdint>

#include "containers/hashset.h"
#include "homology/chainmap.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf0.h"
#include "homology/homologygvf1.h"
#include "homology/homologygvf2.h"
#include "homology/homologygvf3.h"
#include "homology/numberedcomplex.h"
#include "support/reporter.h"

namespace quarn::homology {

// Runs algorithm `algorithm` on K; an algorithm that does not exist is rejected before anything
// is printed.
template <class complex>
void homologygvf(const complex& K, numberchain& H, numbermap& pi, numbermap& incl, numbermap& phi,
                 int algorithm, const reporter& report) {
  static_assert(iscomplexmodel<complex>, "the algorithms need a model of the complex interface");
  switch (algorithm) {
    case 0:
      homologygvf0(K, H, pi, incl, phi, report);
      return;
    case 1:
      homologygvf1(K, H, pi, incl, phi, report);
      return;
    case 2:
      homologygvf2(K, H, pi, incl, phi, report);
      return;
    case 3:
      homologygvf3(K, H, pi, incl, phi, report);
      return;
    default:
      throw "Wrong homology algorithm requested.";
  }
}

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
// turned into cells in the same orders. The messages go where `report` says, by default to the
// programs' channels.
template <class cell>
void homologygvf(const filteredcomplex<cell>& K, hashset<cell>& H, chainmap<cell>& pi,
                 chainmap<cell>& incl, chainmap<cell>& phi, int algorithm,
                 const reporter& report = programreporter()) {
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

}  // namespace quarn::homology
