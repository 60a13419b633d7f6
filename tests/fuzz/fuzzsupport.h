#pragma once
// What the fuzz targets share: how a value is written, a failed property that aborts with its
// description (libFuzzer, and the replay driver, report the abort as a finding), the known error
// texts of the readers, a fresh point registry per input, and a bound on the size of a closure so
// that an input cannot ask for more cells than a fuzz run can afford.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <sstream>
#include <string>

#include "cells/cubecell.h"
#include "cells/pointregistry.h"
#include "cells/simplex.h"

namespace quarn::homology::fuzzing {

// The text that `out << x` writes.
template <class T>
std::string written(const T& x) {
  std::ostringstream out;
  out << x;
  return out.str();
}

// Aborts with `what` on the standard error stream unless `holds`.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Aborts unless `text` is one of `known`: a thrown text that no part of the code base throws
// would reach the user as a message nobody wrote.
inline void expectknown(const char* text, std::initializer_list<const char*> known) {
  check(text != nullptr, "a null text was thrown");
  for (const char* k : known)
    if (std::strcmp(text, k) == 0) return;
  std::fprintf(stderr, "unexpected error text: '%s'\n", text);
  std::abort();
}

// The texts the simplex reader may throw.
inline void expectsimplexerror(const char* text) {
  expectknown(
      text, {"Simplex reading error: ')' expected.\n", "Simplex reading error: wrong vertices.\n"});
}

// The texts the cubical reader may throw, the registry's included.
inline void expectcubeerror(const char* text) {
  expectknown(text, {"Can't read a cubical cell.", "An interval expected for a cubical cell.",
                     "Can't read a full cube.", "Too high dimension of a cubical cell.",
                     "Dimension too high.", "Too high coordinate of a full cube."});
}

// Gives the thread's point registry a fresh start. The programs never reset it, but a fuzz run
// executes millions of inputs in one process: without this the registry would grow with every
// input and each input would see the points of all earlier ones. No cell made before the call may
// be used after it.
inline void resetregistry() {
  pointregistry old;
  currentpoints().swap(old);  // the old points go with `old`
}

// The number of cells in the closure of c, or `limit` if that is more: 3^d for a cubical cell of
// dimension d, 2^(d+1) - 1 for a simplex of dimension d.
inline long long closurecells(const cubecell& c, long long limit) {
  long long n = 1;
  for (int i = 0; i < c.dim() && n < limit; ++i) n *= 3;
  return n < limit ? n : limit;
}
inline long long closurecells(const simplex& s, long long limit) {
  long long n = 1;
  for (int i = 0; i <= s.dim() && n <= limit; ++i) n *= 2;
  return n - 1 < limit ? n - 1 : limit;
}

}  // namespace quarn::homology::fuzzing
