#include "homology/readinput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The notes of a cubical list: one that reads as simplices, and cells of another space dimension.
TEST(ReadInput, CubicalNotes) {
  const struct {
    const char* text;
    const char* notes;  // "line:column words" for each note, joined by "|"
  } cases[] = {
      {"(0,1)\n (1,2)\n", "1:1 read as simplices"},
      {"(0,1,2) (0,1) (3)\n", "1:1 read as simplices"},  // not also the space dimensions
      {"[0,1]x[0,1]\n[0,1]x[1,2] [5,6]\n[7]x[7]x[7]\n", "2:13 different space dimensions"},
      {"(0,0,0) (1,0,0) (0,1,2)\n", ""},  // voxels: not all increasing
      {"[0,1]x[1,2] (2,3)\n", ""},        // an interval form is no simplex
      {"(0) (1) (2)\n", ""},              // one number each: nothing to tell
      {"[0,1]x[0] (0,0)\n", ""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    filteredcomplex<cubecell> K;
    const readstop stop = readcells(in, K);
    std::string notes;
    for (const readnote& note : stop.notes) {
      if (!notes.empty()) notes += "|";
      notes += std::to_string(note.line) + ":" + std::to_string(note.column);
      const char* words = std::strchr(c.notes, ' ');
      if (words && note.message.find(words + 1) != std::string::npos) notes += std::string(words);
    }
    EXPECT_EQ(notes, c.notes) << c.text;
    EXPECT_EQ(readwarnings(stop).find("WARNING: ") == 0, !notes.empty()) << c.text;
  }
}

TEST(ReadInput, MeshFormatsAreNamedWhenNothingWasRead) {
  const struct {
    const char* text;
    const char* format;
  } cases[] = {
      {"OFF\n4 4 0\n", "OFF"},
      {"COFF\n", "OFF"},
      {"ply\nformat ascii 1.0\n", "PLY"},
      {"solid cube\n", "STL"},
      {"v 0 0 0\nf 1 2 3\n", "OBJ"},
      {"OFFSET 3\n", ""},
      {"values\n", ""},
      {"(0,1)\nOFF\n", ""},  // cells were read: no mesh
  };
  for (const auto& c : cases) {
    const readstop stop = stopof(c.text);
    EXPECT_TRUE(stop.early) << c.text;
    EXPECT_EQ(stop.format, c.format) << c.text;
    EXPECT_EQ(readstopwarning(stop).find(std::string(c.format) + " format") != std::string::npos,
              *c.format != '\0')
        << c.text;
  }
}

// A reader's error passes unchanged; the loop keeps the place of the cell it was reading.
TEST(ReadInput, AFailedCellKeepsItsPlace) {
  const struct {
    const char* text;
    const char* error;
    long long line, column;
    const char* shown;
  } cases[] = {
      {"(0,1)\n  (1,x) (2)\n", "Simplex reading error: ')' expected.\n", 2, 3, "(1,x) (2)"},
      {"(0,1) (1,0)", "Simplex reading error: wrong vertices.\n", 1, 7, "(1,0)"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    filteredcomplex<simplex> K;
    readstop stop;
    try {
      readcells(in, K, stop);
      ADD_FAILURE() << c.text;
    } catch (const char* text) {
      EXPECT_STREQ(text, c.error);
    }
    EXPECT_TRUE(stop.failed);
    EXPECT_EQ(stop.line, c.line);
    EXPECT_EQ(stop.column, c.column);
    EXPECT_EQ(stop.text, c.shown);
  }
  readstop stop;
  stop.line = 4;
  stop.column = 14;
  stop.text = "[4,5]x(0,1)";
  EXPECT_EQ(readerrorplace(stop),
            "ERROR at line 4, column 14: '[4,5]x(0,1)' could not be read as a cell.\n");
}

TEST(ReadInput, TheClosureMemoryEstimate) {
  filteredcomplex<simplex> S;
  std::istringstream twenty("(0,1) (0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19)");
  readcells(twenty, S);
  const long long needed = ((1LL << 20) - 1) * 128;  // the larger cell's closure decides
  EXPECT_NO_THROW(checkclosurememory(S, needed));
  try {
    checkclosurememory(S, needed - 1);
    ADD_FAILURE();
  } catch (const char* text) {
    EXPECT_EQ(std::string(text),
              "Not enough memory for the closure: the 1048575 faces of a cell of dimension 19 "
              "need at least " +
                  std::to_string(needed) + " bytes, more than the " + std::to_string(needed - 1) +
                  " bytes this process can have (the given limit).");
  }
  filteredcomplex<cubecell> C;
  std::istringstream cubes("(0,0,0,0,0,0,0,0,0,0) (0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)");
  readcells(cubes, C);
  EXPECT_NO_THROW(checkclosurememory(C, 1));  // 3^20 cells: the closure's own limit says so
  filteredcomplex<cubecell> D;
  std::istringstream cube("(0,0,0,0,0,0,0,0,0,0)");
  readcells(cube, D);
  EXPECT_THROW(checkclosurememory(D, 59049 * 64 - 1), const char*);
  EXPECT_NO_THROW(checkclosurememory(D, 59049 * 64));
}

// Under a limit on the address space, the limit is what the process can have.
TEST(ReadInputDeathTest, TheLimitOnTheAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under the limit";
#endif
  filteredcomplex<simplex> S;
  std::istringstream big("(0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25)");
  readcells(big, S);
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 1LL << 32;
        setrlimit(RLIMIT_AS, &limit);
        try {
          checkclosurememory(S);
        } catch (const char* text) {
          std::fprintf(stderr, "%s", text);
          std::exit(3);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "more than the 4294967296 bytes .*limit on its address space");
}

}  // namespace
}  // namespace quarn::homology
