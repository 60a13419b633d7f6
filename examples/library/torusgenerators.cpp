// The homology generators of a torus over Z_2, computed with the quarn header library on a
// complex built in memory: no input file, no command line, no console frame.
#include <algorithm>
#include <iostream>
#include <vector>

#include "cells/simplex.h"
#include "homology/homologygvf.h"
#include "support/stopwatch.h"
#include "support/teestream.h"

int main() {
  using namespace quarn::homology;
  // The algorithms report on the programs' channels; this program prints its own results.
  textout.show = false;
  progressout.show = false;
  programtime.setprintmode(0);

  try {
    // The 7-vertex torus: the triangles (i,i+1,i+3) and (i,i+2,i+3), i mod 7. A simplex lists its
    // vertices in increasing order. Only top cells are added; addboundaries adds their faces.
    filteredcomplex<simplex> K;
    for (int i = 0; i < 7; ++i) {
      for (int step : {1, 2}) {
        std::vector<int> v{i, (i + step) % 7, (i + 3) % 7};
        std::sort(v.begin(), v.end());
        K.add(simplex(v));
      }
    }
    K.addboundaries();

    hashset<simplex> H(0);
    chainmap<simplex> pi, incl, phi;
    homologygvf(K, H, pi, incl, phi, 2);

    std::cout << K.size() << " cells, " << H.size() << " generators\n";
    std::vector<int> betti;
    for (int d = 0; d <= 2; ++d) {
      betti.push_back(0);
      for (int k = 0; k < H.size(); ++k) {
        const simplex& h = H.element(k);
        if (h.dim() != d) continue;
        ++betti[d];
        // incl maps a generator to a cycle that represents its homology class.
        std::cout << "dim " << d << ": " << h << "  cycle " << incl.imageof(h) << "\n";
      }
    }
    std::cout << "Betti numbers over Z_2: " << betti[0] << " " << betti[1] << " " << betti[2]
              << "\n";
    return betti == std::vector<int>{1, 2, 1} ? 0 : 1;
  } catch (const char* text) {  // the library reports every error as a constant text
    std::cerr << "ERROR: " << text << "\n";
    return 1;
  }
}
