// The homology generators of a torus over Z_2, computed with the quarn header library on a
// complex built in memory: no input file, no command line, no console frame. The computation
// prints nothing by itself (the algorithms would report only through a reporter passed to them),
// so this program prints exactly what it asks for.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "cells/simplex.h"
#include "homology/driver.h"
#include "homology/numbermap.h"

int main() {
  using namespace quarn::homology;
  try {
    // The 7-vertex torus: the triangles (i,i+1,i+3) and (i,i+2,i+3), i mod 7. A simplex lists its
    // vertices in increasing order. Only top cells are added; closing the complex adds their faces.
    homologyresult<simplex> result;
    for (int i = 0; i < 7; ++i) {
      for (int step : {1, 2}) {
        std::vector<int> v{i, (i + step) % 7, (i + 3) % 7};
        std::sort(v.begin(), v.end());
        result.cells.add(simplex(v));
      }
    }
    closecomplex(result, nullptr);
    homologyrequest request;                    // algorithm 2, every map
    computefield(result, request, reporter());  // a reporter without channels: silence

    const numberedcomplex<simplex>& K = *result.complex;
    std::cout << K.size() << " cells, " << result.generators.size() << " generators\n";
    std::vector<int> betti(3, 0);
    // The generators by dimension, as the programs number them.
    for (const std::uint32_t g : printorder(K, result.generators)) {
      const int d = K.dim(static_cast<int>(g));
      ++betti[static_cast<std::size_t>(d)];
      // incl maps a generator to a cycle that represents its homology class.
      std::cout << "dim " << d << ": " << K.cell(static_cast<int>(g)) << "  cycle "
                << written(K, result.incl.imageof(g)) << "\n";
    }
    std::cout << "Betti numbers over Z_2: " << betti[0] << " " << betti[1] << " " << betti[2]
              << "\n";
    return betti == std::vector<int>{1, 2, 1} ? 0 : 1;
  } catch (const char* text) {  // the library reports every error as a constant text
    std::cerr << "ERROR: " << text << "\n";
    return 1;
  }
}
