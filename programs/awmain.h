#pragma once
// The main function of the A-W programs: the driver (which never prints the maps here), then the
// decomposition of every 2-dimensional generator with the program's own diagonal.

#include "aw/awdecomposition.h"
#include "homology/driver.h"
#include "programs/frame.h"

namespace quarn::homology {

template <class cell>
int awmain(int argc, char** argv, const programtexts& texts, awdiagonalof<cell> diagonal) {
  programoptions o;
  const int status = startprogram(argc, argv, texts, programshape::aw, o);
  if (status != proceed) return status;
  return guarded([&] {
    homologyresult<cell> result;
    computehomology(o.filename, result, false, false, false, o.verify, o.algorithm, o.reduce);
    if (result.reduced) {
      reducedmaps<cell> maps(*result.reduced->field);
      awdecompositionwith(*result.complex, result.generators, maps, o.displaydiagonal, o.verify,
                          diagonal);
    } else {
      awdecomposition(*result.complex, result.generators, result.pi, result.incl, o.displaydiagonal,
                      o.verify, diagonal);
    }
    finishprogram();
  });
}

}  // namespace quarn::homology
