#pragma once
// The reduction behind --reduce, in two symmetric levels: collapses on the complex K and its first
// Morse complex; coreductions on that Morse complex and the second Morse complex, on which a
// homology algorithm runs. Its field (in the second Morse complex's numbers) is composed into the
// field of the first Morse complex, spelled out, and that into the field of K, which gives any
// image on request.
//
// Collapses come first because of what the Morse complex costs to build: its pass keeps f of the
// lower cells on the frontier, and f of a cell is the value on it of the cocycles of the critical
// cells. After coreductions those cocycles spread along the whole front (on a random 3-D voxel set
// of 128^3 the live chains peaked at 43 million elements, 69 times those of 64^3, so a 256^3 set
// did not fit in 17 GB); after collapses they stay local (2.2 million at 128^3, 8.5 times 64^3's),
// and the projections that pi and the A-W step read stay short too. The coreductions then cost
// little on the Morse complex and pair the critical cells that the collapses left above the Betti
// numbers, which the algorithm would otherwise eliminate with heavy fill-in.
//
// The algorithm comes in as a callable, so that this layer knows no homology algorithm.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "cells/complexinterface.h"
#include "reduce/acyclicmatching.h"
#include "reduce/composedfield.h"
#include "reduce/flatchainmap.h"
#include "reduce/morsecomplex.h"
#include "support/reporter.h"
#include "support/stopwatch.h"
#include "support/threadpool.h"

namespace quarn::homology {

// The four stages and the three fields of one reduction of K. The parts refer to one another, so
// the object stays where it was made.
template <class complex>
struct twolevelreduction {
  static_assert(iscomplexmodel<complex>, "the reduction needs a model of the complex interface");
  using firstmorsecomplex = morsecomplex<complex>;
  using secondmorsecomplex = morsecomplex<firstmorsecomplex>;

  // With `pool`, the first Morse complex is built on its threads.
  twolevelreduction(const complex& K, const acyclicmatching::progressfunction& progress,
                    threadpool* pool = nullptr)
      : collapses(K, acyclicmatching::bycollapses{}, progress),
        firstmorse(K, collapses, progress, 1 << 20, pool),
        coreductions(firstmorse),
        secondmorse(firstmorse, coreductions) {}
  twolevelreduction(const twolevelreduction&) = delete;
  twolevelreduction& operator=(const twolevelreduction&) = delete;

  // The critical cells left per dimension (those of the second Morse complex), from 0 up to the
  // highest dimension of K.
  std::vector<int> left() const {
    std::vector<int> counts = coreductions.criticalperdimension();
    counts.resize(std::max(counts.size(), collapses.criticalperdimension().size()), 0);
    return counts;
  }

  acyclicmatching collapses;
  firstmorsecomplex firstmorse;
  acyclicmatching coreductions;
  secondmorsecomplex secondmorse;
  flatfield secondfield;  // the algorithm's result, in the second Morse complex's numbers
  flatfield firstfield;   // the field of the first Morse complex composed from it
  std::optional<composedfield<complex>> field;  // of K, made once `firstfield` is filled
};

// Reduces K, writes the "Reduction:" line, runs `algorithm` on the second Morse complex and
// composes its field back: algorithm(second Morse complex, field to fill) fills H, pi and incl,
// and phi if `keepphi` (phi of the Morse complexes is kept only then). With `pool` (or null), the
// reduction uses its threads where it can.
template <class complex, class algorithm>
std::unique_ptr<twolevelreduction<complex>> fieldbyreduction(const complex& K, bool keepphi,
                                                             const reporter& report,
                                                             threadpool* pool, algorithm&& run) {
  using reduction = twolevelreduction<complex>;
  stopwatch watch;
  const acyclicmatching::progressfunction progress = [&](std::int64_t done, std::int64_t total) {
    report.showprogress(static_cast<int>(done), static_cast<int>(total));
  };
  auto made = std::make_unique<reduction>(K, progress, pool);
  reduction& R = *made;
  const std::vector<int> left = R.left();
  report.messages << "Reduction: " << R.secondmorse.size() << " critical cells left";
  if (!left.empty()) {
    report.messages << ", per dimension";
    for (const int count : left) report.messages << " " << count;
  }
  report.messages << ", in " << watch << ".\n";
  run(static_cast<const typename reduction::secondmorsecomplex&>(R.secondmorse), R.secondfield);
  try {
    // The field of the first Morse complex, spelled out: it is small.
    composedfield<typename reduction::firstmorsecomplex> F1(R.secondmorse, R.secondfield);
    R.firstfield.H = F1.generators();
    R.firstfield.pi = F1.pimap();
    R.firstfield.incl = F1.inclmap();
    if (keepphi) R.firstfield.phi = F1.phimap();
  } catch (const std::bad_alloc&) {
    throw "Not enough memory for the reduction.";
  }
  R.field.emplace(R.firstmorse, R.firstfield);
  return made;
}

}  // namespace quarn::homology
