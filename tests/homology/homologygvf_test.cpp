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
using testing::gvf;
using testing::readcomplex;
using testing::text;
using testing::verification;

std::string readfile(const std::string& name) {
  std::ifstream in(std::string(QUARN_EXAMPLES) + "/" + name);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The Betti numbers that the comment at the top of an example file states.
std::vector<int> statedbetti(const std::string& contents) {
  std::smatch line;
  std::regex pattern(";[^\n]*Betti numbers[^\n]*");
  if (!std::regex_search(contents, line, pattern)) return {};
  std::vector<int> betti;
  std::string l = line.str();
  std::regex number("b(\\d+) = (\\d+)");
  for (auto it = std::sregex_iterator(l.begin(), l.end(), number); it != std::sregex_iterator();
       ++it)
    betti.push_back(std::stoi((*it)[2]));
  while (!betti.empty() && betti.back() == 0) betti.pop_back();
  return betti;
}

// Random top cells of one dimension, so that every file passes the filter check.
std::string randomtriangles(unsigned seed, int vertices, int count) {
  std::mt19937 random(seed);
  std::ostringstream out;
  for (int k = 0; k < count; ++k) {
    int a = random() % vertices, b = random() % vertices, c = random() % vertices;
    if (a == b || b == c || a == c) continue;
    int v[3] = {a, b, c};
    std::sort(v, v + 3);
    out << "(" << v[0] << "," << v[1] << "," << v[2] << ")\n";
  }
  return out.str();
}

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
  filteredcomplex<cell> K;
  readcomplex(input, K);
  gvf<cell> one, two, zero, three;
  compute(K, 1, one);
  compute(K, 2, two);
  compute(K, 0, zero);
  compute(K, 3, three);
  EXPECT_EQ(text(one.pi), text(two.pi)) << input;
  EXPECT_EQ(text(one.incl), text(two.incl)) << input;
  EXPECT_TRUE(one.phi == two.phi) << input;
  ASSERT_EQ(one.H.size(), two.H.size()) << input;
  for (int k = 0; k < one.H.size(); ++k) EXPECT_EQ(text(one.H.element(k)), text(two.H.element(k)));
  EXPECT_EQ(countbydimension(zero.H), countbydimension(one.H)) << input;
  EXPECT_EQ(countbydimension(three.H), countbydimension(one.H)) << input;
  for (const gvf<cell>* g : {&zero, &one, &two, &three})
    EXPECT_EQ(verification(K, *g), allverified) << input;
  const std::vector<int> betti = statedbetti(input);
  if (!betti.empty()) {
    EXPECT_EQ(countbydimension(two.H), betti) << input.substr(0, 80);
  }
}

TEST(Homologygvf, AlgorithmsAgreeOnSimplicialComplexes) {
  for (const std::string& input : simplicialinputs()) differential<simplex>(input);
}

TEST(Homologygvf, AlgorithmsAgreeOnCubicalComplexes) {
  for (const std::string& input : cubicalinputs()) differential<cubecell>(input);
}

TEST(Homologygvf, EveryExampleStatesItsBettiNumbers) {
  for (const char* name : {"sphere.sim", "torus.sim", "klein.sim", "projective.sim", "sphere.cub",
                           "torus.cub", "box.cub", "torus4d.cub"})
    EXPECT_FALSE(statedbetti(readfile(name)).empty()) << name;
}

TEST(Homologygvf, AWrongAlgorithmIsRejectedBeforeAnythingIsPrinted) {
  filteredcomplex<simplex> K;
  readcomplex("(0,1)", K);
  for (int algorithm : {-1, 4, 9}) {
    gvf<simplex> g;
    capture text(textout), progress(progressout);
    std::string message;
    try {
      homologygvf(K, g.H, g.pi, g.incl, g.phi, algorithm);
    } catch (const char* thrown) {
      message = thrown;
    }
    EXPECT_EQ(message, "Wrong homology algorithm requested.");
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(progress.str(), "");
  }
}

