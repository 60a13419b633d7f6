// The two cell readers and the skipping of blanks and comments that precedes every cell.

#include "cells/cell.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "cells/cubecell.h"
#include "cells/simplex.h"

namespace quarn::homology {
namespace {

using testing::written;

// Reads one cell from `text` into a copy of `sentinel`: the cell written (the sentinel's text if
// the reader left it unchanged) and the unread rest of the input, or the text thrown.
struct outcome {
  std::string cell;
  std::string rest;
  bool operator==(const outcome& o) const { return cell == o.cell && rest == o.rest; }
};

std::ostream& operator<<(std::ostream& out, const outcome& o) {
  return out << "{" << o.cell << " | " << o.rest << "}";
}

template <class cell>
outcome readone(const std::string& text, const cell& sentinel) {
  std::istringstream in(text);
  cell c = sentinel;
  try {
    in >> c;
  } catch (const char* error) {
    return {error, "<thrown>"};
  }
  in.clear();
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {written(c), rest};
}

// Reads a list the way the driver does: skip, then cells until one is empty.
template <class cell>
std::vector<std::string> readlist(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> cells;
  skipblanks(in);
  while (in.peek() != std::char_traits<char>::eof()) {
    cell c;
    in >> c;
    if (c.dim() < 0) break;
    cells.push_back(written(c));
  }
  return cells;
}

struct readcase {
  std::string input;
  std::string cell;  // the cell written, "unchanged" for the sentinel, or the error text
  std::string rest;  // the unread input after a cell
};

const std::string kThrown = "<thrown>";

TEST(Reader, Simplices) {
  const std::string wrong = "Simplex reading error: wrong vertices.\n";
  const std::string close = "Simplex reading error: ')' expected.\n";
  const std::vector<readcase> cases = {
      {"(5)", "(5)", ""},
      {"(0,1,2) (3)", "(0,1,2)", " (3)"},
      {"( 0 , 1 )", "(0,1)", ""},
      {"(0 1 2)", "(0,1,2)", ""},
      {"(0,,1)", "(0,1)", ""},
      {"(0, ,1 ,)", "(0,1)", ""},
      {"(0\n1)", "(0,1)", ""},
      {"(-3,0,7)", "(-3,0,7)", ""},
      {"(-2147483648,2147483647)", "(-2147483648,2147483647)", ""},
      {"()", "()", ")"},           // the empty simplex leaves its ")" for nobody to read
      {"abc", "unchanged", "bc"},  // the character taken is consumed
      {"", "unchanged", ""},
      {"  \n", "unchanged", ""},
      {"[0,1]", "unchanged", "0,1]"},
      {"(2,1)", wrong, kThrown},
      {"(1,1)", wrong, kThrown},
      {"(0,5,3)", wrong, kThrown},
      {"(1,2", close, kThrown},
      {"(1,2 ", close, kThrown},
      {"(1,x)", close, kThrown},
      {"(", close, kThrown},
      {"( )", close, kThrown},
      {"(1;2)", close, kThrown},
      {"(2147483648)", close, kThrown},  // out of range for an int: no number can be read
  };
  const simplex sentinel(std::vector<int>{99});
  for (const readcase& k : cases) {
    const std::string expected = k.cell == "unchanged" ? "(99)" : k.cell;
    EXPECT_EQ(readone(k.input, sentinel), (outcome{expected, k.rest})) << "input: " << k.input;
  }
}

// n intervals [0,1]x[1,2]x... and the full cube of n coordinates.
std::string intervals(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += (i ? "x[" : "[") + std::to_string(i) + "," + std::to_string(i + 1) + "]";
  return text;
}
std::string fullcube(int n) {
  std::string text = "(";
  for (int i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(i);
  return text + ")";
}

TEST(Reader, CubicalCells) {
  const std::string cant = "Can't read a cubical cell.";
  const std::string interval = "An interval expected for a cubical cell.";
  const std::string full = "Can't read a full cube.";
  const std::string toohigh = "Too high dimension of a cubical cell.";
  const std::vector<readcase> cases = {
      {"[0,1]x[0,1]", "[0,1]x[0,1]", ""},
      {"[0,1]x[2]", "[0,1]x[2]", ""},
      {"[3]x[4]\n", "[3]x[4]", "\n"},
      {"(5)", "[5,6]", ""},
      {"(0,0,0)", "[0,1]x[0,1]x[0,1]", ""},
      {"(0 2)", "[0,1]x[2,3]", ""},
      {"( -1, -1)", "[-1,0]x[-1,0]", ""},
      {"[ 3, -4]", "[3,-4]", ""},  // blanks before a number are skipped by the extraction
      {"[2,0]", "[2,0]", ""},
      {"[0,1] x[2]", "[0,1]", " x[2]"},
      {"[0,1]x[2]x[3]y", "[0,1]x[2]x[3]", "y"},
      {"[0,1}", "[0,1]", ""},  // any character closes an interval
      {"[]", "[]", ""},
      {"()", "[]", ""},
      {"[-2147483648,2147483647]", "[-2147483648,2147483647]", ""},
      {"abc", "unchanged", "abc"},  // nothing is consumed
      {"", "unchanged", ""},
      {"x[0]", "unchanged", "x[0]"},
      {"[0 ]", cant, kThrown},
      {"[0;1]", cant, kThrown},
      {"[x]", cant, kThrown},
      {"[0,]", cant, kThrown},
      {"[1,x]", cant, kThrown},
      {"[", cant, kThrown},
      {"[0", cant, kThrown},
      {"[0,", cant, kThrown},
      {"[0,1", cant, kThrown},  // the input ends before the closing bracket
      {"[2147483648]", cant, kThrown},
      {"[0,1]x", interval, kThrown},
      {"[0,1]x(2)", interval, kThrown},
      {"[0,1]x [2]", interval, kThrown},
      {"(", full, kThrown},
      {"(0", full, kThrown},
      {"(0,)", full, kThrown},
      {"(0;1)", full, kThrown},
      {"( 0 )", full, kThrown},
      {"(2147483648)", full, kThrown},
      {"(2147483647)", "Too high coordinate of a full cube.", kThrown},
      {intervals(25), intervals(25), ""},
      {intervals(26), "Dimension too high.", kThrown},
      {intervals(27), toohigh, kThrown},
      {intervals(40), toohigh, kThrown},
      {fullcube(25), intervals(25), ""},
      {fullcube(26), "Dimension too high.", kThrown},
      {fullcube(27), toohigh, kThrown},
  };
  const int corner = 99;
  const cubecell sentinel(1, &corner, &corner);
  for (const readcase& k : cases) {
    const std::string expected = k.cell == "unchanged" ? "[99]" : k.cell;
    EXPECT_EQ(readone(k.input, sentinel), (outcome{expected, k.rest})) << "input: " << k.input;
  }
}

// Blanks and comments in any mix before a cell are one skip; a last comment without a line feed
// ends at the end of the input.
TEST(Reader, SkipsBlanksAndCommentsInAnyMix) {
  struct listcase {
    std::string input;
    std::vector<std::string> simplices;
    std::vector<std::string> cubes;
  };
  const std::string sq = "[0,1]x[1,2]";  // the full cube (0,1)
  const std::vector<listcase> cases = {
      {"; first\n\n; second\n(0,1)", {"(0,1)"}, {sq}},
      {"\t\r\n ; a\n \n;b\n  ;c\n(0,1)\n;d\n\n;e\n(2)", {"(0,1)", "(2)"}, {sq, "[2,3]"}},
      {"(0,1);(7)\n(1)", {"(0,1)", "(1)"}, {sq, "[1,2]"}},
      {"(0,1) ; the end", {"(0,1)"}, {sq}},
      {"(0,1)\n;", {"(0,1)"}, {sq}},
      {"; only a comment", {}, {}},
      {"", {}, {}},
      {"(0,1)\nabc\n(2,3)", {"(0,1)"}, {sq}},  // the first item that is not a cell ends
      {"(0,1) () (2,3)", {"(0,1)"}, {sq}},
  };
  for (const listcase& k : cases) {
    EXPECT_EQ(readlist<simplex>(k.input), k.simplices) << "input: " << k.input;
    EXPECT_EQ(readlist<cubecell>(k.input), k.cubes) << "input: " << k.input;
  }
  const std::vector<std::string> interval = {"[0,1]x[2]", "[3]"};
  EXPECT_EQ(readlist<cubecell>(";a\n\n;b\n[0,1]x[2]\n;c\n  \n;d\n[3];e"), interval);
}

}  // namespace
}  // namespace quarn::homology
