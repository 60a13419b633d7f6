#include "cells/computationcontext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aw/awdecomposition.h"
#include "aw/subdivisiondiagonal.h"
#include "cells/cubecell.h"
#include "homology/cellapi.h"
#include "homology/fixtures.h"
#include "homology/homologygvf.h"
#include "support/stopcheck.h"

namespace quarn::homology {
namespace {

using testing::readcomplex;

std::string example(const char* name) {
  std::ifstream in(std::string(QUARN_EXAMPLES) + "/" + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One whole computation under a fresh context: the generators of algorithm 3 (the modulus and
// the pivot sequence), their cycles and the points the subdivision diagonal of each cycle
// registers, as text.
std::string computed(const std::string& cells) {
  computationcontext context;
  const computationcontext::scope installed(context);
  filteredcomplex<cubecell> K;
  readcomplex(cells, K);
  hashset<cubecell> H;
  chainmap<cubecell> pi, incl, phi;
  homologygvf(K, H, pi, incl, phi, 3, reporter{});
  std::ostringstream out;
  for (int k = 0; k < H.size(); ++k) {
    out << H.element(k) << ": " << incl.imageof(H.element(k)) << "\n";
    if (H.element(k).dim() == 2)
      out << awdiagonalofchain(incl.imageof(H.element(k)), &subdivision::awdiagonal) << "\n";
  }
  out << currentpoints().size(3) << " points, modulus " << currentmodulus() << "\n";
  return out.str();
}

// Each thread under its own context computes what it computes alone; with shared points, modulus
// or pivots the interleaving would change the generators, the diagonals or the point counts.
TEST(Computationcontext, TwoThreadsGiveTheResultsOfOneAfterTheOther) {
  const std::string inputs[] = {example("box.cub"), example("torus4d.cub"), example("torus.cub"),
                                example("sphere.cub")};
  std::vector<std::string> alone;
  for (const std::string& cells : inputs) alone.push_back(computed(cells));
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> together(std::size(inputs));
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < std::size(inputs); ++k)
      threads.emplace_back([&, k] { together[k] = computed(inputs[k]); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(together, alone);
  }
}

// A fresh context starts as a program run does, and scopes nest.
TEST(Computationcontext, FreshContextsStartAsARunAndNest) {
  computationcontext outer, inner;
  const computationcontext::scope a(outer);
  setmodulus(5);
  const int first = currentpivots().next();
  {
    const computationcontext::scope b(inner);
    EXPECT_EQ(currentmodulus(), 0);
    EXPECT_STREQ(ringsymbol(), "Z");
    EXPECT_EQ(currentpivots().next(), first);  // the sequence from its start
    EXPECT_EQ(&currentpoints(), &inner.points);
  }
  EXPECT_EQ(currentmodulus(), 5);
  EXPECT_STREQ(ringsymbol(), "Z_5");
  EXPECT_NE(currentpivots().next(), first);
}

// A stop check that throws ends a computation at a poll point; the computation leaves nothing
// installed behind, and a computation without a check runs to its end.
TEST(Stopcheck, AThrowingCheckStopsEveryAlgorithm) {
  struct stopped {};
  const std::string cells = example("torus4d.cub");
  for (int algorithm = 0; algorithm <= 3; ++algorithm) {
    computationcontext context;
    const computationcontext::scope installed(context);
    filteredcomplex<cubecell> K;
    readcomplex(cells, K);
    int checks = 0;
    auto check = [](void* count) {
      if (++*static_cast<int*>(count) == 2) throw stopped{};
    };
    {
      // Every poll reads the clock, and the clock is always past the zero interval.
      const stopcheck stop(check, &checks, stopcheck::clock::duration::zero());
      const auto runs = [&] {
        for (int run = 0; run < 10000; ++run) {
          hashset<cubecell> H;
          chainmap<cubecell> pi, incl, phi;
          homologygvf(K, H, pi, incl, phi, algorithm, reporter{});
        }
      };
      EXPECT_THROW(runs(), stopped) << algorithm;
    }
    EXPECT_EQ(checks, 2);
    poll(stopcheck::pollsteps);  // nothing installed any more: no check runs
    EXPECT_EQ(checks, 2);
  }
}

// Composed error texts live per thread: another thread's error does not overwrite them.
TEST(Errortext, StaysValidWhileAnotherThreadComposesOne) {
  const char* mine = errortext("Cannot open the file 'a'.");
  std::thread([] { errortext("Cannot open the file 'b'."); }).join();
  EXPECT_STREQ(mine, "Cannot open the file 'a'.");
}

}  // namespace
}  // namespace quarn::homology
