// The two printers of a run: the text lines and the JSON document made from the same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "aw/awdiagonal.h"
#include "cells/simplex.h"
#include "homology/fixtures.h"
#include "homology/jsonresults.h"
#include "programs/jsonprinter.h"
#include "programs/textprinter.h"

namespace quarn::homology {
namespace {

using testing::capture;

// A complex computed with algorithm 2 and run through both printers as a program prints it: the
// generators, the seven identities and the A-W step.
struct printedrun {
  testing::gvf<simplex> g;
  jsonresults document;
  std::string text;

  // Follows the order of a program's run: read, compute, generators, checks, then the A-W step.
  // Both printers get the same objects, so text and document can be compared with one another.
  printedrun(const std::string& input, bool display, bool verify) {
    capture out(textout);
    {
      // The printers live in an inner block, so they are gone before the captured text is copied.
      textprinter printer(textout);
      jsonprinter json(document);
      testing::readcomplex(input, g);
      testing::compute(g, 2);
      printer.generators(g);
      json.generators(g);
      for (const identitycheck& c : verifygvf(*g.complex, g.generators, g.pi, g.incl, g.phi)) {
        printer.check(c);
        json.check(c);
      }
      // The callback receives each decomposition as a result and hands it to both printers.
      awdecomposition(g, display, verify, &awdiagonal, [&](const awresult<simplex>& r) {
        printer.decomposition(*g.complex, r);
        json.decomposition(*g.complex, r);
      });
      // The text printer holds the A-W lines back until it is flushed; without this call they
      // could be absent from the text.
      printer.flush();
    }
    text = out.str();
  }
};

TEST(Textprinter, TheLinesOfARunInOrder) {
  // The four triangles are the surface of a tetrahedron, a sphere, so there is one generator in
  // dimension 0 and one in dimension 2. The number in gen_1 is a position in the list, not a
  // dimension. With no generator in dimension 1 there are no products, and the last line ends
  // after the colon.
  const printedrun run("(0,1,2) (0,1,3) (0,2,3) (1,2,3)", true, true);
  EXPECT_EQ(run.text,
            "Homology representants (ordered by dimension):\n"
            "gen_0: (2)\n"
            "gen_1: (0,1,2)\n"
            "Verified: 'phi bd phi = phi'.\n"
            "Verified: 'bd phi bd = bd'.\n"
            "Verified: 'phi phi = 0'.\n"
            "Verified: 'i pi = id - bd phi - phi bd'.\n"
            "Verified: 'pi i = id_H'.\n"
            "Verified: 'pi phi = 0'.\n"
            "Verified: 'phi i = 0'.\n"
            "A-W diagonal of the cycle corresponding to (0,1,2):\n"
            "(0,1,2) -> (0) x (0,1,2) + (0,1) x (1,2) + (0,1,2) x (2)\n"
            "(1,2,3) -> (1) x (1,2,3) + (1,2) x (2,3) + (1,2,3) x (3)\n"
            "(0,2,3) -> (0) x (0,2,3) + (0,2) x (2,3) + (0,2,3) x (3)\n"
            "(0,1,3) -> (0) x (0,1,3) + (0,1) x (1,3) + (0,1,3) x (3)\n"
            "restricted to 1-dim:\n"
            "(0,1) x (1,2) + (1,2) x (2,3) + (0,2) x (2,3) + (0,1) x (1,3)\n"
            "its boundary: \n"
            "Verified: bd AW (0,1,2) = 0.\n"
            "A-W decomp of (0,1,2): \n");
}

TEST(Textprinter, FailedChecksAndTheSwitchesOfTheAwLines) {
  capture out(textout);
  {
    textprinter printer(textout);
    // The two strings differ so that the output shows which one a failed check prints: the second.
    printer.check({"phi bd phi = phi", "phi pd phi = phi", false});
    printer.check({"pi i = id_H", "pi i = id_H", true});
    testing::gvf<simplex> g;
    testing::readcomplex("(0,1,2)", g);
    testing::numbered(g);
    awresult<simplex> r;
    r.generator = testing::numberof(g, simplex(std::vector<int>{0, 1, 2}));
    printer.decomposition(*g.complex, r);  // neither display nor check: the last line only
    r.checked = true;
    // One pair left in the boundary makes it nonzero, which is what turns the check into a
    // failure.
    r.boundary.toggle(numberpair(0, 1));
    printer.decomposition(*g.complex, r);
    EXPECT_EQ(out.str(),
              "Failed to verify that 'phi pd phi = phi'.\n"
              "Verified: 'pi i = id_H'.\n");  // the A-W lines wait in the block
    printer.flush();
  }
  EXPECT_EQ(out.str(),
            "Failed to verify that 'phi pd phi = phi'.\n"
            "Verified: 'pi i = id_H'.\n"
            "A-W decomp of (0,1,2): \n"
            "Failed to verify that bd AW (0,1,2) = 0.\n"
            "A-W decomp of (0,1,2): \n");
}

TEST(Textprinter, GeneratorsByDimensionThenByPlaceAndMapsInTheirOrder) {
  testing::gvf<simplex> g;
  testing::readcomplex("(4,5) (6,7) (1)", g);
  const numberedcomplex<simplex>& N = testing::numbered(g);
  // Toggled out of order on purpose: the vertex (1) must still come first, and the two edges
  // follow by their place in the complex.
  for (const std::vector<int>& v : {std::vector<int>{4, 5}, {1}, {6, 7}})
    g.generators.toggle(testing::numberof(g, simplex(v)));
  g.pi.add(testing::numberof(g, simplex(std::vector<int>{1})), 0);
  capture out(textout);
  textprinter printer(textout);
  // The flags select the maps; the middle one is false, and only the titles of pi and phi appear.
  // These lines, like the generators, are expected without a flush.
  printer.maps(g, true, false, true);  // phi is empty: its title alone
  printer.generators(g);
  EXPECT_EQ(out.str(), "The projection map pi:\n(1) -> " + testing::text(N.cell(0)) +
                           "\n"
                           "The homology gradient vector field phi:\n"
                           "Homology representants (ordered by dimension):\n"
                           "gen_0: (1)\n"
                           "gen_1: (4,5)\n"
                           "gen_2: (6,7)\n");
}

TEST(Jsonprinter, TheDocumentOfARun) {
  // Two hollow triangles share the vertex 2: one component and two loops give the Betti numbers
  // [1, 2] and the generator indices 0 to 2.
  printedrun run("(0,1) (1,2) (0,2) (2,3) (3,4) (2,4)", false, true);  // two circles, no A-W
  // The constructor does not set this, so it is set by hand before writing. The list of
  // decompositions is then present but empty, as no generator has dimension 2.
  run.document.aw = true;
  std::ostringstream out;
  writejson(out, run.document);
  const std::string json = out.str();
  EXPECT_NE(json.find("\"betti\": [1, 2]"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"index\": 2, \"cell\": "), std::string::npos) << json;
  EXPECT_EQ(run.document.checks.size(), 7u);
  EXPECT_NE(json.find("\"decompositions\": []"), std::string::npos) << json;
}

TEST(Jsonprinter, ADecompositionNamesGeneratorsByTheirPrintedIndex) {
  // The torus: its 2-generator decomposes into the two products of its 1-generators.
  std::ifstream in(std::string(QUARN_EXAMPLES) + "/torus.sim");
  std::stringstream all;
  all << in.rdbuf();
  printedrun run(all.str(), false, true);
  ASSERT_EQ(run.document.decompositions.size(), 1u);
  const jsonresults::decomposition& d = run.document.decompositions[0];
  // Indices start at 0: the component is 0, the two loops are 1 and 2, and the 2-generator is 3.
  EXPECT_EQ(d.generator, 3);
  std::vector<std::pair<int, int>> products = d.products;
  // Sorted on a copy, so the test does not depend on the order in which the products are found.
  std::sort(products.begin(), products.end());
  EXPECT_EQ(products, (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}}));
  ASSERT_EQ(run.document.checks.size(), 8u);
  // The seven identities take places 0 to 6, so the boundary check of the A-W step is the eighth.
  EXPECT_EQ(run.document.checks[7].identity, "bd AW " + run.document.generators[3].cell + " = 0");
}

}  // namespace
}  // namespace quarn::homology
