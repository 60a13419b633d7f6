// The A-W decomposition of the 2-dimensional generators of a cubical complex, with the diagonal
// of each square given by Serre's formula.
#include "aw/serrediagonal.h"
#include "cells/cubecell.h"
#include "programs/awmain.h"

int main(int argc, char** argv) {
  using namespace quarn::homology;
  return awmain<cubecell>(
      argc, argv,
      {"Alexander-Whitney diagonal for cubical complexes (Serre's formula).", nullptr,
       "filename - the name of a file that contains a list of cubical cells,", "aw_cubical_serre"},
      &serre::awdiagonal);
}
