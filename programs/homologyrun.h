#pragma once
// The run of both shapes of main function, step by step, with the results printed between the
// steps: the order of the output lives here. The text printer and, with --json, the JSON printer
// hear the same results at the same moments, so a failure midway leaves both at the same point.

#include <iostream>

#include "aw/awdecomposition.h"
#include "homology/driver.h"
#include "homology/verify.h"
#include "programs/frame.h"
#include "programs/jsonprinter.h"
#include "programs/textprinter.h"
#include "support/progress.h"
#include "support/reporter.h"
#include "support/teestream.h"
#include "support/threadpool.h"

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

// Reads, closes and computes, prints the maps asked for, the generators and, with --verify, the
// identities; with a diagonal (the A-W programs) then decomposes the 2-dimensional generators.
template <class cell>
void runhomology(const programoptions& o, awdiagonalof<cell> diagonal, runprinters print) {
  const reporter report = programreporter();
  // The counter of reading and closing, on the progress channel.
  const cellcounter counter = [](int count) { showcounter(count); };
  threadpool pool(o.threads);
  homologyresult<cell> result;
  print([&](auto& p) { p.reading(o.filename); });
  readcomplex(o.filename, result, counter, std::cerr, &pool);
  print([&](auto& p) { p.read(result.cells.size()); });
  print([&](auto& p) { p.closing(); });
  closecomplex(result, counter);
  print([&](auto& p) { p.closed(result.cells.size()); });
  homologyrequest request;
  request.algorithm = o.algorithm;
  request.reduce = o.reduce;
  request.pi = o.displaypi || o.verify;
  request.incl = o.displayincl || o.verify;
  request.phi = o.displayphi || o.verify;
  computefield(result, request, report);
  print([&](auto& p) { p.maps(result, o.displaypi, o.displayincl, o.displayphi); });
  print([&](auto& p) { p.generators(result); });
  if (o.verify)
    verifygvf(*result.complex, result.generators, result.pi, result.incl, result.phi,
              [&](const identitycheck& c) { print([&](auto& p) { p.check(c); }); });
  if (!diagonal) return;
  const numberedcomplex<cell>& K = *result.complex;
  awdecomposition(result, o.displaydiagonal, o.verify, diagonal,
                  [&](const awresult<cell>& r) { print([&](auto& p) { p.decomposition(K, r); }); });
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
