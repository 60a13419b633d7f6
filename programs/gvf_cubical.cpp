// Cubical homology with a homology gradient vector field.
#include "cells/cubecell.h"
#include "programs/gvfmain.h"

int main(int argc, char** argv) {
  using namespace quarn::homology;
  // With cubecell the run also takes voxel images, but only under --reduce; without that switch an
  // image input ends in an error and -1.
  return gvfmain<cubecell>(
      argc, argv,
      {"Cubical homology computation with gradient vector field.",
       "This program computes cubical homology groups and homology generators.",
       "filename - the name of a file that contains a list of cubical cells,", "gvf_cubical"});
}
