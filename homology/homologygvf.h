#pragma once
// The selector of the homology algorithms (option -a).

#include "homology/homologygvf0.h"
#include "homology/homologygvf1.h"
#include "homology/homologygvf2.h"
#include "homology/homologygvf3.h"

namespace quarn::homology {

// Runs algorithm `algorithm` on K; an algorithm that does not exist is rejected before anything
// is printed.
template <class cell>
void homologygvf(const filteredcomplex<cell>& K, hashset<cell>& H, chainmap<cell>& pi,
                 chainmap<cell>& incl, chainmap<cell>& phi, int algorithm) {
  switch (algorithm) {
    case 0:
      homologygvf0(K, H, pi, incl, phi);
      return;
    case 1:
      homologygvf1(K, H, pi, incl, phi);
      return;
    case 2:
      homologygvf2(K, H, pi, incl, phi);
      return;
    case 3:
      homologygvf3(K, H, pi, incl, phi);
      return;
    default:
      throw "Wrong homology algorithm requested.";
  }
}

}  // namespace quarn::homology
