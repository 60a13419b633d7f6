#pragma once
// The check of a homology gradient vector field (--verify): the seven identities over Z_2, each
// computed from the maps themselves and compared as linear maps. The check returns which identity
// holds and which does not, and prints nothing: a failed identity is a result, not an error, and
// the run goes on.

#include <cstdint>
#include <functional>
#include <vector>

#include "homology/numbermap.h"

namespace quarn::homology {

// The outcome of one identity. `identity` names it as a "Verified:" line does; `failedtext` is
// how the failure line names it (two of them spell bd as "pd" there).
struct identitycheck {
  const char* identity;
  const char* failedtext;
  bool holds;
};

// bd += the boundary map of K: every cell with a non-empty boundary, in increasing filter order,
// maps to its faces in face order. Faces have lower numbers than their cells, so each is
// processed before the cells it bounds.
template <class complex>
void boundarymap(const complex& K, numbermap& bd) {
  for (int i = 0; i < K.size(); ++i)
    for (const std::uint32_t f : K.boundary(i)) bd.add(static_cast<std::uint32_t>(i), f);
}

// Tests the seven identities on the numbered field of K and returns their outcomes in a fixed
// order; `checked`, if given, hears each outcome as soon as it is known. Every product is computed
// in full: eleven compositions over whole domains, and the boundary map of K.
template <class complex>
std::vector<identitycheck> verifygvf(
    const complex& K, const numberchain& H, const numbermap& pi, const numbermap& incl,
    const numbermap& phi, const std::function<void(const identitycheck&)>& checked = nullptr) {
  std::vector<identitycheck> outcomes;
  outcomes.reserve(7);
  const auto record = [&](bool holds, const char* identity, const char* failedtext) {
    outcomes.push_back({identity, failedtext, holds});
    if (checked) checked(outcomes.back());
  };
  numbermap bd;
  boundarymap(K, bd);
  {
    numbermap A = compose(phi, bd);
    numbermap B = compose(A, phi);
    record(B == phi, "phi bd phi = phi", "phi pd phi = phi");
  }
  {
    numbermap A = compose(bd, phi);
    numbermap B = compose(A, bd);
    record(B == bd, "bd phi bd = bd", "bd phi pd = bd");
  }
  const numbermap Z;
  record(compose(phi, phi) == Z, "phi phi = 0", "phi phi = 0");
  {
    numbermap A = compose(bd, phi);
    numbermap C = compose(phi, bd);
    A.add(C);
    A.addidentity(K.size());
    C = compose(incl, pi);
    record(C == A, "i pi = id - bd phi - phi bd", "i pi = id - bd phi - phi bd");
  }
  {
    numbermap I;
    I.addidentity(H);
    record(compose(pi, incl) == I, "pi i = id_H", "pi i = id_H");
  }
  record(compose(pi, phi) == Z, "pi phi = 0", "pi phi = 0");
  record(compose(phi, incl) == Z, "phi i = 0", "phi i = 0");
  return outcomes;
}

}  // namespace quarn::homology
