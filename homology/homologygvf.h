#pragma once
// The selector of the homology algorithms (option -a), on a numbered complex. Callers that hold
// a filtered complex and want the results as sets and maps of cells use homology/cellapi.h.

#include <cstdint>

#include "homology/homologygvf0.h"
#include "homology/homologygvf1.h"
#include "homology/homologygvf2.h"
#include "homology/homologygvf3.h"
#include "homology/numberedcomplex.h"
#include "support/reporter.h"

namespace quarn::homology {

// Runs algorithm `algorithm` on K; an algorithm that does not exist is rejected before anything
// is printed.
template <class complex>
void homologygvf(const complex& K, numberchain& H, numbermap& pi, numbermap& incl, numbermap& phi,
                 int algorithm, const reporter& report) {
  static_assert(iscomplexmodel<complex>, "the algorithms need a model of the complex interface");
  switch (algorithm) {
    case 0:
      homologygvf0(K, H, pi, incl, phi, report);
      return;
    case 1:
      homologygvf1(K, H, pi, incl, phi, report);
      return;
    case 2:
      homologygvf2(K, H, pi, incl, phi, report);
      return;
    case 3:
      homologygvf3(K, H, pi, incl, phi, report);
      return;
    default:
      throw "Wrong homology algorithm requested.";
  }
}

}  // namespace quarn::homology
