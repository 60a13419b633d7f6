// The A-W decomposition of the 2-dimensional generators of a cubical complex, with the diagonal
// of each square taken on its subdivision into two triangles.
#include "aw/subdivisiondiagonal.h"
#include "cells/cubecell.h"
#include "programs/awmain.h"

int main(int argc, char** argv) {
  using namespace quarn::homology;
  return awmain<cubecell>(
      argc, argv,
      {"Alexander-Whitney diagonal for cubical complexes (simplicial subdivision).", nullptr,
       "filename - the name of a file that contains a list of cubical cells,",
       "aw_cubical_subdivision"},
      &subdivision::awdiagonal);
}
