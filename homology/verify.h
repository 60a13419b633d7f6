#pragma once
// The check of a homology gradient vector field (--verify): the seven identities over Z_2, each
// computed from the maps themselves and compared as linear maps. The check returns which identity
// holds and which does not, and prints nothing: a failed identity is a result, not an error, and
// the run goes on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "homology/numbermap.h"
#include "support/stopcheck.h"
#include "support/threadpool.h"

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

namespace detail {
// The map a after b as `compose` makes it, the images' order aside, which the comparisons ignore:
// each image is summed on a table of parities by cell number rather than toggled into a hashed
// chain, since on a big complex the images of pi and phi are long and their sums longer still
// before they cancel. With a pool, blocks of b's entries are summed at once, each on a table of
// its own, and taken into the result in b's order.
class checkcomposer {
 public:
  checkcomposer(std::size_t cells, threadpool* pool) : cells(cells), pool(pool) {}
  numbermap operator()(const numbermap& a, const numbermap& b) {
    numbermap result;
    const int n = b.size();
    const int threads = pool ? pool->size() : 1;
    const int grain = threads > 1 ? std::max(n / (4 * threads), 256) : std::max(n, 1);
    std::vector<std::vector<std::pair<std::uint32_t, numberchain>>> blocks(
        static_cast<std::size_t>((n + grain - 1) / grain));
    const auto sum = [&](long long first, long long last) {
      table t(cells);
      auto& images = blocks[static_cast<std::size_t>(first / grain)];
      for (long long k = first; k < last; ++k) {
        poll();
        numberchain r;
        t.sum(a, b.entryimage(static_cast<int>(k)), r);
        if (!r.empty()) images.emplace_back(b.entrycell(static_cast<int>(k)), std::move(r));
      }
    };
    if (threads > 1)
      pool->parallelfor(0, n, grain, sum);
    else if (n > 0)
      sum(0, n);
    for (auto& images : blocks)
      for (auto& [c, r] : images) result.image(c).swap(r);
    return result;
  }

 private:
  struct table {
    explicit table(std::size_t cells) : state(cells, 0) {}
    // r = the sum of a's images of the cells of `chain`.
    void sum(const numbermap& a, const numberchain& chain, numberchain& r) {
      touched.clear();
      for (const std::uint32_t y : chain)
        for (const std::uint32_t z : a.imageof(y)) {
          if (z >= state.size()) state.resize(static_cast<std::size_t>(z) + 1, 0);
          std::uint8_t& s = state[z];
          if (!(s & seen)) touched.push_back(z);
          s = static_cast<std::uint8_t>((s | seen) ^ odd);
        }
      for (const std::uint32_t z : touched) {
        if (state[z] & odd) r.toggle(z);
        state[z] = 0;
      }
    }
    static constexpr std::uint8_t odd = 1, seen = 2;
    std::vector<std::uint8_t> state;  // per cell: the parity so far, and whether it was touched
    std::vector<std::uint32_t> touched;
  };
  std::size_t cells;
  threadpool* pool;
};
}  // namespace detail

// Tests the seven identities on the numbered field of K and returns their outcomes in a fixed
// order; `checked`, if given, hears each outcome as soon as it is known; with `pool` the
// compositions run on its threads. Every product is computed
// in full: eleven compositions over whole domains, and the boundary map of K.
template <class complex>
std::vector<identitycheck> verifygvf(
    const complex& K, const numberchain& H, const numbermap& pi, const numbermap& incl,
    const numbermap& phi, const std::function<void(const identitycheck&)>& checked = nullptr,
    threadpool* pool = nullptr) {
  std::vector<identitycheck> outcomes;
  outcomes.reserve(7);
  const auto record = [&](bool holds, const char* identity, const char* failedtext) {
    outcomes.push_back({identity, failedtext, holds});
    if (checked) checked(outcomes.back());
  };
  numbermap bd;
  boundarymap(K, bd);
  detail::checkcomposer compose(static_cast<std::size_t>(K.size()), pool);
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
