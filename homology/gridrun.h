#pragma once
// The run of a program on a voxel image (a .npy or TIFF file): the image is read into bits, its
// complex is the grid of places (grid/gridcomplex.h), and the homology is computed on the grid's
// reduction (grid/gridhomology.h), as --reduce does for a text file. Like the driver it computes
// and prints nothing itself; the programs print the results between the steps.
//
// The maps are spelled out only on request: pi and phi over the members of the closure in
// increasing place order (one entry per place with a non-empty image), incl one entry per
// generator in the generators' order. Images are chains of places in increasing place order.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid/gridcomplex.h"
#include "grid/gridhomology.h"
#include "grid/gridview.h"
#include "homology/driver.h"
#include "homology/homologygvf.h"
#include "homology/numbermap.h"
#include "homology/verify.h"
#include "images/bitimage.h"
#include "images/imageerror.h"
#include "images/readimage.h"
#include "images/threshold.h"
#include "reduce/flatchainmap.h"
#include "support/reporter.h"

namespace quarn::homology {

// The rule of present voxels from the options --threshold and --below (null where absent).
// Throws when both are given or a value is not a number.
inline threshold voxelrule(const char* atleast, const char* atmost) {
  if (atleast && atmost) throw "Give --threshold or --below, not both.";
  const char* given = atleast ? atleast : atmost;
  if (!given) return threshold();
  const std::string option = atleast ? "--threshold" : "--below";
  char* end = nullptr;
  errno = 0;
  const double t = std::strtod(given, &end);
  if (end == given || *end != '\0' || (errno == ERANGE && std::isinf(t)))
    imageerror("The value of " + option + " must be a number, not '" + printable(given) + "'.");
  return atleast ? threshold::atleast(t) : threshold::atmost(t);
}

// One map of places spelled out: (place, its image) per entry, in the order stated above.
using gridmap = std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>;

// What a run on an image leaves to its caller.
struct gridresult {
  bitimage image;
  std::int64_t voxels = 0;  // present voxels: the count of the reading line
  std::int64_t cells = 0;   // cells of their closure: the count of the boundaries line
  std::unique_ptr<gridreduction> reduced;
  std::vector<std::uint64_t> generators;  // places, in the algorithm's order
  gridmap pi, incl, phi;                  // those asked for

  const gridcomplex& grid() const { return reduced->grid; }
  // The generators in printed order: by dimension, stable within one.
  std::vector<std::uint64_t> printorder() const {
    std::vector<std::uint64_t> order = generators;
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
      return grid().dim(a) < grid().dim(b);
    });
    return order;
  }
};

// Reads the image `path` under `rule` into result.image and counts its present voxels.
inline void readgridimage(const std::string& path, const threshold& rule, gridresult& result) {
  result.image = readimage(path, rule);
  std::int64_t n = 0;
  for (const std::uint64_t word : result.image.bits) n += __builtin_popcountll(word);
  result.voxels = n;
}

// Counts the cells of the closure of the present voxels.
inline void closegridimage(gridresult& result) {
  std::int64_t n = 0;
  for (const std::int64_t c : gridcomplex(result.image).cellcounts()) n += c;
  result.cells = n;
}

namespace detail {
// The chosen algorithm on the grid's Morse complex, its maps flattened into the grid's field.
struct gridsolver {
  int algorithm;
  const reporter& report;
  template <class complex>
  void operator()(const complex& K, flatfield& field, bool keepphi) const {
    numberchain H;
    numbermap pi, incl, phi;
    homologygvf(K, H, pi, incl, phi, algorithm, report);
    // Each map is dropped once flattened, so that no two copies of all three are held at once.
    try {
      field.H.assign(H.begin(), H.end());
      H = numberchain();
      flatten(pi, field.pi);
      pi = numbermap();
      flatten(incl, field.incl);
      incl = numbermap();
      if (keepphi) flatten(phi, field.phi);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory for the reduction.";
    }
  }
};
}  // namespace detail

// Reduces the grid, runs the algorithm of `request` on what is left ("Reduction:" line and the
// algorithm's lines through `report`) and spells out the maps `request` asks for.
inline void computegridfield(gridresult& result, const homologyrequest& request,
                             const reporter& report) {
  if (request.algorithm < 0 || request.algorithm > 3) throw "Wrong homology algorithm requested.";
  result.reduced = gridhomology(result.image, detail::gridsolver{request.algorithm, report}, report,
                                request.phi);
  gridreduction& R = *result.reduced;
  result.generators = R.generators();
  std::vector<std::uint64_t> image;
  std::uint64_t x[maxspacedim];
  const gridcomplex& G = R.grid;
  for (std::uint64_t p = 0; p < G.places() && (request.pi || request.phi); ++p) {
    G.coordinates(p, x);
    if (!G.contains(x)) continue;
    if (request.pi) {
      R.pi(p, image);
      if (!image.empty()) result.pi.emplace_back(p, image);
    }
    if (request.phi) {
      R.phi(p, image);
      if (!image.empty()) result.phi.emplace_back(p, image);
    }
  }
  if (request.incl)
    for (const std::uint64_t g : result.generators) {
      R.incl(g, image);
      if (!image.empty()) result.incl.emplace_back(g, image);
    }
}

// The seven identities on the spelled-out maps (which must hold pi, incl and phi), over a
// numbered view of the closure made for the purpose; each outcome goes to `checked` in order.
inline std::vector<identitycheck> verifygrid(
    const gridresult& result, const std::function<void(const identitycheck&)>& checked) {
  const gridview V(result.grid());
  numberchain H;
  numbermap pi, incl, phi;
  for (const std::uint64_t g : result.generators) H.toggle(V.number(g));
  const auto fill = [&](const gridmap& from, numbermap& to) {
    for (const auto& [x, image] : from)
      for (const std::uint64_t y : image) to.add(V.number(x), V.number(y));
  };
  fill(result.pi, pi);
  fill(result.incl, incl);
  fill(result.phi, phi);
  return verifygvf(V, H, pi, incl, phi, checked);
}

}  // namespace quarn::homology
