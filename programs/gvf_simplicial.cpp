// Simplicial homology with a homology gradient vector field.
#include "cells/simplex.h"
#include "programs/gvfmain.h"

int main(int argc, char** argv) {
  using namespace quarn::homology;
  // With simplex the image branch is compiled out, so a run given --threshold or --below stops
  // with an error before reading any cells.
  return gvfmain<simplex>(
      argc, argv,
      {"Simplicial homology computation with gradient vector field.",
       "This program computes simplicial homology groups and homology generators.",
       "filename - the name of a file that contains a list of simplicies,", "gvf_simplicial"});
}
