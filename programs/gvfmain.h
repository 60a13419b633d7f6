#pragma once
// The main function of the homology programs: the driver, with the maps printed on request.

#include "programs/frame.h"
#include "programs/homologyrun.h"

namespace quarn::homology {

template <class cell>
int gvfmain(int argc, char** argv, const programtexts& texts) {
  programoptions o;
  const int status = startprogram(argc, argv, texts, programshape::homology, o);
  if (status != proceed) return status;
  return guardedrun<cell>(o, nullptr);
}

}  // namespace quarn::homology
