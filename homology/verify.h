#pragma once
// The check of a homology gradient vector field (--verify): the seven identities over Z_2, each
// computed from the maps themselves, compared as linear maps and reported in one line. A failed
// identity is a printed line, not an error: the run goes on.

#include <cstdint>

#include "homology/chainmap.h"
#include "homology/filteredcomplex.h"
#include "homology/jsonresults.h"
#include "homology/numberedcomplex.h"
#include "homology/numbermap.h"
#include "support/reporter.h"

namespace quarn::homology {

namespace detail {
inline void report(const reporter& out, bool holds, const char* verified, const char* failed) {
  if (holds)
    out.messages << "Verified: '" << verified << "'.\n";
  else
    out.messages << "Failed to verify that '" << failed << "'.\n";
  if (resultsrecorder) resultsrecorder->addcheck(verified, holds);
}
}  // namespace detail

// bd += the boundary map of K: every cell with a non-empty boundary, in increasing filter order,
// maps to its faces in face order. Faces have lower numbers than their cells, so each is
// processed before the cells it bounds.
template <class complex>
void boundarymap(const complex& K, numbermap& bd) {
  for (int i = 0; i < K.size(); ++i)
    for (const std::uint32_t f : K.boundary(i)) bd.add(static_cast<std::uint32_t>(i), f);
}

// Tests the seven identities on the numbered field of K, printing one line each. Every product
// is computed in full: eleven compositions over whole domains, and the boundary map of K.
template <class complex>
void verifygvf(const complex& K, const numberchain& H, const numbermap& pi, const numbermap& incl,
               const numbermap& phi, const reporter& out) {
  using detail::report;
  numbermap bd;
  boundarymap(K, bd);
  {
    numbermap A = compose(phi, bd);
    numbermap B = compose(A, phi);
    report(out, B == phi, "phi bd phi = phi", "phi pd phi = phi");
  }
  {
    numbermap A = compose(bd, phi);
    numbermap B = compose(A, bd);
    report(out, B == bd, "bd phi bd = bd", "bd phi pd = bd");
  }
  const numbermap Z;
  report(out, compose(phi, phi) == Z, "phi phi = 0", "phi phi = 0");
  {
    numbermap A = compose(bd, phi);
    numbermap C = compose(phi, bd);
    A.add(C);
    A.addidentity(K.size());
    C = compose(incl, pi);
    report(out, C == A, "i pi = id - bd phi - phi bd", "i pi = id - bd phi - phi bd");
  }
  {
    numbermap I;
    I.addidentity(H);
    report(out, compose(pi, incl) == I, "pi i = id_H", "pi i = id_H");
  }
  report(out, compose(pi, phi) == Z, "pi phi = 0", "pi phi = 0");
  report(out, compose(phi, incl) == Z, "phi i = 0", "phi i = 0");
}

// The numbers of the cells of a cell chain; a cell outside K cannot be checked against it.
template <class cell>
numberchain numbersof(const filteredcomplex<cell>& K, const hashset<cell>& chain) {
  numberchain numbers;
  for (int k = 0; k < chain.size(); ++k) {
    const int n = K.number(chain.element(k));
    if (n < 0) throw "A cell of the field is not in the complex.";
    numbers.toggle(static_cast<std::uint32_t>(n));
  }
  return numbers;
}

template <class cell>
numbermap numbersof(const filteredcomplex<cell>& K, const chainmap<cell>& m) {
  numbermap numbers;
  for (int k = 0; k < m.size(); ++k) {
    const int n = K.number(m.entrycell(k));
    if (n < 0) throw "A cell of the field is not in the complex.";
    numbers.image(static_cast<std::uint32_t>(n)) = numbersof(K, m.entryimage(k));
  }
  return numbers;
}

// The same check for a field of cells of a closed filtered complex; bd (expected empty) receives
// the boundary map of K.
template <class cell>
void verifygvf(const filteredcomplex<cell>& K, const hashset<cell>& H, const chainmap<cell>& pi,
               const chainmap<cell>& incl, const chainmap<cell>& phi, chainmap<cell>& bd,
               const reporter& out = programreporter()) {
  boundarymap(K, bd);
  const numberedcomplex<cell> N(K);
  verifygvf(N, numbersof(K, H), numbersof(K, pi), numbersof(K, incl), numbersof(K, phi), out);
}

}  // namespace quarn::homology
