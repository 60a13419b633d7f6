#pragma once
// The main function of the homology programs: the driver, with the maps printed on request.

#include "homology/driver.h"
#include "programs/frame.h"

namespace quarn::homology {

template <class cell>
int gvfmain(int argc, char** argv, const programtexts& texts) {
  programoptions o;
  const int status = startprogram(argc, argv, texts, programshape::homology, o);
  if (status != proceed) return status;
  return guarded([&] {
    homologyresult<cell> result;
    computehomology(o.filename, result, o.displaypi, o.displayincl, o.displayphi, o.verify,
                    o.algorithm, o.reduce);
    finishprogram();
  });
}

}  // namespace quarn::homology
