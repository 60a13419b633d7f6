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
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "grid/gridcomplex.h"
#include "grid/gridhomology.h"
#include "grid/gridview.h"
#include "homology/driver.h"
#include "homology/homologygvf.h"
#include "homology/numbermap.h"
#include "homology/readinput.h"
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
  // Per axis the coordinate of array index 0 in the printed cells: the least corner of the box of
  // a text file's cubes, so that they print as the file wrote them; empty (zeros) for an image.
  std::vector<std::int64_t> origin;

  const gridcomplex& grid() const { return reduced->grid; }
  // The intervals [a[k], b[k]] of the cell at place p in the input's coordinates.
  void intervals(std::uint64_t p, std::int64_t* a, std::int64_t* b) const {
    std::uint64_t x[maxspacedim];
    grid().coordinates(p, x);
    for (int k = 0; k < grid().dimension(); ++k) {
      const auto j = static_cast<std::size_t>(k);
      a[k] = static_cast<std::int64_t>(x[k] >> 1) + (j < origin.size() ? origin[j] : 0);
      b[k] = a[k] + static_cast<std::int64_t>(x[k] & 1);
    }
  }
  // The generators in printed order: by dimension, stable within one.
  std::vector<std::uint64_t> printorder() const {
    std::vector<std::uint64_t> order = generators;
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
      return grid().dim(a) < grid().dim(b);
    });
    return order;
  }
};

// A cell of a run's result for printing, in the cubical text form and the input's coordinates.
struct gridinputcell {
  const gridresult* result;
  std::uint64_t place;
};

inline std::ostream& operator<<(std::ostream& out, const gridinputcell& c) {
  std::int64_t a[maxspacedim], b[maxspacedim];
  c.result->intervals(c.place, a, b);
  out << "[";
  for (int k = 0; k < c.result->grid().dimension(); ++k) {
    if (k > 0) out << "]x[";
    out << a[k];
    if (b[k] != a[k]) out << "," << b[k];
  }
  return out << "]";
}

// Above this many voxels of the box per cube, a text file of full cubes stays off the grid: the
// grid takes a byte per place of the box's lattice (2^d places per voxel in d-space), the
// numbered path some hundred bytes per cell of the cubes' closure.
inline constexpr std::int64_t gridboxpercube = 64;

// Shapes `image` as the box of `extents` voxels per axis, all clear, when that box is not sparse
// for `cubes` cubes and its lattice is numbered below 2^53; false otherwise (also when the image
// cannot be had: the numbered path may still manage).
inline bool gridbox(const std::vector<std::int64_t>& extents, std::int64_t cubes, bitimage& image) {
  image.shape.assign(extents.size(), 0);
  std::int64_t voxels = 1;
  double places = 1;  // of the lattice, which the grid numbers below 2^53
  for (std::size_t k = 0; k < extents.size(); ++k) {
    const std::int64_t e = extents[k];
    if (e > (std::int64_t{1} << 26) || e > gridboxpercube * cubes) return false;
    if (voxels > gridboxpercube * cubes / e) return false;
    image.shape[k] = e;
    voxels *= e;
    places *= static_cast<double>(2 * e + 1);
  }
  if (places >= 0x1p52) return false;
  try {
    image.clear();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Takes the cells of K onto a bit image when they are the full cubes of an image (fullcubebox)
// in a box that is not sparse for the grid: result.image holds them in their box, result.origin
// is its least corner and result.voxels the cubes. False, leaving result as it was, otherwise.
inline bool gridofcubes(const filteredcomplex<cubecell>& K, gridresult& result) {
  std::vector<std::int64_t> low, high;
  if (!fullcubebox(K, low, high)) return false;
  const std::size_t n = low.size();
  const auto cubes = static_cast<std::int64_t>(K.size());
  std::vector<std::int64_t> extents(n);
  for (std::size_t k = 0; k < n; ++k) extents[k] = high[k] - low[k];
  bitimage image;
  if (!gridbox(extents, cubes, image)) return false;
  for (int c = 0; c < K.size(); ++c) {
    const int* a = K.cell(c).leftcorner();
    std::int64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v = v * image.shape[k] + (a[k] - low[k]);
    image.set(v);
  }
  result.image = std::move(image);
  result.origin = std::move(low);
  result.voxels = cubes;
  return true;
}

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
    // The reduction leaves mostly isolated cells, whose numbered maps would hold the peak.
    if (algorithm != 3) {
      gvfbesideisolated(K, algorithm, field, keepphi, report);
      return;
    }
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
// algorithm's lines through `report`) and spells out the maps `request` asks for. With `pool` the
// reduction runs on its threads where it can.
inline void computegridfield(gridresult& result, const homologyrequest& request,
                             const reporter& report, threadpool* pool = nullptr) {
  if (request.algorithm < 0 || request.algorithm > 3) throw "Wrong homology algorithm requested.";
  result.reduced = gridhomology(result.image, detail::gridsolver{request.algorithm, report}, report,
                                request.phi, pool);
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
// With `pool` the compositions run on its threads.
inline std::vector<identitycheck> verifygrid(
    const gridresult& result, const std::function<void(const identitycheck&)>& checked,
    threadpool* pool = nullptr) {
  const gridview V(result.grid());
  // The number of each member's place, looked up directly: the images of pi are long.
  std::vector<std::uint32_t> number(static_cast<std::size_t>(result.grid().places()), 0);
  for (int i = 0; i < V.size(); ++i) number[V.cell(i).place] = static_cast<std::uint32_t>(i);
  numberchain H;
  numbermap pi, incl, phi;
  for (const std::uint64_t g : result.generators) H.toggle(number[g]);
  const auto fill = [&](const gridmap& from, numbermap& to) {
    for (const auto& [x, image] : from) {
      numberchain& chain = to.image(number[x]);
      for (const std::uint64_t y : image) chain.toggle(number[y]);
    }
  };
  fill(result.pi, pi);
  fill(result.incl, incl);
  fill(result.phi, phi);
  return verifygvf(V, H, pi, incl, phi, checked, pool);
}

}  // namespace quarn::homology
