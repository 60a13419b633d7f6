#pragma once
// The check of a tight basis by the gradient vector field itself: in every dimension as many
// cycles as generators, every cycle a cycle (dz = 0) of cells of its dimension, its class pi(z)
// the one recorded, and the classes independent over Z_2, hence a basis. A failed check is an
// error, never a printed basis.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "cells/complexinterface.h"
#include "support/threadpool.h"
#include "tight/classbasis.h"
#include "tight/tightresult.h"

namespace quarn::homology {

// The first failure of the checks of one cycle z of dimension d that need neither pi nor the
// other cycles (its cells, then dz = 0), or nullptr. Sorts instead of marking the complex's
// cells, so that threads check cycles at once without an array of the complex's size each.
template <class complex>
const char* cyclefailure(const complex& K, int d, const tightcycle& z,
                         std::vector<std::pair<std::uint32_t, std::uint32_t>>& seen,
                         std::vector<std::uint32_t>& faces) {
  // A cell is checked for its dimension before it is looked for among the cells before it, so
  // the first cell that is wrong either way names the failure.
  seen.clear();
  for (std::uint32_t i = 0; i < z.cells.size(); ++i) seen.push_back({z.cells[i], i});
  std::sort(seen.begin(), seen.end());
  std::size_t repeat = z.cells.size();  // the first place of a cell met earlier in z
  for (std::size_t k = 1; k < seen.size(); ++k)
    if (seen[k].first == seen[k - 1].first && seen[k].second < repeat) repeat = seen[k].second;
  const auto cells = static_cast<std::uint32_t>(K.size());
  for (std::size_t i = 0; i < z.cells.size(); ++i) {
    const std::uint32_t c = z.cells[i];
    if (c >= cells || K.dim(static_cast<int>(c)) != d)
      return "Tight representatives: a cell of a wrong dimension.";
    if (i == repeat) return "Tight representatives: a cell twice in a cycle.";
  }
  faces.clear();
  for (const std::uint32_t c : z.cells)
    for (const std::uint32_t f : K.boundary(static_cast<int>(c))) faces.push_back(f);
  std::sort(faces.begin(), faces.end());
  for (std::size_t k = 0; k < faces.size();) {
    std::size_t e = k;
    while (e < faces.size() && faces[e] == faces[k]) ++e;
    if ((e - k) & 1) return "Tight representatives: a cycle with a boundary.";
    k = e;
  }
  return nullptr;
}

// Throws the first failure found. `counts[d]` is the number of generators of dimension d, whose
// printed indices start at the sum of the counts below d; `classof(cells)` is pi of a chain. The
// checks of the cells and of dz run on the threads of `pool`, if given; pi, on one thread, and
// the failure thrown are those of a check of the cycles one by one.
template <class complex, class classfunction>
void certifytight(const complex& K, const std::vector<int>& counts, const tightresult& R,
                  classfunction&& classof, threadpool* pool = nullptr) {
  if (R.cycles.size() > counts.size() && !R.cycles[counts.size()].empty())
    throw "Tight representatives: a cycle of a dimension without generators.";
  int first = 0;
  std::vector<const char*> failure;
  for (std::size_t d = 0; d < counts.size(); ++d) {
    const std::vector<tightcycle> none;
    const std::vector<tightcycle>& cycles = d < R.cycles.size() ? R.cycles[d] : none;
    if (static_cast<int>(cycles.size()) != counts[d])
      throw "Tight representatives: not as many cycles as generators.";
    failure.assign(cycles.size(), nullptr);
    const auto n = static_cast<long long>(cycles.size());
    const auto check = [&](long long b, long long e) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
      std::vector<std::uint32_t> faces;
      for (long long j = b; j < e; ++j)
        failure[static_cast<std::size_t>(j)] =
            cyclefailure(K, static_cast<int>(d), cycles[static_cast<std::size_t>(j)], seen, faces);
    };
    if (pool && pool->size() > 1)
      pool->parallelfor(0, n, n / (8LL * pool->size()) + 1, check);
    else
      check(0, n);
    classbasis basis;
    for (std::size_t j = 0; j < cycles.size(); ++j) {
      const tightcycle& z = cycles[j];
      if (failure[j]) throw failure[j];
      if (classof(z.cells) != z.classes)
        throw "Tight representatives: a class other than pi of its cycle.";
      for (const int g : z.classes)
        if (g < first || g >= first + counts[d])
          throw "Tight representatives: a class of a wrong dimension.";
      if (!basis.add(z.classes)) throw "Tight representatives: the classes are not independent.";
    }
    first += counts[d];
  }
}

}  // namespace quarn::homology
