/*
 * Runs homology algorithms 0 to 3 on small simplicial and cubical complexes and compares the
 * generators and the maps pi, incl and phi with each other, with stated Betti numbers and with
 * texts written out by hand. A typical test fills a gvf with readcomplex, which also supplies the
 * missing faces, calls compute to add the results, and then inspects them with text,
 * countbydimension or verification. Printed output is judged through capture objects that are set
 * up on textout and progressout before the call. Errors arrive as thrown const char*, so the tests
 * catch that type and compare the message. Later tests call verifygvf, reportwrongpi and gvfframe
 * directly.
 */
#include "homology/homologygvf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/fixtures.h"

namespace quarn::homology {
namespace {

using testing::allverified;
using testing::capture;
using testing::compute;
using testing::countbydimension;
using testing::generatortexts;
using testing::gvf;
using testing::numbered;
using testing::numberof;
using testing::readcomplex;
using testing::text;
using testing::verification;

// A file that cannot be opened raises no error here: nothing is inserted and the result is an
// empty string. EveryExampleStatesItsBettiNumbers then fails with the file's name, since an empty
// text states no numbers.
std::string readfile(const std::string& name) {
  std::ifstream in(std::string(QUARN_EXAMPLES) + "/" + name);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The Betti numbers that the comment at the top of an example file states.
std::vector<int> statedbetti(const std::string& contents) {
  std::smatch line;
  // The match starts at a semicolon and cannot cross a line end, so the numbers must stand on the
  // same comment line as the words "Betti numbers".
  std::regex pattern(";[^\n]*Betti numbers[^\n]*");
  if (!std::regex_search(contents, line, pattern)) return {};
  std::vector<int> betti;
  std::string l = line.str();
  // Only the values are kept, in the order they are written, so a line must list them from b0
  // upwards without gaps. Zeros at the end are dropped: "b0 = 1, b1 = 0, b2 = 0" gives {1}. A line
  // of zeros alone would give the same empty result as no line.
  std::regex number("b(\\d+) = (\\d+)");
  for (auto it = std::sregex_iterator(l.begin(), l.end(), number); it != std::sregex_iterator();
       ++it)
    betti.push_back(std::stoi((*it)[2]));
  while (!betti.empty() && betti.back() == 0) betti.pop_back();
  return betti;
}

// Random top cells of one dimension, so that every file passes the filter check.
std::string randomtriangles(unsigned seed, int vertices, int count) {
  // The generator's sequence is fixed by the standard and the remainder is taken directly, without
  // a library distribution, so a seed gives the same complex on every platform.
  std::mt19937 random(seed);
  std::ostringstream out;
  for (int k = 0; k < count; ++k) {
    int a = random() % vertices, b = random() % vertices, c = random() % vertices;
    // A triple with a repeated vertex is no triangle and is skipped, not drawn again, so count is
    // an upper bound. The same triangle may also be written twice.
    if (a == b || b == c || a == c) continue;
    int v[3] = {a, b, c};
    // Vertices are written in ascending order, because a cell such as (2,1) is a reading error.
    std::sort(v, v + 3);
    out << "(" << v[0] << "," << v[1] << "," << v[2] << ")\n";
  }
  return out.str();
}

// Keeps each unit square of a size by size grid with probability density: for 0.6 a square is
// written when the draw modulo 1000 is below 600. Whole squares only, so the top cells again share
// one dimension.
std::string randomsquares(unsigned seed, int size, double density) {
  std::mt19937 random(seed);
  std::ostringstream out;
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j)
      if (random() % 1000 < density * 1000)
        out << "[" << i << "," << i + 1 << "]x[" << j << "," << j + 1 << "]\n";
  return out.str();
}

const std::vector<std::string>& simplicialinputs() {
  // Built on the first call and kept, so the example files are read once and the returned
  // reference stays valid for later callers.
  static const std::vector<std::string> inputs = {
      "(0,1)",
      "(0,1) (1,2) (0,2)",
      "(0,1,2)",
      "(0,1,2) (1,2,3) (0,2,3) (0,1,3)",
      "(5)",
      "(0,1,2,3) (2,3,4,5) (0,4,5,6)",
      readfile("sphere.sim"),
      readfile("torus.sim"),
      readfile("klein.sim"),
      readfile("projective.sim"),
      randomtriangles(1, 8, 20),
      randomtriangles(2, 12, 40),
      randomtriangles(3, 30, 60),
  };
  return inputs;
}

const std::vector<std::string>& cubicalinputs() {
  // The second input is the outline of the unit square, four edges around a hole, next to the
  // filled square of the first.
  static const std::vector<std::string> inputs = {
      "[0,1]x[0,1]",
      "[0,1]x[0] [1]x[0,1] [0,1]x[1] [0]x[0,1]",
      readfile("sphere.cub"),
      readfile("torus.cub"),
      readfile("box.cub"),
      readfile("torus4d.cub"),
      randomsquares(4, 6, 0.6),
      randomsquares(5, 9, 0.5),
  };
  return inputs;
}

// Algorithms 1 and 2 agree on H, pi and incl exactly (orders included) and on phi as a map;
// algorithms 0 and 3 give the same generators per dimension. Every result is a homology gradient
// vector field. (Every input lists top cells of one dimension first, as algorithm 3 needs.)
template <class cell>
void differential(const std::string& input) {
  gvf<cell> one, two, zero, three;
  // The two arrays are matched by position: algorithms[2] is 0 and results[2] is zero. Reordering
  // one without the other would compare the wrong runs.
  const int algorithms[] = {1, 2, 0, 3};
  gvf<cell>* results[] = {&one, &two, &zero, &three};
  for (int k = 0; k < 4; ++k) {
    readcomplex(input, *results[k]);
    compute(*results[k], algorithms[k]);
  }
  // The texts list entries and image cells in stored order, so these comparisons fail on a mere
  // change of order. The == used for phi below does not see the order of the entries.
  EXPECT_EQ(text(one, one.pi), text(two, two.pi)) << input;
  EXPECT_EQ(text(one, one.incl), text(two, two.incl)) << input;
  EXPECT_TRUE(one.phi == two.phi) << input;
  EXPECT_EQ(generatortexts(one), generatortexts(two)) << input;
  // Algorithms 0 and 3 are held to the number of generators per dimension and to the verification
  // below, not to the same representative cells.
  EXPECT_EQ(countbydimension(zero), countbydimension(one)) << input;
  EXPECT_EQ(countbydimension(three), countbydimension(one)) << input;
  for (const gvf<cell>* g : results) EXPECT_EQ(verification(*g), allverified) << input;
  // Inputs written inline carry no comment, so their list is empty and this check is skipped.
  // Checking two is enough: one has the same generators, and zero and three have the same counts
  // as one.
  const std::vector<int> betti = statedbetti(input);
  if (!betti.empty()) {
    EXPECT_EQ(countbydimension(two), betti) << input.substr(0, 80);
  }
}

TEST(Homologygvf, AlgorithmsAgreeOnSimplicialComplexes) {
  for (const std::string& input : simplicialinputs()) differential<simplex>(input);
}

TEST(Homologygvf, AlgorithmsAgreeOnCubicalComplexes) {
  for (const std::string& input : cubicalinputs()) differential<cubecell>(input);
}

// Guards the check in differential, which would silently be skipped if an example file lost its
// comment line or could not be read.
TEST(Homologygvf, EveryExampleStatesItsBettiNumbers) {
  for (const char* name : {"sphere.sim", "torus.sim", "klein.sim", "projective.sim", "sphere.cub",
                           "torus.cub", "box.cub", "torus4d.cub"})
    EXPECT_FALSE(statedbetti(readfile(name)).empty()) << name;
}

TEST(Homologygvf, AWrongAlgorithmIsRejectedBeforeAnythingIsPrinted) {
  // The valid numbers are 0 to 3, so -1 and 4 are the nearest wrong ones on either side.
  for (int algorithm : {-1, 4, 9}) {
    gvf<simplex> g;
    readcomplex("(0,1)", g);
    capture text(textout), progress(progressout);
    // Stays empty when nothing is thrown, so a missing error fails the comparison below.
    std::string message;
    try {
      compute(g, algorithm, programreporter());
    } catch (const char* thrown) {
      message = thrown;
    }
    EXPECT_EQ(message, "Wrong homology algorithm requested.");
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(progress.str(), "");
  }
}

TEST(Homologygvf, EmptyComplexWritesNothing) {
  for (int algorithm : {0, 1, 2}) {
    gvf<simplex> g;
    readcomplex("", g);
    capture text(textout), progress(progressout);
    compute(g, algorithm, programreporter());
    EXPECT_EQ(text.str() + progress.str(), "");
    EXPECT_TRUE(g.generators.empty());
    // Sizes are not negative, so a sum of 0 means that all three maps are empty.
    EXPECT_EQ(g.pi.size() + g.incl.size() + g.phi.size(), 0);
  }
}

TEST(Homologygvf, ASingleVertexAndTheProgressLine) {
  for (int algorithm : {0, 1, 2}) {
    gvf<simplex> g;
    readcomplex("(7)", g);
    capture text(textout), progress(progressout);
    compute(g, algorithm, programreporter());
    EXPECT_EQ(progress.str(), "0 out of 1, 0% done.\r");
    // The elapsed time differs between runs, so the digits are matched by a pattern. regex_match
    // must cover the whole text, so an extra line would fail too.
    EXPECT_TRUE(std::regex_match(
        text.str(), std::regex("Computing a homology gradient vector field...\n"
                               "Homology gvf computed in [0-9.]+ sec \\([0-9.]+ min\\)\\.\n")))
        << text.str();
    // The local capture named text hides the function of that name, hence the qualified call. A
    // lone vertex is its own generator, so pi and incl map it to itself and phi has nothing to do.
    EXPECT_EQ(testing::text(g, g.pi), "(7) -> (7)\n");
    EXPECT_EQ(testing::text(g, g.incl), "(7) -> (7)\n");
    EXPECT_EQ(g.phi.size(), 0);
  }
}

TEST(Homologygvf, ProgressEverySeventeenCells) {
  gvf<simplex> g;
  // Five vertices have 2^5 - 1 = 31 nonempty subsets. Lines are due at cells 0 and 17, the next
  // would be 34, and 17 / 31 = 54.8% is cut to 54.
  readcomplex("(0,1,2,3,4)", g);  // 31 cells
  testing::silence text(textout);
  capture progress(progressout);
  compute(g, 2, programreporter());
  EXPECT_EQ(progress.str(), "0 out of 31, 0% done.\r17 out of 31, 54% done.\r");
}

// A complex of the algorithms' interface that breaks the filter's promise: cell 3 is bounded by
// the edge 2, which kills a vertex and so never gets a pi entry; pi of the boundary is empty.
struct inconsistent {
  using celltype = simplex;
  std::vector<simplex> cells{simplex(std::vector<int>{0}), simplex(std::vector<int>{1}),
                             simplex(std::vector<int>{0, 1}), simplex(std::vector<int>{0, 1, 2})};
  // Indices into cells: the edge 2 has the vertices 1 and 0, while the triangle 3 lists the edge 2
  // as its only face.
  std::vector<std::vector<std::uint32_t>> faces{{}, {}, {1, 0}, {2}};
  int size() const { return 4; }
  int dim(int i) const { return cells[i].dim(); }
  // The range points into faces, so it is valid only as long as this object lives and faces is
  // unchanged.
  facerange boundary(int i) const {
    const std::vector<std::uint32_t>& f = faces[i];
    return {f.data(), f.data() + f.size()};
  }
  const simplex& cell(int i) const { return cells[i]; }
};

TEST(Homologygvf, AnInconsistentComplexGivesTheDebugLines) {
  const inconsistent K;
  for (int algorithm : {0, 1, 2}) {
    numberchain H;
    numbermap pi, incl, phi;
    teestream messages(true, false, false), debug(true, false, false);
    std::ostringstream said, debugged;
    // Redirecting the console pointers to string streams keeps messages and debug lines apart, so
    // each can be compared on its own. The empty middle list of the reporter is the progress
    // channel.
    messages.console = &said;
    debug.console = &debugged;
    const reporter report{{&messages}, {}, {&debug}};
    std::string message;
    try {
      homologygvf(K, H, pi, incl, phi, algorithm, report);
    } catch (const char* thrown) {
      message = thrown;
    }
    EXPECT_EQ(message, "Empty boundary in the homology algorithm.");
    // The opening line is printed but the closing line with the time is not, because the error
    // interrupts the run.
    EXPECT_EQ(said.str(), "Computing a homology gradient vector field...\n");
    EXPECT_EQ(debugged.str(),
              "Debug: c = (0,1,2).\nDebug: bd_c = (0,1).\nDebug: ch = (0,1,2).\n"
              "Debug: bd_ch = (0,1).\n");
  }
}

TEST(Homologygvf, AnUnclosedComplexIsRefused) {
  gvf<simplex> g;  // never closed: the vertices of the edge are missing
  // Adding to g.cells directly bypasses readcomplex, which for the text "(0,1)" would also have
  // supplied (0) and (1).
  g.cells.add(simplex(std::vector<int>{0, 1}));
  std::string message;
  try {
    compute(g, 2);
  } catch (const char* thrown) {
    message = thrown;
  }
  EXPECT_EQ(message, "Boundary cell appears too early in the filter.");
}

// The results that the filter order and the choice of u, the first cell of q, decide, to the
// order of every entry and image. Choosing another cell of q (the last, say) changes them all.
TEST(Homologygvf, TheFirstCellOfQDies) {
  // In the first case the boundary of the edge gives q = (1)+(0). Its first cell (1) leaves H, so
  // pi sends (1) to (0) and phi sends it to the edge. In the second case phi(1) = (1,2)+(0,2) has
  // the boundary (1)+(0), as (2) cancels modulo 2, and adding that to (1) gives (0), which is
  // incl(pi(1)).
  const struct {
    const char* input;
    const char* H;
    const char* pi;
    const char* incl;
    const char* phi;
  } cases[] = {
      {"(0,1)", "(0) ", "(0) -> (0)\n(1) -> (0)\n", "(0) -> (0)\n", "(1) -> (0,1)\n"},
      {"(0,1) (1,2) (0,2)", "(0) (0,1) ", "(2) -> (0)\n(0) -> (0)\n(1) -> (0)\n(0,1) -> (0,1)\n",
       "(0) -> (0)\n(0,1) -> (0,1)+(1,2)+(0,2)\n", "(2) -> (0,2)\n(1) -> (1,2)+(0,2)\n"},
      {"(0,1,2) (1,2,3) (0,2,3) (0,1,3)", "(0) (0,1,2) ",
       "(3) -> (0)\n(0) -> (0)\n(1) -> (0)\n(2) -> (0)\n(0,1,2) -> (0,1,2)\n",
       "(0) -> (0)\n(0,1,2) -> (0,1,2)+(1,2,3)+(0,2,3)+(0,1,3)\n",
       "(3) -> (0,3)\n(1) -> (1,3)+(0,3)\n(2) -> (2,3)+(0,3)\n(0,1) -> (0,1,3)\n"
       "(0,2) -> (0,2,3)\n(1,2) -> (1,2,3)\n"},
  };
  for (const auto& c : cases) {
    for (int algorithm : {0, 1, 2}) {
      gvf<simplex> g;
      readcomplex(c.input, g);
      compute(g, algorithm);
      EXPECT_EQ(generatortexts(g), c.H) << c.input << ", algorithm " << algorithm;
      EXPECT_EQ(text(g, g.pi), c.pi) << c.input << ", algorithm " << algorithm;
      EXPECT_EQ(text(g, g.incl), c.incl) << c.input << ", algorithm " << algorithm;
      EXPECT_EQ(text(g, g.phi), c.phi) << c.input << ", algorithm " << algorithm;
    }
  }
}

TEST(Verification, AnAlteredPhiFailsWithoutStoppingTheCheck) {
  gvf<simplex> g;
  readcomplex(readfile("torus.sim"), g);
  compute(g, 2);
  // Stops the test if the unaltered field already fails, since a failure after the change would
  // then prove nothing.
  ASSERT_EQ(verification(g), allverified);
  // One image altered: all seven tests still run, and pi i = id_H, where phi plays no part, holds.
  g.phi.image(g.phi.entrycell(0)).toggle(static_cast<std::uint32_t>(g.cells.size() - 1));
  const std::vector<bool> holds = verification(g);
  // An assertion rather than an expectation, because holds[4] is read below. Position 4 is pi i =
  // id_H in the order that the next test fixes.
  ASSERT_EQ(holds.size(), 7u);
  EXPECT_NE(holds, allverified);
  EXPECT_TRUE(holds[4]);
}

TEST(Verification, TheIdentitiesInOrderWithTheirTexts) {
  gvf<simplex> g;  // phi sends the edge to itself: phi phi is not 0, and bd phi bd = bd fails
  readcomplex("(0,1)", g);
  const std::uint32_t edge = numberof(g, simplex(std::vector<int>{0, 1}));
  numbered(g);
  // Without a compute call H, pi and incl are empty, so the last three identities hold trivially.
  // For the edge e, phi bd phi(e) = phi(bd e) = 0 and not e, as phi has no entry for the vertices.
  // On a vertex i pi gives 0, while id - bd phi - phi bd gives the vertex back.
  g.phi.add(edge, edge);
  const std::vector<identitycheck> checks =
      verifygvf(*g.complex, g.generators, g.pi, g.incl, g.phi);
  const struct {
    const char* identity;
    const char* failedtext;
    bool holds;
  } expected[] = {
      {"phi bd phi = phi", "phi pd phi = phi", false},
      {"bd phi bd = bd", "bd phi pd = bd", false},
      {"phi phi = 0", "phi phi = 0", false},
      {"i pi = id - bd phi - phi bd", "i pi = id - bd phi - phi bd", false},
      {"pi i = id_H", "pi i = id_H", true},
      {"pi phi = 0", "pi phi = 0", true},
      {"phi i = 0", "phi i = 0", true},
  };
  ASSERT_EQ(checks.size(), std::size(expected));
  std::vector<std::string> heard;
  // A second run with a callback; the names it collects must follow the order of the returned
  // list.
  verifygvf(*g.complex, g.generators, g.pi, g.incl, g.phi,
            [&](const identitycheck& c) { heard.push_back(c.identity); });
  for (std::size_t k = 0; k < checks.size(); ++k) {
    // The texts are C strings, so EXPECT_STREQ is needed to compare characters; EXPECT_EQ would
    // compare addresses.
    EXPECT_STREQ(checks[k].identity, expected[k].identity);
    EXPECT_STREQ(checks[k].failedtext, expected[k].failedtext);
    EXPECT_EQ(checks[k].holds, expected[k].holds) << expected[k].identity;
    ASSERT_LT(k, heard.size());
    EXPECT_EQ(heard[k], expected[k].identity);  // each outcome heard as it is made
  }
}

TEST(Verification, EmptyComplexAndASingleVertexVerify) {
  // With no cells the identities have nothing to contradict them; with one vertex pi i = id_H is
  // tested on a real generator.
  for (const char* input : {"", "(3)"}) {
    gvf<simplex> g;
    readcomplex(input, g);
    compute(g, 2);
    EXPECT_EQ(verification(g), allverified) << input;
  }
}

TEST(Reference, TheReportOfTwoDifferentVersionsOfPi) {
  gvf<simplex> g;
  // Reading (1,2) also brings in (1) and (2), so number can look up each vertex used below.
  readcomplex("(1,2) (0)", g);
  const numberedcomplex<simplex>& N = numbered(g);
  const auto number = [&](std::vector<int> v) { return numberof(g, simplex(v)); };
  numbermap wrong, correct;
  wrong.add(number({1}), number({0}));
  correct.add(number({1}), number({2}));
  capture text(textout);
  std::string message;
  try {
    // The complex has four cells, so 5 is no cell number here; it simply has to reappear in the
    // report as "i = 5".
    reportwrongpi(N, 5, number({1, 2}), number({2}), wrong, correct, programreporter());
  } catch (const char* thrown) {
    message = thrown;
  }
  EXPECT_EQ(message, "Wrong map pi detected.\n");
  EXPECT_EQ(text.str(),
            "ERROR: The computed two versions of the map pi are not the same!\n"
            "i = 5, c_i = (1,2), u = (2).\n"
            "The wrong map piAdd:\n(1) -> (0)\n"
            "The correct map piAdd:\n(1) -> (2)\n");
}

TEST(Reference, VerticesOnlyBuildNoLocalMap) {
  // No kill step happens, so the update step, the only place that builds local maps, never runs.
  struct counting {
    int kills = 0;
    // gvfframe calls these hooks on the step object; births and deaths need no action here, as
    // only kills are counted.
    void born(std::uint32_t) {}
    void kill(int, const numberchain&, const numberchain&, std::uint32_t) { ++kills; }
    void died(std::uint32_t) {}
  } step;
  gvf<simplex> g;
  readcomplex("(1) (2) (3)", g);
  const numberedcomplex<simplex>& N = numbered(g);
  const reporter silent;
  numberchain H;
  numbermap pi, incl, phi;
  gvfframe(N, H, pi, incl, phi, step, true, silent);
  EXPECT_EQ(step.kills, 0);
  // Each vertex is born and none dies, so all three remain generators.
  EXPECT_EQ(H.size(), 3);
  numberchain zeroH;
  numbermap zeropi, zeroincl, zerophi;
  homologygvf0(N, zeroH, zeropi, zeroincl, zerophi, silent);
  EXPECT_EQ(text(written(N, zeropi)), text(written(N, pi)));
  EXPECT_EQ(zerophi.size(), 0);
}

// A library caller's reporter that is given no channels prints nothing, and the results are
// those of the programs' channels.
TEST(Reporter, ASilentReporterPrintsNothing) {
  for (int algorithm : {0, 1, 2, 3}) {
    capture out(textout), progress(progressout);
    gvf<simplex> silent, loud;
    readcomplex("(0,1,2) (1,2,3) (0,2,3) (0,1,3)", silent);
    readcomplex("(0,1,2) (1,2,3) (0,2,3) (0,1,3)", loud);
    compute(silent, algorithm, reporter());
    // This must be checked before the loud run, which writes into the same captures.
    EXPECT_EQ(out.str() + progress.str(), "") << algorithm;
    currentpivots().reset();
    compute(loud, algorithm, programreporter());
    // The text contains a running time, so the test asks only that something was printed.
    EXPECT_NE(out.str(), "") << algorithm;
    if (algorithm < 3) {
      EXPECT_EQ(text(silent, silent.pi), text(loud, loud.pi)) << algorithm;
    }
  }
}

}  // namespace
}  // namespace quarn::homology
