#pragma once
// The algebra's share of a computation's context: the modulus of every `modint`, the random
// source of the pivots of the matrix reduction, and the texts of the ring's name. A computation
// reads the one installed on its thread (see `cells/computationcontext.h`, which installs all
// the layers' shares together); a thread with none installed has one of its own, with modulus 0
// and the pivot sequence at its start, as a program run begins. So two computations in two
// threads never share a modulus or a pivot sequence.

#include "algebra/randomsource.h"

namespace quarn::homology {

class algebracontext {
 public:
  // The modulus p of every modint: 0 (integers) or a prime up to 32749. Changed only by
  // `setmodulus`.
  int modulus = 0;
  // The source drawn from by `findcolumn`, `findrow` and `prereduce` of sparsematrix.
  randomsource pivots;
  // `ringname` and `ringsymbol` keep their texts here, with the modulus they were made for.
  char name[32] = {};
  char symbol[32] = {};
  int namefor = -1;  // no modulus is negative: the first call makes the text
  int symbolfor = -1;

  // The context installed on the current thread, or the thread's own. Constant time.
  static algebracontext& current();

  // Installs `c` on the current thread until this object goes, then puts back what was there.
  class scope {
   public:
    explicit scope(algebracontext& c) noexcept : previous(installed) { installed = &c; }
    ~scope() { installed = previous; }
    scope(const scope&) = delete;
    scope& operator=(const scope&) = delete;

   private:
    algebracontext* previous;
  };

 private:
  static inline thread_local algebracontext* installed = nullptr;
};

namespace detail {
// The context of a thread that has none installed; constant-initialised, so reading it costs no
// initialisation check.
inline thread_local algebracontext threadalgebra;
}  // namespace detail

inline algebracontext& algebracontext::current() {
  algebracontext* c = installed;
  return c ? *c : detail::threadalgebra;
}

// The pivot source of the current computation.
inline randomsource& currentpivots() { return algebracontext::current().pivots; }

}  // namespace quarn::homology
