#pragma once
// The registry of integer points, one `pointset` per space dimension 1 to 25, in which a
// `cubecell` keeps its two corners as point numbers. A dimension's set is created on its first
// use (blocks of 1024 points); nothing is ever removed, so a point keeps its number and its
// coordinates stay where they are as long as the registry lives.
//
// Cells are read against the registry of the current computation: the one installed on the
// current thread (`pointregistry::scope`, usually through `computationcontext`), or, where none
// is, the thread's own, which lives as long as the thread. The programs install one per run; a
// library caller keeps one per complex and installs it for every call that makes, hashes, prints
// or reads its cells, so each complex's points are freed with it and two complexes can be worked
// on in two threads at once. A cell must be used under the registry it was made in. A fresh,
// empty registry numbers the points exactly as a program run on the same cells does.
//
// Point numbers are observable (the subdivision of cubes into simplices orders vertices by
// them), so the order of registration is part of the behaviour: only the operations that make a
// non-empty cubical cell register points (left corner first, then the right corner), and the
// subdivision code itself.

#include <memory>

#include "cells/limits.h"
#include "cells/pointset.h"

namespace quarn::homology {

class pointregistry {
 public:
  constexpr pointregistry() = default;
  pointregistry(const pointregistry&) = delete;
  pointregistry& operator=(const pointregistry&) = delete;

  // The number of the point p (n coordinates) in dimension n, registering it if it is new.
  // Amortised constant time. n must be 1 .. 25 ("Dimension too high." above, "Dimension too
  // low." below); fails with "Too many points." once a dimension reaches 2^26 points.
  int number(int n, const int* p) {
    if (n > maxspacedim) throw "Dimension too high.";
    if (n < 1) throw "Dimension too low.";
    std::unique_ptr<pointset>& s = sets[n];
    if (!s) {
      s = std::make_unique<pointset>(registryblocksize);
      s->setdimension(n);
    }
    const int k = s->insert(p);
    if (k >= maxpointcount) throw "Too many points.";
    return k;
  }

  // The coordinates of point k of dimension n, or nullptr if that dimension has no points yet or
  // k is not a point number of it. Constant time; the pointer stays valid while the registry
  // lives.
  const int* coords(int n, int k) const {
    if (n < 1 || n > maxspacedim || !sets[n]) return nullptr;
    return sets[n]->coords(k);
  }

  // The number of points registered in dimension n (0 for a dimension not in use).
  int size(int n) const {
    if (n < 1 || n > maxspacedim || !sets[n]) return 0;
    return sets[n]->size();
  }

  // Exchanges the points of the two registries in constant time; coordinate pointers stay valid
  // and move with their points. Every cell made under one registry must be used under it only.
  void swap(pointregistry& other) noexcept {
    for (int n = 0; n <= maxspacedim; ++n) sets[n].swap(other.sets[n]);
  }

  // The registry of the current computation: the one installed on this thread, else the
  // thread's own. Constant time.
  static pointregistry& current() {
    pointregistry* r = installed;
    return r ? *r : threadown();
  }

  // Installs a registry on the current thread until this object goes, then puts back what was
  // there.
  class scope {
   public:
    explicit scope(pointregistry& r) noexcept : previous(installed) { installed = &r; }
    ~scope() { installed = previous; }
    scope(const scope&) = delete;
    scope& operator=(const scope&) = delete;

   private:
    pointregistry* previous;
  };

 private:
  // Out of line from `current`, which stays a load and a branch: the thread's own registry has
  // a destructor, so reaching it costs an initialisation check.
  static pointregistry& threadown();

  static inline thread_local pointregistry* installed = nullptr;

  std::unique_ptr<pointset> sets[maxspacedim + 1];  // indexed by dimension; entry 0 unused
};

inline pointregistry& pointregistry::threadown() {
  static thread_local pointregistry own;
  return own;
}

// The registry of the current computation.
inline pointregistry& currentpoints() { return pointregistry::current(); }

// The number of the point p of dimension n in the current registry, registering it if it is new.
inline int pointnumber(int n, const int* p) { return pointregistry::current().number(n, p); }

// The coordinates of point k of dimension n in the current registry, or nullptr if there is none.
inline const int* pointcoords(int n, int k) { return pointregistry::current().coords(n, k); }

}  // namespace quarn::homology
