#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cells/computationcontext.h"
#include "cells/cubecell.h"
#include "homology/gridofvoxels.h"
#include "homology/gridrun.h"
#include "homology/readinput.h"
#include "homology/voxelbox.h"

namespace quarn::homology {
namespace {

// What a reading gave: the cells (with their point numbers, which tell the order in which the
// points were registered), where it stopped and why, its error and its progress calls.
struct outcome {
  std::vector<std::string> cells;
  bool early = false, failed = false;
  long long line = 0, column = 0;
  std::string text, format, notes, error, progress;
};

std::string* progresscalls = nullptr;
void noteprogress(int n) { *progresscalls += std::to_string(n) + " "; }

void keepstop(const readstop& stop, outcome& r) {
  r.early = stop.early;
  r.failed = stop.failed;
  r.line = stop.line;
  r.column = stop.column;
  r.text = stop.text;
  r.format = stop.format;
  r.notes = readwarnings(stop);
}

std::string written(const cubecell& c) {
  std::ostringstream text;
  text << c << " " << c.leftpoint() << " " << c.rightpoint();
  return text.str();
}

// The list path, as the programs read without the grid.
outcome bylist(const std::string& input) {
  computationcontext context;
  const computationcontext::scope installed(context);
  outcome r;
  progresscalls = &r.progress;
  std::istringstream in(input);
  filteredcomplex<cubecell> K;
  readstop stop;
  try {
    readcells(in, K, stop, noteprogress);
  } catch (const char* text) {
    r.error = text;
  }
  for (int k = K.size() - 1; k >= 0; --k) r.cells.push_back(written(K.cell(k)));
  keepstop(stop, r);
  return r;
}

// The voxel path; `boxed` tells whether the cells stayed in the box. Its cubes are written as the
// list path's, made in input order against a fresh registry.
outcome byvoxels(const std::string& input, bool& boxed) {
  computationcontext context;
  const computationcontext::scope installed(context);
  outcome r;
  progresscalls = &r.progress;
  std::istringstream in(input);
  filteredcomplex<cubecell> K;
  voxelbox box;
  readstop stop;
  boxed = false;
  try {
    boxed = readcubes(in, box, K, stop, noteprogress);
  } catch (const char* text) {
    r.error = text;
  }
  EXPECT_TRUE(!boxed || K.empty());
  if (boxed || !r.error.empty()) box.addto(K);  // after an error: the cubes read before it
  for (int k = K.size() - 1; k >= 0; --k) r.cells.push_back(written(K.cell(k)));
  keepstop(stop, r);
  return r;
}

void expectsame(const outcome& a, const outcome& b, const std::string& input) {
  EXPECT_EQ(a.cells, b.cells) << input;
  EXPECT_EQ(a.early, b.early) << input;
  EXPECT_EQ(a.failed, b.failed) << input;
  EXPECT_EQ(a.line, b.line) << input;
  EXPECT_EQ(a.column, b.column) << input;
  EXPECT_EQ(a.text, b.text) << input;
  EXPECT_EQ(a.format, b.format) << input;
  EXPECT_EQ(a.notes, b.notes) << input;
  EXPECT_EQ(a.error, b.error) << input;
  EXPECT_EQ(a.progress, b.progress) << input;
}

std::string manycubes(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "(" + std::to_string(i % 40) + "," + std::to_string(i / 40) + ",7)\n";
  return text;
}

// Whatever a file holds, reading it as voxels gives what the list path gives: the same cells in
// the same order (a repeated cube once), the same stop, notes, error and places; the cells stay in
// the box exactly when all are full unit cubes of one dimension.
TEST(ReadInputCubes, TheSameAsTheListPath) {
  const std::string many = manycubes(3000);
  const struct {
    std::string text;
    bool boxed;
  } cases[] = {
      {"(0,0,0)\n(1,0,0)\n(0,0,0)\n(0,1,0)\n", true},  // a repeated cube
      {"; voxels\n(0,0)\n ; more\n\t(-3,2)\r\n(1,1)", true},
      {"( 1, 2,3) (1 2 4) (+1,2,5) (0000000001,2,6) [1,2]x[2,3]x[7,8]", true},
      {"(0,1,2)\n(1,2,3)\n", true},  // read as simplices: the note
      {"(5)\n(-7)\n(5)\n", true},
      {many + "(3,3,3) end of cubes\n", true},
      {"\xEF\xBB\xBF(0,0) (1,1) OFF", true},
      {many + "[0,1]x[0]x[0]\n(3,4,5)\n", false},          // a cell that is no full cube, late
      {many + "(1,1)\n(2,2,2)\n", false},                  // another space dimension
      {"(0,0,0) (100000000,100000000,0) (5,5,5)", false},  // a box too sparse to hold
      {"[0]x[0] (0,0) (1,0)", false},
      {"[0,1]x[1,0] (0,0)", false},          // an interval [a,a+1] only counts as a cube's
      {many + "(1,x,0)\n(2,2,2)\n", false},  // a malformed cell fails at its place
      {many + "(1,2,3", false},
      {"(2147483647,0)", false},
      {"(0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)", false},
      {"OFF\n3 1 0\n", false},
      {"()", false},
      {"", false},
  };
  for (const auto& c : cases) {
    bool boxed = false;
    const outcome cubes = byvoxels(c.text, boxed);
    expectsame(bylist(c.text), cubes, c.text.substr(c.text.size() > 60 ? c.text.size() - 60 : 0));
    EXPECT_EQ(boxed, c.boxed) << c.text.substr(c.text.size() > 60 ? c.text.size() - 60 : 0);
  }
}

// Cubes on the seam of two chunks of the input are read whole, at every offset of the seam.
TEST(ReadInputCubes, CubesAcrossRefills) {
  for (std::size_t pad = 65520; pad < 65540; ++pad) {
    const std::string text = ";" + std::string(pad, 'x') + "\n(1,2,3)\n(10,20,30)\n(-1,-2,-3) ";
    bool boxed = false;
    const outcome cubes = byvoxels(text + "end", boxed);
    EXPECT_TRUE(boxed) << pad;
    expectsame(bylist(text + "end"), cubes, std::to_string(pad));
    expectsame(bylist(text + "[0]"), byvoxels(text + "[0]", boxed), std::to_string(pad));
    EXPECT_FALSE(boxed) << pad;
  }
}

TEST(ReadInputCubes, ProgressCountsTheDistinctCubes) {
  const std::string many = manycubes(140000);
  const std::string text = many + many + "(0,0,0) (1,1,1)";  // the repeated cubes count once
  bool boxed = false;
  const outcome cubes = byvoxels(text, boxed);
  EXPECT_TRUE(boxed);
  const outcome list = bylist(text);
  EXPECT_EQ(cubes.progress, list.progress);
  EXPECT_EQ(cubes.progress, "65536 131072 140000 140000 ");
  EXPECT_EQ(cubes.cells, list.cells);
}

// The box of a file's cubes goes onto the grid as `gridofcubes` takes the same cubes from their
// complex, and is refused where that is.
TEST(ReadInputCubes, OntoTheGridAsTheComplexGoes) {
  const char* texts[] = {
      "(3,4,5) (4,4,5) (3,4,5) (-2,4,9)", "(1) (2) (4)",
      "(0,0) (1000,1000)",  // too sparse for the grid
  };
  for (const char* text : texts) {
    computationcontext context;
    const computationcontext::scope installed(context);
    std::istringstream in(text), again(text);
    filteredcomplex<cubecell> K, unused;
    readcells(in, K);
    voxelbox box;
    readstop stop;
    ASSERT_TRUE(readcubes(again, box, unused, stop)) << text;
    gridresult bycubes, byvoxels;
    const bool ongrid = gridofcubes(K, bycubes);
    EXPECT_EQ(gridofvoxels(box, byvoxels), ongrid) << text;
    EXPECT_EQ(byvoxels.image.shape, bycubes.image.shape) << text;
    EXPECT_EQ(byvoxels.image.bits, bycubes.image.bits) << text;
    EXPECT_EQ(byvoxels.origin, bycubes.origin) << text;
    EXPECT_EQ(byvoxels.voxels, bycubes.voxels) << text;
    EXPECT_EQ(box.empty(), ongrid) << text;  // freed once on the grid, kept for the list path
  }
}

}  // namespace
}  // namespace quarn::homology