TEST(Homologygvf, EmptyComplexWritesNothing) {
  filteredcomplex<simplex> K;
  for (int algorithm : {0, 1, 2}) {
    gvf<simplex> g;
    capture text(textout), progress(progressout);
    homologygvf(K, g.H, g.pi, g.incl, g.phi, algorithm);
    EXPECT_EQ(text.str() + progress.str(), "");
    EXPECT_TRUE(g.H.empty());
    EXPECT_EQ(g.pi.size() + g.incl.size() + g.phi.size(), 0);
  }
}

TEST(Homologygvf, ASingleVertexAndTheProgressLine) {
  filteredcomplex<simplex> K;
  readcomplex("(7)", K);
  for (int algorithm : {0, 1, 2}) {
    gvf<simplex> g;
    capture text(textout), progress(progressout);
    homologygvf(K, g.H, g.pi, g.incl, g.phi, algorithm);
    EXPECT_EQ(progress.str(), "0 out of 1, 0% done.\r");
    EXPECT_TRUE(std::regex_match(
        text.str(), std::regex("Computing a homology gradient vector field...\n"
                               "Homology gvf computed in [0-9.]+ sec \\([0-9.]+ min\\)\\.\n")))
        << text.str();
    EXPECT_EQ(testing::text(g.pi), "(7) -> (7)\n");
    EXPECT_EQ(testing::text(g.incl), "(7) -> (7)\n");
    EXPECT_EQ(g.phi.size(), 0);
  }
}

TEST(Homologygvf, ProgressEverySeventeenCells) {
  filteredcomplex<simplex> K;
  readcomplex("(0,1,2,3,4)", K);  // 31 cells
  gvf<simplex> g;
  testing::silence text(textout);
  capture progress(progressout);
  homologygvf(K, g.H, g.pi, g.incl, g.phi, 2);
  EXPECT_EQ(progress.str(), "0 out of 31, 0% done.\r17 out of 31, 54% done.\r");
}

// A complex of the algorithms' interface that breaks the filter's promise: cell 3 is bounded by
// the edge 2, which kills a vertex and so never gets a pi entry; pi of the boundary is empty.
struct inconsistent {
  using celltype = simplex;
  std::vector<simplex> cells{simplex(std::vector<int>{0}), simplex(std::vector<int>{1}),
                             simplex(std::vector<int>{0, 1}), simplex(std::vector<int>{0, 1, 2})};
  std::vector<std::vector<std::uint32_t>> faces{{}, {}, {1, 0}, {2}};
  int size() const { return 4; }
  int dim(int i) const { return cells[i].dim(); }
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
    EXPECT_EQ(said.str(), "Computing a homology gradient vector field...\n");
    EXPECT_EQ(debugged.str(),
              "Debug: c = (0,1,2).\nDebug: bd_c = (0,1).\nDebug: ch = (0,1,2).\n"
              "Debug: bd_ch = (0,1).\n");
  }
}

TEST(Homologygvf, AnUnclosedComplexIsRefused) {
  filteredcomplex<simplex> K;  // never closed: the vertices of the edge are missing
  K.add(simplex(std::vector<int>{0, 1}));
  gvf<simplex> g;
  std::string message;
  try {
    compute(K, 2, g);
  } catch (const char* thrown) {
    message = thrown;
  }
  EXPECT_EQ(message, "Boundary cell appears too early in the filter.");
}

// The results that the filter order and the choice of u, the first cell of q, decide, to the
// order of every entry and image. Choosing another cell of q (the last, say) changes them all.
TEST(Homologygvf, TheFirstCellOfQDies) {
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
    filteredcomplex<simplex> K;
    readcomplex(c.input, K);
    for (int algorithm : {0, 1, 2}) {
      gvf<simplex> g;
      compute(K, algorithm, g);
      std::string H;
      for (int k = 0; k < g.H.size(); ++k) H += text(g.H.element(k)) + " ";
      EXPECT_EQ(H, c.H) << c.input << ", algorithm " << algorithm;
      EXPECT_EQ(text(g.pi), c.pi) << c.input << ", algorithm " << algorithm;
      EXPECT_EQ(text(g.incl), c.incl) << c.input << ", algorithm " << algorithm;
      EXPECT_EQ(text(g.phi), c.phi) << c.input << ", algorithm " << algorithm;
    }
  }
}

