/*
 * Computes each complex twice, on numbered cells and through homologygvf on the cells themselves,
 * and compares the generators and the maps pi, incl and phi as printed text. The text shows the
 * order in which cells are held, so the right cells in another order fail too. The identities of
 * the second result are then checked one by one, and a cell foreign to the complex must make that
 * check throw.
 */
#include "homology/cellapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/fixtures.h"

namespace quarn::homology {
namespace {

using testing::text;

// The adapter gives the field of the numbered path, cell for number, in the same orders, and its
// check agrees with the numbered one.
template <class cell>
void samefield(const std::string& input) {
  for (int algorithm : {0, 1, 2, 3}) {
    testing::gvf<cell> numbered;
    testing::readcomplex(input, numbered);
    currentpivots().reset();  // algorithm 3 draws its pivots: the same draws for both
    testing::compute(numbered, algorithm);
    filteredcomplex<cell> K;
    testing::readcomplex(input, K);
    hashset<cell> H(0);
    chainmap<cell> pi, incl, phi;
    currentpivots().reset();
    homologygvf(K, H, pi, incl, phi, algorithm, reporter());
    std::string generators;
    // The + goes before each generator but the first, as a chain prints, so the string can be
    // compared with the numbered generators.
    for (int k = 0; k < H.size(); ++k) generators += (k ? "+" : "") + text(H.element(k));
    EXPECT_EQ(generators, testing::text(numbered, numbered.generators)) << input << algorithm;
    EXPECT_EQ(text(pi), testing::text(numbered, numbered.pi)) << input << algorithm;
    EXPECT_EQ(text(incl), testing::text(numbered, numbered.incl)) << input << algorithm;
    EXPECT_EQ(text(phi), testing::text(numbered, numbered.phi)) << input << algorithm;
    for (const identitycheck& c : verifygvf(K, H, pi, incl, phi))
      EXPECT_TRUE(c.holds) << input << algorithm << c.identity;
  }
}

TEST(Cellapi, TheFieldOfTheNumberedPath) {
  samefield<simplex>("(0,1,2) (1,2,3) (0,2,3) (0,1,3)");
  samefield<cubecell>("[0,1]x[0] [1]x[0,1] [0,1]x[1] [0]x[0,1] [2,3]x[0]");
}

TEST(Cellapi, ACellOutsideTheComplexCannotBeChecked) {
  filteredcomplex<simplex> K;
  testing::readcomplex("(0,1)", K);
  hashset<simplex> H(0);
  // The maps stay empty, so this vertex in H is what the check must reject.
  H.insert(simplex(std::vector<int>{7}));
  const chainmap<simplex> none;
  EXPECT_EQ(testing::thrown([&] { verifygvf(K, H, none, none, none); }),
            "A cell of the field is not in the complex.");
}

}  // namespace
}  // namespace quarn::homology
