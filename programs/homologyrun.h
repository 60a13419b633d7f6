#pragma once
// The run of both shapes of main function, step by step, with the results printed between the
// steps: the order of the output lives here. The text printer and, with --json, the JSON printer
// hear the same results at the same moments, so a failure midway leaves both at the same point.

#include <iostream>
#include <memory>
#include <string>
#include <type_traits>

#include "aw/awdecomposition.h"
#include "aw/gridaw.h"
#include "cells/computationcontext.h"
#include "homology/driver.h"
#include "homology/gridofvoxels.h"
#include "homology/gridrun.h"
#include "homology/verify.h"
#include "images/readimage.h"
#include "programs/frame.h"
#include "programs/jsonprinter.h"
#include "programs/textprinter.h"
#include "support/progress.h"
#include "support/reporter.h"
#include "support/teestream.h"
#include "support/threadpool.h"
#include "tight/gridmembers.h"
#include "tight/matchingsplit.h"
#include "tight/tightbasis.h"

namespace quarn::homology {

// The printers of one run; the JSON printer only with --json.
struct runprinters {
  textprinter& text;
  jsonprinter* json;

  // Gives both printers the same result.
  template <class event>
  void operator()(event&& print) {
    print(text);
    if (json) print(*json);
  }
};

// Above this many cells the algorithm on the whole complex takes seconds to minutes where
// --reduce takes a fraction of a second, and the help text, whose lines are fixed, cannot say so.
inline constexpr int reducehintcells = 20000;

// The one-line hint at --reduce, on the standard error, which leaves the results' output as it
// is; --quiet silences it with the rest.
inline void hintatreduce(const programoptions& o, int cells) {
  if (o.reduce || o.quiet || cells <= reducehintcells) return;
  if (o.algorithm < 0 || o.algorithm > 3) return;  // no algorithm starts
  std::cerr << "NOTE: The complex has " << cells
            << " cells; --reduce computes the same homology much faster (its generators may "
               "differ).\n"
            << std::flush;
}

// The tight representatives of a computed field: from the plain maps, or with --reduce from the
// composed field, which gives pi and incl of a cell on request; the trees on the pool's threads.
template <class cell>
tightresult tightrepresentatives(homologyresult<cell>& result, threadpool& pool) {
  const numberedcomplex<cell>& N = *result.complex;
  tightoptions options;
  options.pool = &pool;
  if (!result.reduced)
    return tightbasis(N, result.generators, mapfunction(result.pi), mapfunction(result.incl),
                      options);
  composedfield<numberedcomplex<cell>>& F = *result.reduced->field;
  options.split = matchingsplit(N, result.reduced->collapses);
  return tightbasis(
      N, result.generators,
      [&F](std::uint32_t x, std::vector<std::uint32_t>& out) { F.pi(static_cast<int>(x), out); },
      [&F](std::uint32_t g, std::vector<std::uint32_t>& out) { F.incl(static_cast<int>(g), out); },
      options);
}

// The grid path once the voxels are read into `result`: the closure's count, the reduction and
// the algorithm, the maps asked for, the generators, --verify's identities and the A-W step.
inline void rungrid(const programoptions& o, awdiagonalof<cubecell> diagonal, runprinters print,
                    gridresult& result, threadpool& pool) {
  const reporter report = programreporter();
  print([&](auto& p) { p.closing(); });
  closegridimage(result);
  print([&](auto& p) { p.gridclosed(result.cells); });
  homologyrequest request;
  request.algorithm = o.algorithm;
  request.reduce = true;
  request.pi = o.displaypi || o.verify;
  request.incl = o.displayincl || o.verify;
  request.phi = o.displayphi || o.verify;
  computegridfield(result, request, report, &pool);
  print([&](auto& p) { p.gridmaps(result, o.displaypi, o.displayincl, o.displayphi); });
  print([&](auto& p) { p.gridgenerators(result); });
  if (o.tight) {
    const gridmembers M(result);
    const tightresult T = gridtightbasis(result, M, &pool);
    print([&](auto& p) { p.tight(M, T); });
  }
  if (o.verify)
    verifygrid(
        result, [&](const identitycheck& c) { print([&](auto& p) { p.check(c); }); }, &pool);
  if (diagonal) {
    gridawcomplex A(result, &pool, o.displaydiagonal || o.verify ? nullptr : diagonal);
    const numberedcomplex<cubecell>& K = A.complex();
    gridawdecomposition(
        A, o.displaydiagonal, o.verify, diagonal,
        [&](const awresult<cubecell>& r) { print([&](auto& p) { p.decomposition(K, r); }); },
        &pool);
  }
  print([&](auto& p) { p.flush(); });
}

// The run on a voxel image (cubical programs only): the grid path, which is --reduce's, so the
// switch is required. The A-W programs then decompose over the cells their cycles touch.
inline void runimage(const programoptions& o, awdiagonalof<cubecell> diagonal, runprinters print) {
  const std::string name = o.filename;
  if (!o.reduce)
    imageerror("The file '" + name +
               "' is an image, which is computed only with --reduce: the default path needs a "
               "list of cells.");
  const threshold rule = voxelrule(o.thresholdtext, o.belowtext);
  threadpool pool(o.threads);
  gridresult result;
  print([&](auto& p) { p.reading(o.filename); });
  readgridimage(name, rule, result);
  print([&](auto& p) { p.gridread(result.voxels); });
  rungrid(o, diagonal, print, result, pool);
}

// Reads, closes and computes, prints the maps asked for, the generators and, with --verify, the
// identities (with --tight the tight representatives just after the generators, before the
// identities); with a diagonal (the A-W programs) then decomposes the 2-dimensional generators.
template <class cell>
void runhomology(const programoptions& o, awdiagonalof<cell> diagonal, runprinters print) {
  if constexpr (std::is_same_v<cell, cubecell>) {
    if (isimagefile(o.filename)) {
      runimage(o, diagonal, print);
      return;
    }
  }
  if (o.thresholdtext || o.belowtext)
    throw "The options --threshold and --below apply to image files only.";
  const reporter report = programreporter();
  // The counter of reading and closing, on the progress channel.
  const cellcounter counter = [](int count) { showcounter(count); };
  threadpool pool(o.threads);
  auto owned = std::make_unique<homologyresult<cell>>();
  homologyresult<cell>& result = *owned;
  print([&](auto& p) { p.reading(o.filename); });
  if constexpr (std::is_same_v<cell, cubecell>) {
    // Under --reduce the full cubes of an image go on its grid, as the image would. They are read
    // as voxels, and cells are made only when the file turns out to hold other cells, or its cubes
    // are too sparse for the grid.
    gridresult grid;
    bool ongrid = false;
    if (o.reduce) {
      voxelbox box;
      if (readinputcubes(o.filename, box, result.cells, counter, std::cerr)) {
        ongrid = gridofvoxels(box, grid);
        if (!ongrid) box.addto(result.cells);
      }
    } else {
      readcomplex(o.filename, result, counter, std::cerr, &pool);
    }
    print([&](auto& p) { p.read(ongrid ? static_cast<int>(grid.voxels) : result.cells.size()); });
    if (ongrid || (o.reduce && gridofcubes(result.cells, grid))) {
      owned.reset();
      // From no points on, as on the image: the subdivision's triangles follow the order in which
      // the points were registered.
      computationcontext fresh;
      const computationcontext::scope installed(fresh);
      rungrid(o, diagonal, print, grid, pool);
      return;
    }
  } else {
    readcomplex(o.filename, result, counter, std::cerr, &pool);
    print([&](auto& p) { p.read(result.cells.size()); });
  }
  print([&](auto& p) { p.closing(); });
  closecomplex(result, counter, &pool);
  print([&](auto& p) { p.closed(result.cells.size()); });
  hintatreduce(o, result.cells.size());
  homologyrequest request;
  request.algorithm = o.algorithm;
  request.reduce = o.reduce;
  request.pi = o.displaypi || o.verify;
  request.incl = o.displayincl || o.verify;
  request.phi = o.displayphi || o.verify;
  request.pool = &pool;
  computefield(result, request, report);
  print([&](auto& p) { p.maps(result, o.displaypi, o.displayincl, o.displayphi); });
  print([&](auto& p) { p.generators(result); });
  if (o.tight) {
    const tightresult T = tightrepresentatives(result, pool);
    print([&](auto& p) { p.tight(*result.complex, T); });
  }
  if (o.verify)
    verifygvf(*result.complex, result.generators, result.pi, result.incl, result.phi,
              [&](const identitycheck& c) { print([&](auto& p) { p.check(c); }); });
  if (!diagonal) return;
  const numberedcomplex<cell>& K = *result.complex;
  awdecomposition(
      result, o.displaydiagonal, o.verify, diagonal,
      [&](const awresult<cell>& r) { print([&](auto& p) { p.decomposition(K, r); }); }, false,
      &pool);
  print([&](auto& p) { p.flush(); });
}

// The whole guarded part of a run: the printers live inside it, so that what they hold is written
// before an error line.
template <class cell>
int guardedrun(const programoptions& o, awdiagonalof<cell> diagonal) {
  return guarded([&] {
    textprinter text(textout);
    jsonprinter json(detail::json().results);
    runhomology<cell>(o, diagonal, {text, detail::json().active ? &json : nullptr});
    finishprogram();
  });
}

}  // namespace quarn::homology
