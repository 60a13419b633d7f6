#include "homology/readinput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cells/cubecell.h"
#include "cells/simplex.h"

namespace quarn::homology {
namespace {

// Where a list of simplices stops, read through the tracking buffer.
readstop stopof(const std::string& text, int* cells = nullptr) {
  std::istringstream in(text);
  filteredcomplex<simplex> K;
  const readstop stop = readcells(in, K);
  if (cells) *cells = K.size();
  return stop;
}

TEST(ReadInput, WhereTheListStopsAndWhatStandsThere) {
  const struct {
    std::string text;
    int cells;
    bool early;
    long long line, column;
    const char* shown;
  } cases[] = {
      {"(0,1) (1,2)\n", 2, false, 0, 0, ""},
      {"(0,1)\n; note\n\n  \t", 1, false, 0, 0, ""},  // blanks and comments are no text
      {"(0,1)\n(1,2)\n  [1,6,7)\n(2,3)\n", 2, true, 3, 3, "[1,6,7)"},
      {"(0,1)\r\n(1,2) end\r\n", 2, true, 2, 7, "end"},  // cut before the carriage return
      {"\xEF\xBB\xBF(0,1) #", 1, true, 1, 7, "#"},       // the mark takes no column
      {"\xEF\xBB\xBF# header\n(0,1)\n", 0, true, 1, 1, "# header"},
      {"(0,1) \xC3\xA9t\xC3\xA9 (1,2)", 1, true, 1, 7, "\xC3\xA9t\xC3\xA9 (1,2)"},
      {"(0) \xC3\xA9\xC3\xA9 x", 1, true, 1, 5, "\xC3\xA9\xC3\xA9 x"},
      {"(0) abcdefghijklmnopqrstuvwxyz", 1, true, 1, 5, "abcdefghijklmnopqrst"},
      {"(0) a\x1b[0m\xff\x01\tb", 1, true, 1, 5, "a?[0m??\tb"},  // safe to print
      {"()", 0, true, 1, 1, "()"},                               // the empty cell ends a list
  };
  for (const auto& c : cases) {
    int cells = -1;
    const readstop stop = stopof(c.text, &cells);
    EXPECT_EQ(cells, c.cells) << c.text;
    EXPECT_EQ(stop.early, c.early) << c.text;
    EXPECT_EQ(stop.line, c.line) << c.text;
    EXPECT_EQ(stop.column, c.column) << c.text;
    EXPECT_EQ(stop.text, c.shown) << c.text;
  }
}

// Lines and columns stay right across the buffer's refills, with a cell, a comment or the
// stopping text on the seam, and long lines before it.
TEST(ReadInput, PositionsAcrossRefills) {
  for (std::size_t pad : {65530u, 65533u, 65535u, 65536u, 65537u, 131070u}) {
    std::string text = "(0,1)\n";
    std::string line(pad, ' ');  // a long blank line that ends anywhere near a seam
    text += line + "(1,2) ; a comment\n";
    text += std::string(70000, ';') + "\n";
    text += "(2,3)   oops (3,4)\n";
    int cells = 0;
    const readstop stop = stopof(text, &cells);
    EXPECT_EQ(cells, 3) << pad;
    EXPECT_TRUE(stop.early) << pad;
    EXPECT_EQ(stop.line, 4) << pad;
    EXPECT_EQ(stop.column, 9) << pad;
    EXPECT_EQ(stop.text, "oops (3,4)") << pad;
  }
  for (std::size_t at = 65530; at <= 65540; ++at) {  // the stopping text itself on the seam
    std::string text = "(0)" + std::string(at - 3, '\n') + "word";
    const readstop stop = stopof(text);
    EXPECT_EQ(stop.line, static_cast<long long>(at - 3 + 1)) << at;
    EXPECT_EQ(stop.column, 1) << at;
    EXPECT_EQ(stop.text, "word") << at;
  }
}

TEST(ReadInput, TheWarningLine) {
  readstop stop;
  stop.early = true;
  stop.line = 15;
  stop.column = 1;
  stop.text = "[1,6,7)";
  EXPECT_EQ(readstopwarning(stop),
            "WARNING: Reading stopped at line 15, column 1: '[1,6,7)' is not a cell; the rest of "
            "the file was ignored.\n");
}

TEST(ReadInput, CubicalListsStopAtTheSamePlaces) {
  std::istringstream in("[0,1]x[0] (0,0)\n  [0] x[1]\n");
  filteredcomplex<cubecell> K;
  const readstop stop = readcells(in, K);
  EXPECT_EQ(K.size(), 3);
  EXPECT_EQ(stop.line, 2);
  EXPECT_EQ(stop.column, 7);
  EXPECT_EQ(stop.text, "x[1]");
}

TEST(ReadInput, ProgressEvery65536Cells) {
  std::string text;
  for (int i = 0; i < 140000; ++i) text += "(" + std::to_string(i) + ")";
  std::istringstream in(text);
  filteredcomplex<simplex> K;
  static std::string seen;
  seen.clear();
  readcells(in, K, [](int n) { seen += std::to_string(n) + " "; });
  EXPECT_EQ(seen, "65536 131072 ");
  seen.clear();
  K.addboundaries([](int n) { seen += std::to_string(n) + " "; });
  EXPECT_EQ(seen, "65536 131072 ");
}

TEST(ReadInput, MissingFilesAndDirectoriesCannotBeOpened) {
  filteredcomplex<simplex> K;
  for (const char* name : {"no/such/file.sim", "."}) {
    try {
      readinput(name, K);
      ADD_FAILURE() << name;
    } catch (const char* text) {
      EXPECT_EQ(std::string(text), std::string("Cannot open the file '") + name + "'.");
    }
  }
}

}  // namespace
}  // namespace quarn::homology
