#pragma once
// The homology driver that all five programs call: read the cells, close the complex under faces,
// run the chosen algorithm on the numbered complex, print the requested maps and the generators
// ordered by dimension, and verify on request. The complex, the generators and the maps stay with
// the caller.

#include <algorithm>
#include <cstdint>
#include <memory>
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
#include "homology/verify.h"
#include "reduce/chainstore.h"
#include "reduce/composedfield.h"
#include "reduce/flatchainmap.h"
#include "reduce/twolevelreduction.h"
#include "support/progress.h"
#include "support/reporter.h"
#include "support/stopwatch.h"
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
  blockwriter out(textout);
  for (std::size_t printed = 0; printed < order.size(); ++printed) {
    const int g = static_cast<int>(order[printed]);
    out << "gen_" << static_cast<int>(printed) << ": " << K.cell(g) << "\n";
    if (resultsrecorder) resultsrecorder->addgenerator(printedtext(K.cell(g)), K.dim(g));
  }
}

// With --reduce: the two-level reduction of the numbered complex (reduce/twolevelreduction.h).
template <class cell>
using reducedfield = twolevelreduction<numberedcomplex<cell>>;

// What a run of the driver leaves to its caller: the complex as read and closed, its numbered
// view, and the numbered generators and maps, whose cells are looked up only to print them. With
// --reduce the maps are filled only where the driver needed them (printing or --verify), and
// `reduced` holds the way to any image.
template <class cell>
struct homologyresult {
  filteredcomplex<cell> cells;
  std::optional<numberedcomplex<cell>> complex;  // made once `cells` is closed
  numberchain generators;
  numbermap pi, incl, phi;
  std::unique_ptr<reducedfield<cell>> reduced;  // with --reduce only
};

namespace detail {
// A numbered map as a flat one, entry by entry in its order.
inline void flatten(const numbermap& from, flatchainmap& to) {
  for (int k = 0; k < from.size(); ++k)
    to.add(from.entrycell(k), from.entryimage(k).begin(), from.entryimage(k).end());
}
// One image of a composed map into the numbered map m, as a new entry of cell x.
inline void addimage(numbermap& m, std::uint32_t x, const std::vector<std::uint32_t>& image) {
  if (image.empty()) return;
  numberchain& target = m.image(x);
  for (const std::uint32_t e : image) target.toggle(e);
}
}  // namespace detail

// The reduction and the algorithm on the reduced complex, for K's numbered view N: the
// "Reduction:" line, the algorithm on the second Morse complex, and the field of K ready to give
// any image (its member `field`). phi of the Morse complexes is kept only with `keepphi`.
template <class cell>
std::unique_ptr<reducedfield<cell>> reducedhomology(const numberedcomplex<cell>& N, int algorithm,
                                                    bool keepphi, const reporter& report) {
  // Algorithm 3 rejects K as without the reduction, before any of it.
  if (algorithm == 3) requiretoplast(N, report);
  return fieldbyreduction(N, keepphi, report, [&](const auto& M, flatfield& out) {
    numberchain HM;
    numbermap piM, inclM, phiM;
    homologygvf(M, HM, piM, inclM, phiM, algorithm, report);
    try {
      out.H.assign(HM.begin(), HM.end());
      detail::flatten(piM, out.pi);
      detail::flatten(inclM, out.incl);
      if (keepphi) detail::flatten(phiM, out.phi);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  });
}

// The --reduce path after the closure: the matching and its Morse complex, the algorithm on the
// Morse complex, the field of K composed from its result. The maps of K are spelled out only if
// they are printed or verified: pi and phi with entries in increasing cell number (filter order),
// incl with one entry per generator in the generators' order.
template <class cell>
void computereduced(homologyresult<cell>& result, bool needpi, bool needincl, bool needphi,
                    int algorithm, const reporter& report) {
  const numberedcomplex<cell>& N = *result.complex;
  result.reduced = reducedhomology(N, algorithm, needphi, report);
  composedfield<numberedcomplex<cell>>& F = *result.reduced->field;
  for (const std::uint32_t c : F.generators()) result.generators.toggle(c);
  std::vector<std::uint32_t> image;
  for (int x = 0; x < N.size() && (needpi || needphi); ++x) {
    const auto cellx = static_cast<std::uint32_t>(x);
    if (needpi) {
      F.pi(x, image);
      detail::addimage(result.pi, cellx, image);
    }
    if (needphi) {
      F.phi(x, image);
      detail::addimage(result.phi, cellx, image);
    }
  }
  if (needincl)
    for (const std::uint32_t c : result.generators) {
      F.incl(static_cast<int>(c), image);
      detail::addimage(result.incl, c, image);
    }
}

// pi and incl of a reduced field as the A-W step reads them (see numberedmaps in
// aw/awdecomposition.h), computed on request: incl(h) by a flow over the matching, pi(x) from f,
// whose chains the field keeps for the cells met, so a run costs about the cells of the cycles.
// pi of a cell is kept once computed, since a diagonal asks for its edges many times.
template <class cell>
class reducedmaps {
 public:
  // Its pi images are long: the A-W step sums their products densely (pairproducts).
  static constexpr bool denseproducts = true;
  explicit reducedmaps(composedfield<numberedcomplex<cell>>& F)
      : F(F), cells(static_cast<std::size_t>(F.base().size())) {}

  const numberchain& incl(std::uint32_t h) {
    F.incl(static_cast<int>(h), image);
    cycle.clear();
    for (const std::uint32_t e : image) cycle.toggle(e);
    return cycle;
  }
  facerange pi(std::uint32_t x) {
    if (pis.has(x)) return pis.of(x);
    F.pi(static_cast<int>(x), image);  // a toggled sum: no element twice
    try {
      return pis.keep(x, cells, image.data(), image.data() + image.size());
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }

 private:
  composedfield<numberedcomplex<cell>>& F;
  std::size_t cells;
  std::vector<std::uint32_t> image;
  numberchain cycle;
  chainstore pis;  // ranges stay valid
};

// Reads, closes and computes into `result` (expected fresh); the complex stays with the caller,
// since the A-W step still needs its cells. With `reduce` the algorithm runs on the Morse complex
// of a matching of K (computereduced).
template <class cell>
void computehomology(const char* filename, homologyresult<cell>& result, bool displaypi,
                     bool displayincl, bool displayphi, bool verify, int algorithm,
                     bool reduce = false) {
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
  if (reduce)
    computereduced(result, displaypi || verify, displayincl || verify, displayphi || verify,
                   algorithm, report);
  else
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
