#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "aw/awdecomposition.h"
#include "aw/gridaw.h"
#include "aw/serrediagonal.h"
#include "aw/subdivisiondiagonal.h"
#include "capture.h"
#include "cells/cubecell.h"
#include "homology/fixtures.h"
#include "homology/gridrun.h"
#include "support/threadpool.h"

namespace quarn::homology {
namespace {

using testing::compute;
using testing::gvf;
using testing::readcomplex;

// Everything a result holds, in its order, as one text.
template <class cell>
std::string whole(const numberedcomplex<cell>& K, const awresult<cell>& r) {
  std::ostringstream out;
  out << generatorcell(K, r) << " kept " << r.kept << ":";
  for (const std::uint64_t p : r.restricted) out << " " << p;
  out << " | checked " << r.checked << ":";
  for (const std::uint64_t p : r.boundary) out << " " << p;
  out << " | ";
  for (const std::uint64_t p : r.decomposition) out << " " << p;
  for (const auto& [x, T] : r.cycle) out << "\n  " << x << " -> " << T;
  return out.str();
}

bitimage randomimage(int side, double p, unsigned seed) {
  bitimage b;
  b.shape = {side, side, side};
  b.clear();
  std::mt19937 random(seed);
  std::bernoulli_distribution present(p);
  for (std::int64_t v = 0; v < b.voxels(); ++v)
    if (present(random)) b.set(v);
  return b;
}

std::string randomvoxels(int k, int percent, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j)
      for (int l = 0; l < k; ++l)
        if (static_cast<int>(random() % 100) < percent)
          out +=
              "(" + std::to_string(i) + "," + std::to_string(j) + "," + std::to_string(l) + ")\n";
  return out;
}

// The A-W step on the numbered maps, with the display and the check, on one thread and on several:
// the same results in the same order, for both cubical diagonals (the subdivision's reads the
// point numbers, which the workers must find in the run's registry).
TEST(Awthreads, TheNumberedMapsGiveTheResultsOfOneThread) {
  for (const awdiagonalof<cubecell> diagonal : {&serre::awdiagonal, &subdivision::awdiagonal}) {
    gvf<cubecell> g;
    readcomplex(randomvoxels(8, 85, 5), g);
    compute(g, 2);
    const numberedcomplex<cubecell>& K = *g.complex;
    for (const bool shown : {false, true}) {
      std::vector<std::string> alone, shared;
      awdecomposition(g, shown, shown, diagonal,
                      [&](const awresult<cubecell>& r) { alone.push_back(whole(K, r)); });
      threadpool pool(5);
      awdecomposition(
          g, shown, shown, diagonal,
          [&](const awresult<cubecell>& r) { shared.push_back(whole(K, r)); }, true, &pool);
      EXPECT_GT(alone.size(), 3u);
      EXPECT_EQ(shared, alone) << shown;
    }
  }
}

// The same on an image's grid field, with more 2-generators than one window of results holds.
TEST(Awthreads, TheGridMapsGiveTheResultsOfOneThread) {
  gridresult result;
  result.image = randomimage(27, 0.9, 2);
  homologyrequest request;
  request.reduce = true;
  request.pi = request.incl = request.phi = false;
  computegridfield(result, request, reporter());
  std::vector<std::string> alone;
  {
    gridawcomplex A(result);
    gridawdecomposition(A, false, false, &serre::awdiagonal, [&](const awresult<cubecell>& r) {
      alone.push_back(whole(A.complex(), r));
    });
  }
  EXPECT_GT(alone.size(), 1024u);  // more than a window
  for (const int threads : {2, 7}) {
    threadpool pool(threads);
    gridawcomplex A(result, &pool);
    std::vector<std::string> shared;
    gridawdecomposition(
        A, false, false, &serre::awdiagonal,
        [&](const awresult<cubecell>& r) { shared.push_back(whole(A.complex(), r)); }, &pool);
    EXPECT_EQ(shared, alone) << threads;
  }
}

// Maps whose cycle of one generator fails: the results before it arrive in order, then its
// failure is thrown, whatever the threads did after it.
struct failingmaps {
  static constexpr bool denseproducts = false;
  static constexpr bool cyclesums = false;
  const numberedmaps& maps;
  std::uint32_t failing;
  const numberchain& incl(std::uint32_t h) const {
    if (h == failing) throw "The cycle failed.";
    return maps.incl(h);
  }
  const numberchain& pi(std::uint32_t x) const { return maps.pi(x); }
};

TEST(Awthreads, AFailureEndsTheStepAfterTheResultsBeforeIt) {
  gvf<cubecell> g;
  readcomplex(randomvoxels(8, 85, 5), g);
  compute(g, 2);
  const numberedcomplex<cubecell>& K = *g.complex;
  std::vector<std::uint32_t> twos;
  for (const std::uint32_t h : g.generators)
    if (K.dim(static_cast<int>(h)) == 2) twos.push_back(h);
  ASSERT_GT(twos.size(), 3u);
  const numberedmaps maps{g.pi, g.incl};
  for (const std::size_t at : {std::size_t{0}, twos.size() / 2, twos.size() - 1})
    for (const int threads : {1, 4}) {
      threadpool pool(threads);
      std::vector<std::uint32_t> seen;
      const std::string error = testing::thrown([&] {
        awdecompositionon(
            pool, K, g.generators,
            [&] {
              return failingmaps{maps, twos[at]};
            },
            false, false, &serre::awdiagonal,
            [&](const awresult<cubecell>& r) { seen.push_back(r.generator); });
      });
      EXPECT_EQ(error, "The cycle failed.");
      EXPECT_EQ(seen, std::vector<std::uint32_t>(twos.begin(), twos.begin() + at))
          << at << " " << threads;
    }
}

}  // namespace
}  // namespace quarn::homology
