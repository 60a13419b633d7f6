#pragma once
// The main function of the A-W programs: the driver (which never prints the maps here), then the
// decomposition of every 2-dimensional generator with the program's own diagonal.

#include "programs/frame.h"
#include "programs/homologyrun.h"

namespace quarn::homology {

template <class cell>
int awmain(int argc, char** argv, const programtexts& texts, awdiagonalof<cell> diagonal) {
  programoptions o;
  const int status = startprogram(argc, argv, texts, programshape::aw, o);
  if (status != proceed) return status;
  return guardedrun<cell>(o, diagonal);
}

}  // namespace quarn::homology