TEST(Verification, AnAlteredPhiFailsWithoutStoppingTheCheck) {
  filteredcomplex<simplex> K;
  readcomplex(readfile("torus.sim"), K);
  gvf<simplex> g;
  compute(K, 2, g);
  ASSERT_EQ(verification(K, g), allverified);
  togglecell(g.phi.image(g.phi.entrycell(0)), K.cell(K.size() - 1));  // one image altered
  const std::string lines = verification(K, g);
  EXPECT_NE(lines, allverified);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 7);  // all seven tests still ran
  EXPECT_NE(lines.find("Failed to verify that"), std::string::npos);
  EXPECT_NE(lines.find("Verified: 'pi i = id_H'.\n"), std::string::npos);  // phi plays no part
}

TEST(Verification, EveryFailureLineHasItsOwnText) {
  filteredcomplex<simplex> K;
  readcomplex("(0,1)", K);
  gvf<simplex> g;  // phi sends the edge to itself: phi phi is not 0, and bd phi bd = bd fails
  g.phi.add(simplex(std::vector<int>{0, 1}), simplex(std::vector<int>{0, 1}));
  EXPECT_EQ(verification(K, g),
            "Failed to verify that 'phi pd phi = phi'.\n"
            "Failed to verify that 'bd phi pd = bd'.\n"
            "Failed to verify that 'phi phi = 0'.\n"
            "Failed to verify that 'i pi = id - bd phi - phi bd'.\n"
            "Verified: 'pi i = id_H'.\n"
            "Verified: 'pi phi = 0'.\n"
            "Verified: 'phi i = 0'.\n");
}

TEST(Verification, EmptyComplexAndASingleVertexVerify) {
  for (const char* input : {"", "(3)"}) {
    filteredcomplex<simplex> K;
    readcomplex(input, K);
    gvf<simplex> g;
    compute(K, 2, g);
    EXPECT_EQ(verification(K, g), allverified) << input;
  }
}

TEST(Reference, TheReportOfTwoDifferentVersionsOfPi) {
  chainmap<simplex> wrong, correct;
  wrong.add(simplex(std::vector<int>{1}), simplex(std::vector<int>{0}));
  correct.add(simplex(std::vector<int>{1}), simplex(std::vector<int>{2}));
  capture text(textout);
  std::string message;
  try {
    reportwrongpi(5, simplex(std::vector<int>{1, 2}), simplex(std::vector<int>{2}), wrong, correct);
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
    void born(std::uint32_t) {}
    void kill(int, const numberchain&, const numberchain&, std::uint32_t) { ++kills; }
    void died(std::uint32_t) {}
  } step;
  filteredcomplex<simplex> K;
  readcomplex("(1) (2) (3)", K);
  const numberedcomplex<simplex> N(K);
  const reporter silent;
  numberchain H;
  numbermap pi, incl, phi;
  gvfframe(N, H, pi, incl, phi, step, true, silent);
  EXPECT_EQ(step.kills, 0);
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
  filteredcomplex<simplex> K;
  readcomplex("(0,1,2) (1,2,3) (0,2,3) (0,1,3)", K);
  for (int algorithm : {0, 1, 2, 3}) {
    capture out(textout), progress(progressout);
    gvf<simplex> silent;
    homologygvf(K, silent.H, silent.pi, silent.incl, silent.phi, algorithm, reporter());
    EXPECT_EQ(out.str() + progress.str(), "") << algorithm;
    gvf<simplex> loud;
    currentpivots().reset();
    homologygvf(K, loud.H, loud.pi, loud.incl, loud.phi, algorithm);
    EXPECT_NE(out.str(), "") << algorithm;
    if (algorithm < 3) {
      EXPECT_EQ(text(silent.pi), text(loud.pi)) << algorithm;
    }
  }
}

}  // namespace
}  // namespace quarn::homology
