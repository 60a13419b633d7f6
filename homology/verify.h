#pragma once
// The check of a homology gradient vector field (--verify): the seven identities over Z_2, each
// computed from the maps themselves, compared as linear maps and reported in one line. A failed
// identity is a printed line, not an error: the run goes on.

#include "homology/chainmap.h"
#include "homology/filteredcomplex.h"
#include "homology/jsonresults.h"
#include "support/teestream.h"

namespace quarn::homology {

namespace detail {
inline void report(bool holds, const char* verified, const char* failed) {
  if (holds)
    textout << "Verified: '" << verified << "'.\n";
  else
    textout << "Failed to verify that '" << failed << "'.\n";
  if (resultsrecorder) resultsrecorder->addcheck(verified, holds);
}
}  // namespace detail

// Builds the boundary map of K into bd (expected empty) and tests the seven identities, printing
// one line each. Every product is computed in full: eleven compositions over whole domains.
template <class cell>
void verifygvf(const filteredcomplex<cell>& K, const hashset<cell>& H, const chainmap<cell>& pi,
               const chainmap<cell>& incl, const chainmap<cell>& phi, chainmap<cell>& bd) {
  using detail::report;
  boundarymap(K, bd);
  {
    chainmap<cell> A = compose(phi, bd);
    chainmap<cell> B = compose(A, phi);
    report(B == phi, "phi bd phi = phi", "phi pd phi = phi");
  }
  {
    chainmap<cell> A = compose(bd, phi);
    chainmap<cell> B = compose(A, bd);
    report(B == bd, "bd phi bd = bd", "bd phi pd = bd");
  }
  const chainmap<cell> Z;
  report(compose(phi, phi) == Z, "phi phi = 0", "phi phi = 0");
  {
    chainmap<cell> A = compose(bd, phi);
    chainmap<cell> C = compose(phi, bd);
    A.add(C);
    A.addidentity(K);
    C = compose(incl, pi);
    report(C == A, "i pi = id - bd phi - phi bd", "i pi = id - bd phi - phi bd");
  }
  {
    chainmap<cell> I;
    I.addidentity(H);
    report(compose(pi, incl) == I, "pi i = id_H", "pi i = id_H");
  }
  report(compose(pi, phi) == Z, "pi phi = 0", "pi phi = 0");
  report(compose(phi, incl) == Z, "phi i = 0", "phi i = 0");
}

}  // namespace quarn::homology
