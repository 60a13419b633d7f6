// The cell readers and the driver's reading loop on input that users do not mean to give: streams
// that fail part way, binary junk, numbers beyond the range of int, and very long inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"

namespace quarn::homology {
namespace {

using testing::written;

// Delivers its text, then fails the way a file does on a read error (the standard library's file
// buffer throws from underflow; the stream turns that into badbit and reports the end).
class failingbuffer : public std::streambuf {
 public:
  explicit failingbuffer(std::string text) : text(std::move(text)) {
    setg(&this->text[0], &this->text[0], &this->text[0] + this->text.size());
  }

 protected:
  int_type underflow() override { throw std::ios_base::failure("read error"); }

 private:
  std::string text;
};

// The outcome of reading a list of cells with the driver's loop: the cells of the complex, or
// the text thrown.
template <class cell>
std::vector<std::string> readlist(std::istream& in) {
  filteredcomplex<cell> K;
  try {
    readcells(in, K);
  } catch (const char* text) {
    return {text};
  }
  std::vector<std::string> cells;
  for (int n = K.size() - 1; n >= 0; --n) cells.push_back(written(K.cell(n)));
  return cells;
}

template <class cell>
std::vector<std::string> readlist(const std::string& text) {
  std::istringstream in(text);
  return readlist<cell>(in);
}

// A read error at any point of a list: the loop ends without a crash, with a reader's error for a
// cell cut short, or with the cells before the failure, the last of them possibly cut to a
// shorter cell ([0,1]x[2] cut after [0,1]) as at the end of a file. The stream stays bad, so that
// the caller can tell a failed read from the end of the file.
TEST(Robustness, ReadErrorAtAnyPointOfTheList) {
  struct listcase {
    std::string text;
    std::vector<std::string> cells;
    std::vector<std::string> errors;  // what a cut inside a cell may give
  };
  const std::vector<listcase> cases = {
      {"(0,1) (1,2)\n; a comment\n(2,3)",
       {"(0,1)", "(1,2)", "(2,3)"},
       {"Simplex reading error: ')' expected.\n"}},
      {"[0,1]x[2] (5,6)\n; a comment\n[7]",
       {"[0,1]x[2]", "[5,6]x[6,7]", "[7]"},
       {"Can't read a cubical cell.", "An interval expected for a cubical cell.",
        "Can't read a full cube."}},
  };
  for (const listcase& k : cases) {
    const bool simplicial = k.text[0] == '(';
    for (std::size_t cut = 0; cut <= k.text.size(); ++cut) {
      failingbuffer buffer(k.text.substr(0, cut));
      std::istream in(&buffer);
      const std::vector<std::string> got =
          simplicial ? readlist<simplex>(in) : readlist<cubecell>(in);
      const std::string where = "cut after " + std::to_string(cut) + " of " + k.text;
      if (got.size() == 1 && std::find(k.errors.begin(), k.errors.end(), got[0]) != k.errors.end())
        continue;
      ASSERT_LE(got.size(), k.cells.size()) << where;
      for (std::size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], k.cells[i]) << where;
      if (!got.empty()) {
        EXPECT_EQ(k.cells[got.size() - 1].rfind(got.back(), 0), 0u) << where;
      }
      EXPECT_TRUE(in.bad()) << where;
    }
  }
}

// Binary junk, and numbers that the stream's integer extraction cannot hold, end a list or fail
// with the reader's own text; nothing is read past them.
TEST(Robustness, JunkAndNumbersBeyondTheRangeOfInt) {
  const std::string close = "Simplex reading error: ')' expected.\n";
  const std::string cant = "Can't read a cubical cell.";
  const std::string full = "Can't read a full cube.";
  struct junkcase {
    std::string text;
    std::vector<std::string> simplices;
    std::vector<std::string> cubes;
  };
  const std::vector<junkcase> cases = {
      {std::string("\0(0)", 4), {}, {}},
      {"\x7f\x45LF\x02\x01\x01", {}, {}},
      {"\xef\xbb\xbf(0,1)", {"(0,1)"}, {"[0,1]x[1,2]"}},  // a leading byte order mark is skipped
      {"(0,1)\xef\xbb\xbf(2,3)", {"(0,1)"}, {"[0,1]x[1,2]"}},  // elsewhere it is text
      {"(0,1)\xff\xfe(2,3)", {"(0,1)"}, {"[0,1]x[1,2]"}},
      {std::string("(0\0)", 4), {close}, {full}},
      {std::string("[0\0]", 4), {}, {cant}},
      {"(0,1)\x1a", {"(0,1)"}, {"[0,1]x[1,2]"}},
      {"(99999999999999999999)", {close}, {full}},
      {"(-2147483649)", {close}, {full}},
      {"(0,2147483648)", {close}, {full}},
      {"[-2147483649]", {}, {cant}},
      {"[0,4294967296]", {}, {cant}},
      {"[0]x[99999999999999999999,1]", {}, {cant}},
      {"(+1,+2)", {"(1,2)"}, {"[1,2]x[2,3]"}},
      {"(0x10)", {close}, {full}},
  };
  for (const junkcase& k : cases) {
    EXPECT_EQ(readlist<simplex>(k.text), k.simplices) << "input: " << k.text;
    EXPECT_EQ(readlist<cubecell>(k.text), k.cubes) << "input: " << k.text;
  }
}

// 10^6 cells on one line: read in one pass and closed.
TEST(Robustness, MillionCellsOnOneLine) {
  const int n = 1000000;
  std::string edges, vertices;
  for (int i = 0; i < n; ++i) {
    edges += "[" + std::to_string(i) + "," + std::to_string(i + 1) + "] ";
    vertices += "(" + std::to_string(i) + ")";
  }
  std::istringstream cubical(edges), simplicial(vertices);
  filteredcomplex<cubecell> C;
  readcells(cubical, C);
  ASSERT_EQ(C.size(), n);
  C.addboundaries();
  EXPECT_EQ(C.size(), 2 * n + 1);
  EXPECT_EQ(written(C.cell(0)), "[1000000]");
  filteredcomplex<simplex> S;
  readcells(simplicial, S);
  ASSERT_EQ(S.size(), n);
  S.addboundaries();
  EXPECT_EQ(S.size(), n);
  EXPECT_EQ(written(S.cell(0)), "(999999)");
}

// The 25 intervals of the widest cell: faces keep all other coordinates, and a cell with three
// proper intervals among them closes to 27 cells of space dimension 25.
TEST(Robustness, CellOfTwentyFiveIntervals) {
  std::string text = "[0,1]";
  for (int i = 1; i < 25; ++i)
    text += i == 12 || i == 24 ? "x[-5,-4]" : "x[" + std::to_string(i) + "]";
  filteredcomplex<cubecell> K;
  std::istringstream in(text);
  readcells(in, K);
  ASSERT_EQ(K.size(), 1);
  EXPECT_EQ(written(K.cell(0)), text);
  K.addboundaries();
  ASSERT_EQ(K.size(), 27);
  for (int n = 0; n < K.size(); ++n) {
    const cubecell& c = K.cell(n);
    ASSERT_EQ(c.spacedim(), 25);
    for (int i = 1; i < 24; ++i) {
      if (i != 12) {
        EXPECT_EQ(c.left(i), i) << written(c);
      }
    }
  }

  std::string cube = "(0";
  for (int i = 1; i < 25; ++i) cube += " " + std::to_string(i);
  std::istringstream full(cube + ")");
  cubecell c;
  full >> c;
  ASSERT_EQ(c.dim(), 25);
  ASSERT_EQ(c.facecount(), 50);
  EXPECT_EQ(c.face(49).dim(), 24);
  EXPECT_EQ(c.face(49).right(24), 24);
  EXPECT_EQ(c.face(0).left(0), 1);
}

// A simplex of 10^4 vertices is read, written and compared like a small one; its faces leave out
// the right vertex. (Its closure, 2^10000 - 1 cells, is beyond any memory: a run on it ends with
// the failed allocation.)
TEST(Robustness, SimplexOfTenThousandVertices) {
  const int n = 10000;
  std::string text = "(";
  for (int i = 0; i < n; ++i)
    text += (i == 0 ? "" : i % 3 == 0 ? " , " : ",") + std::to_string(2 * i);
  std::istringstream in(text + ")");
  simplex s;
  in >> s;
  ASSERT_EQ(s.dim(), n - 1);
  EXPECT_EQ(s[n - 1], 2 * (n - 1));
  std::istringstream back(written(s));
  simplex t;
  back >> t;
  EXPECT_TRUE(t == s);
  EXPECT_EQ(hashvalue(t), hashvalue(s));
  EXPECT_EQ(s.facecount(), n);
  for (int i : {0, n / 2, n - 1}) {
    const simplex f = s.face(i);
    ASSERT_EQ(f.dim(), n - 2);
    EXPECT_EQ(f[i == n - 1 ? i - 1 : i], i == n - 1 ? 2 * (n - 2) : 2 * (i + 1));
  }

  EXPECT_EQ(readlist<simplex>(text),
            std::vector<std::string>{"Simplex reading error: ')' expected.\n"});
  EXPECT_EQ(readlist<simplex>(text + ",0)"),
            std::vector<std::string>{"Simplex reading error: wrong vertices.\n"});
}

}  // namespace
}  // namespace quarn::homology
