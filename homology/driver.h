#pragma once
// The homology driver that all five programs and the library callers use: read the cells, close
// the complex under faces, run the chosen algorithm on the numbered complex (directly or on the
// reduced complex of --reduce). It computes and returns results and prints nothing itself.
//
// Where the output comes from: the algorithms' messages and progress go through the `reporter`
// the caller passes (none: silence). Everything else a program prints (the reading and closing
// lines, the maps, the generators, the verification lines, the A-W lines, the JSON document) is
// printed at the edge, by the printers of programs/, from the results. The edge drives the steps
// one by one (`readcomplex`, `closecomplex`, `computefield`) and prints between them, so that a
// run that fails midway has printed exactly what came before the failure, as the lines always
// were; `computehomology` runs the same steps without a word for library callers.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "cells/cell.h"
#include "containers/compactchain.h"
#include "containers/hashset.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf.h"
#include "homology/numberedcomplex.h"
#include "homology/numbermap.h"
#include "homology/readinput.h"
#include "reduce/chainstore.h"
#include "reduce/composedfield.h"
#include "reduce/flatchainmap.h"
#include "reduce/twolevelreduction.h"
#include "support/reporter.h"
#include "support/stopwatch.h"

namespace quarn::homology {

// The generators in printed order: sorted by dimension and, within one dimension, by their
// position in H; the k-th is the one printed as gen_k.
template <class complex>
std::vector<std::uint32_t> printorder(const complex& K, const numberchain& H) {
  std::vector<std::uint32_t> order(H.begin(), H.end());
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return K.dim(static_cast<int>(a)) < K.dim(static_cast<int>(b));
  });
  return order;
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
                                                    bool keepphi, const reporter& report,
                                                    threadpool* pool = nullptr) {
  // Algorithm 3 rejects K as without the reduction, before any of it.
  if (algorithm == 3) requiretoplast(N, report);
  return fieldbyreduction(N, keepphi, report, pool, [&](const auto& M, flatfield& out) {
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

// What a caller asks of the computation. Without `reduce` every map is computed anyway; with it
// only the maps asked for are spelled out for K, and the reduced field gives any image later.
struct homologyrequest {
  int algorithm = 2;
  bool reduce = false;
  bool pi = true, incl = true, phi = true;
  bool laterphi = false;       // with `reduce`: keep what images of phi asked later need
  threadpool* pool = nullptr;  // with `reduce`: the threads the reduction may use
};

// The --reduce path after the closure: the matching and its Morse complex, the algorithm on the
// Morse complex, the field of K composed from its result, which is returned. The maps of K are
// spelled out only where `request` asks (the programs: printed or verified): pi and phi with
// entries in increasing cell number (filter order), incl with one entry per generator in the
// order of the gen_ lines (printorder), since the field lists its generators in removal order.
template <class cell>
std::unique_ptr<reducedfield<cell>> computereduced(const numberedcomplex<cell>& N, numberchain& H,
                                                   numbermap& pi, numbermap& incl, numbermap& phi,
                                                   const homologyrequest& request,
                                                   const reporter& report) {
  const bool needpi = request.pi, needincl = request.incl, needphi = request.phi;
  std::unique_ptr<reducedfield<cell>> reduced =
      reducedhomology(N, request.algorithm, needphi || request.laterphi, report, request.pool);
  composedfield<numberedcomplex<cell>>& F = *reduced->field;
  for (const std::uint32_t c : F.generators()) H.toggle(c);
  std::vector<std::uint32_t> image;
  for (int x = 0; x < N.size() && (needpi || needphi); ++x) {
    const auto cellx = static_cast<std::uint32_t>(x);
    if (needpi) {
      F.pi(x, image);
      detail::addimage(pi, cellx, image);
    }
    if (needphi) {
      F.phi(x, image);
      detail::addimage(phi, cellx, image);
    }
  }
  if (needincl)
    for (const std::uint32_t c : printorder(N, H)) {
      F.incl(static_cast<int>(c), image);
      detail::addimage(incl, c, image);
    }
  return reduced;
}

// The field of the numbered complex N into H, pi, incl and phi (expected empty): the chosen
// algorithm on N, or with `reduce` on the reduced complex (computereduced), whose field is
// returned; null without it. An algorithm that does not exist is rejected first.
template <class cell>
std::unique_ptr<reducedfield<cell>> computefield(const numberedcomplex<cell>& N, numberchain& H,
                                                 numbermap& pi, numbermap& incl, numbermap& phi,
                                                 const homologyrequest& request,
                                                 const reporter& report) {
  if (request.algorithm < 0 || request.algorithm > 3) throw "Wrong homology algorithm requested.";
  if (request.reduce) return computereduced(N, H, pi, incl, phi, request, report);
  homologygvf(N, H, pi, incl, phi, request.algorithm, report);
  return nullptr;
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
  // It sums a function of the cells over a cycle without spelling the cycle out.
  static constexpr bool cyclesums = true;
  explicit reducedmaps(composedfield<numberedcomplex<cell>>& F)
      : F(F), cells(static_cast<std::size_t>(F.base().size())) {}

  // The flow gives every cell once, so the cycle is its output as it stands.
  const std::vector<std::uint32_t>& incl(std::uint32_t h) {
    F.incl(static_cast<int>(h), cycle);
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

  // The XOR of key(x) over the cells x of incl(h), summed through the flows without forming the
  // cycle (composedfield::inclsum), so that a long cycle costs little once its flows were met.
  // One maps object must be used with one key only: the sums of single flows are kept.
  template <class keyfunction>
  std::uint64_t cyclesum(std::uint32_t h, keyfunction&& key) {
    try {
      return F.inclsum(static_cast<int>(h), key, sums);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }

 private:
  composedfield<numberedcomplex<cell>>& F;
  std::size_t cells;
  std::vector<std::uint32_t> image, cycle;
  chainstore pis;  // ranges stay valid
  flowsums sums;   // of cyclesum
};

// The counter of reading and closing (cells so far), or null.
using cellcounter = void (*)(int);

// Reads the cells of `filename` ("-": standard input) into result.cells (expected fresh); the
// warning of a list that ended early goes to `warnings`. With `pool`, in parallel.
template <class cell>
void readcomplex(const char* filename, homologyresult<cell>& result, cellcounter counter,
                 std::ostream& warnings, threadpool* pool = nullptr) {
  readinput(filename, result.cells, counter, warnings, pool);
}

// Closes result.cells under faces; with `pool`, in parallel where the closure can be.
template <class cell>
void closecomplex(homologyresult<cell>& result, cellcounter counter, threadpool* pool = nullptr) {
  result.cells.addboundaries(counter, pool);
}

// Numbers the closed complex and computes its field into `result`; an algorithm that does not
// exist is rejected before the complex is numbered.
template <class cell>
void computefield(homologyresult<cell>& result, const homologyrequest& request,
                  const reporter& report) {
  if (request.algorithm < 0 || request.algorithm > 3) throw "Wrong homology algorithm requested.";
  const numberedcomplex<cell>& N = result.complex.emplace(result.cells);
  result.reduced =
      computefield(N, result.generators, result.pi, result.incl, result.phi, request, report);
}

// The three steps in a row, for a caller that prints nothing between them. The complex stays in
// `result`, since the A-W step still needs its cells.
template <class cell>
void computehomology(const char* filename, homologyresult<cell>& result,
                     const homologyrequest& request, const reporter& report) {
  std::ostream nowhere(nullptr);  // no buffer: the warning is dropped
  readcomplex(filename, result, nullptr, nowhere);
  closecomplex(result, nullptr);
  computefield(result, request, report);
}

}  // namespace quarn::homology
