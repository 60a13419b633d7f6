#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cells/simplex.h"
#include "homology/fixtures.h"
#include "homology/homologygvf.h"
#include "homology/livecomplex.h"
#include "support/teestream.h"

namespace quarn::homology {
namespace {

// What a run reports, messages and progress, with the times masked.
struct reported {
  std::ostringstream messages, progress;
  teestream messageout{true, false, false}, progressout{true, false, false};
  reported() {
    messageout.console = &messages;
    progressout.console = &progress;
  }
  reporter channels() { return {{&messageout}, {&progressout}, {&messageout}}; }
  std::string text() const {
    static const std::regex time(" in [^\n]*\\.\n");
    return std::regex_replace(messages.str(), time, " in T.\n") + "|" + progress.str();
  }
};

// A map as cell -> image in element order, empty images left out.
using imagemap = std::map<std::uint32_t, std::vector<std::uint32_t>>;
imagemap images(const flatchainmap& m) {
  imagemap out;
  for (int k = 0; k < m.size(); ++k)
    if (!m.image(k).empty()) out[m.entry(k)].assign(m.image(k).begin(), m.image(k).end());
  return out;
}
imagemap images(const numbermap& m) {
  imagemap out;
  for (int k = 0; k < m.size(); ++k)
    if (!m.entryimage(k).empty())
      out[m.entrycell(k)].assign(m.entryimage(k).begin(), m.entryimage(k).end());
  return out;
}

// Triangles and then edges on few vertices (a face read before its cell is refused), with isolated
// vertices between them in the filter order, so that the kills move isolated generators within the
// frame's critical chain.
std::string scattered(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::ostringstream out;
  std::set<std::vector<int>> written;
  int isolated = 100;
  for (const int size : {3, 2})
    for (int k = 0; k < count; ++k) {
      if (random() % 3 == 0) out << "(" << isolated++ << ")\n";
      std::set<int> vertices;
      while (static_cast<int>(vertices.size()) < size)
        vertices.insert(static_cast<int>(random() % 9));
      const std::vector<int> v(vertices.begin(), vertices.end());
      if (!written.insert(v).second) continue;
      out << "(" << v[0];
      for (int j = 1; j < size; ++j) out << "," << v[static_cast<std::size_t>(j)];
      out << ")\n";
    }
  return out.str();
}

// Algorithms 0, 1 and 2 run on the live cells alone give the run on the whole complex: the
// generators in its order, every image in its element order, the lines and the progress.
TEST(isolatedcells, asthealgorithmonthewholecomplex) {
  struct complexcase {
    std::string name, cells;
    int live;  // cells with a face or a coface
  };
  const std::vector<complexcase> cases = {
      {"allisolated", "(0) (1) (2) (3)", 0},
      {"noneisolated", "(0,1,2) (2,3) (3,4) (2,4)", 12},
      {"interleaved", "(9) (0,1,2) (7) (3,4) (8) (4,5) (3,5) (6) (0,5)", 14},
      {"random", scattered(3, 30), -1},
      {"manykills", scattered(8, 80), -1},
  };
  for (const complexcase& c : cases) {
    testing::gvf<simplex> r;
    testing::readcomplex(c.cells, r);
    const auto& K = testing::numbered(r);
    const livecomplex<numberedcomplex<simplex>> L(K);
    if (c.live >= 0) {
      EXPECT_EQ(L.size(), c.live) << c.name;
    }
    for (int algorithm = 0; algorithm <= 2; ++algorithm) {
      SCOPED_TRACE(c.name + ", algorithm " + std::to_string(algorithm));
      reported whole, live;
      numberchain H;
      numbermap pi, incl, phi;
      homologygvf(K, H, pi, incl, phi, algorithm, whole.channels());
      flatfield field;
      gvfbesideisolated(K, algorithm, field, true, live.channels());
      EXPECT_EQ(field.H, std::vector<std::uint32_t>(H.begin(), H.end()));
      EXPECT_EQ(images(field.pi), images(pi));
      EXPECT_EQ(images(field.incl), images(incl));
      EXPECT_EQ(images(field.phi), images(phi));
      EXPECT_EQ(live.text(), whole.text());
      flatfield nophi;
      gvfbesideisolated(K, algorithm, nophi, false, reporter());
      EXPECT_EQ(nophi.phi.size(), 0);
      EXPECT_EQ(images(nophi.pi), images(pi));
    }
  }
}

}  // namespace
}  // namespace quarn::homology
