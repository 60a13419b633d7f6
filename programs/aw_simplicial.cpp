// The A-W decomposition of the 2-dimensional generators of a simplicial complex.
#include "aw/awdiagonal.h"
#include "cells/simplex.h"
#include "programs/awmain.h"

int main(int argc, char** argv) {
  using namespace quarn::homology;
  return awmain<simplex>(
      argc, argv,
      {"Alexander-Whitney diagonal for simplicial complexes.", nullptr,
       "filename - the name of a file that contains a list of simplices,", "aw_simplicial"},
      &awdiagonal);
}
