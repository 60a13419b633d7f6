#pragma once
// What a computation changes beyond its own objects: the point registry of its cubical cells, the
// modulus and pivot source of its sparse algebra. A context holds them all; installed on the
// current thread for a scope, it is what every cell, modint and matrix reduction on that thread
// reads until the scope ends. The programs install one per run; the Python module one per
// complex. Two computations under two contexts in two threads give the results each gives alone,
// since they share nothing. A fresh context starts as a program run does: no points, modulus 0,
// the pivot sequence at its start.
//
// The rest of what a computation is given travels with its calls: where it reports (the
// `reporter` of support/reporter.h), how it is stopped (support/stopcheck.h, thread-local), and
// its composed error texts (support/errortext.h, thread-local, since they must outlive the
// unwinding past every scope).

#include "algebra/algebracontext.h"
#include "cells/pointregistry.h"

namespace quarn::homology {

class computationcontext {
 public:
  computationcontext() = default;
  computationcontext(const computationcontext&) = delete;
  computationcontext& operator=(const computationcontext&) = delete;

  pointregistry points;
  algebracontext algebra;

  // Installs a context on the current thread until this object goes, then puts back what was
  // there. Scopes nest; each must end on the thread that made it.
  class scope {
   public:
    explicit scope(computationcontext& c) noexcept : points(c.points), algebra(c.algebra) {}
    scope(const scope&) = delete;
    scope& operator=(const scope&) = delete;

   private:
    pointregistry::scope points;
    algebracontext::scope algebra;
  };
};

}  // namespace quarn::homology
