#include "homology/filteredcomplex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/fixtures.h"
#include "homology/numberedcomplex.h"

namespace quarn::homology {
namespace {

using testing::readcomplex;
using testing::text;

template <class cell>
std::string thrownwhileclosing(const std::string& cells) {
  filteredcomplex<cell> K;
  try {
    readcomplex(cells, K);
  } catch (const char* message) {
    return message;
  }
  return "";
}

// The cells in increasing filter order, written out.
template <class cell>
std::vector<std::string> filterorder(const filteredcomplex<cell>& K) {
  std::vector<std::string> out;
  for (int n = 0; n < K.size(); ++n) out.push_back(text(K.cell(n)));
  return out;
}

// The boundary of every cell by one lookup per face, as filter numbers.
template <class cell>
std::vector<std::vector<std::uint32_t>> lookedup(const filteredcomplex<cell>& K) {
  std::vector<std::vector<std::uint32_t>> out(static_cast<std::size_t>(K.size()));
  for (int n = 0; n < K.size(); ++n)
    for (int j = 0; j < K.cell(n).facecount(); ++j)
      out[static_cast<std::size_t>(n)].push_back(
          static_cast<std::uint32_t>(K.number(K.cell(n).face(j))));
  return out;
}

template <class cell>
std::vector<std::vector<std::uint32_t>> viewed(const numberedcomplex<cell>& N) {
  std::vector<std::vector<std::uint32_t>> out;
  for (int n = 0; n < N.size(); ++n) {
    const facerange faces = N.boundary(n);
    out.emplace_back(faces.begin(), faces.end());
  }
  return out;
}

// The closure records every boundary; the numbered view takes them as they are, and they agree
// with the lookups cell by cell and face by face (faces present before their cells included).
// `grid` tells whether the closure ran on a grid, so that both closures are seen recording.
template <class cell>
void expectrecordedboundaries(const std::string& cells, bool grid) {
  SCOPED_TRACE(cells);
  filteredcomplex<cell> K;
  try {
    readcomplex(cells, K);
  } catch (const char* message) {
    FAIL() << message;
  }
  EXPECT_EQ(K.ongrid(), grid);
  ASSERT_TRUE(K.recordedoffsets());
  const numberedcomplex<cell> N(K);
  if (N.size() > 0) {
    EXPECT_EQ(N.boundary(0).begin(), K.recordedfaces());  // no copy
  }
  EXPECT_EQ(viewed(N), lookedup(K));
  const numberedcomplex<cell> copy(N);
  EXPECT_EQ(viewed(copy), lookedup(K));
}

TEST(Filteredcomplex, ClosureRecordsTheBoundariesInFilterOrder) {
  for (const char* cells :
       {"", "(0)", "(0,1,2,3) (5,6,7) (8,9)", "(0,1,2) (1,2)", "(0,1,2,3,4) (7)"})
    expectrecordedboundaries<simplex>(cells, false);
  const struct {
    const char* cells;
    bool grid;
  } cubical[] = {
      {"[3]", true},
      {"(0,0) (1,0) (0,1)", true},  // squares, then edges and vertices made on the grid
      {"(0,0,0) (1,0,0) [0,1]x[1]x[0,1]", true},  // cubes and a square listed after them
      {"[0,1]x[0,1]x[5] [0]x[0,1]x[5] (7,7)", false},
      {"(2,2,2) [2,4]x[1]", false},
      {"[4,2]x[0,1]", false},
  };
  for (const auto& c : cubical) expectrecordedboundaries<cubecell>(c.cells, c.grid);
}

// A complex that grew after its closure has no record, and the view finds the boundaries by
// lookups; so does it for a complex never closed by `addboundaries`.
TEST(Filteredcomplex, ViewOfAComplexWithoutARecordLooksTheFacesUp) {
  filteredcomplex<simplex> K;
  readcomplex("(0,1,2) (1,3)", K);
  ASSERT_TRUE(K.recordedoffsets());
  K.add(simplex(std::vector<int>{9}));
  EXPECT_EQ(K.recordedfaces(), nullptr);
  EXPECT_FALSE(K.recordedoffsets());
  const numberedcomplex<simplex> N(K);
  EXPECT_EQ(viewed(N), lookedup(K));

  filteredcomplex<simplex> L;  // closed by hand: faces after their cells in insertion order
  for (const std::vector<int>& v : std::vector<std::vector<int>>{{0, 1}, {1}, {0}})
    L.add(simplex(v));
  EXPECT_EQ(L.recordedfaces(), nullptr);
  const numberedcomplex<simplex> M(L);
  EXPECT_EQ(viewed(M), (std::vector<std::vector<std::uint32_t>>{{}, {}, {1, 0}}));
}

TEST(Filteredcomplex, EmptyInput) {
  filteredcomplex<simplex> K;
  readcomplex("", K);
  EXPECT_EQ(K.size(), 0);
  EXPECT_TRUE(K.empty());
}

TEST(Filteredcomplex, SquareClosesBreadthFirstAndRegistersItsCornersInOrder) {
  // Coordinates no other test uses, so that the point numbers can be followed.
  const int before = currentpoints().size(2);
  filteredcomplex<cubecell> K;
  readcomplex("[700,701]x[900,901]", K);
  EXPECT_EQ(filterorder(K),
            (std::vector<std::string>{"[700]x[900]", "[700]x[901]", "[701]x[900]", "[701]x[901]",
                                      "[700,701]x[900]", "[700]x[900,901]", "[700,701]x[901]",
                                      "[701]x[900,901]", "[700,701]x[900,901]"}));
  const cubecell& square = K.cell(8);
  EXPECT_EQ(square.leftpoint(), before);         // (700,900), registered when read
  EXPECT_EQ(square.rightpoint(), before + 1);    // (701,901)
  EXPECT_EQ(K.cell(7).leftpoint(), before + 2);  // (701,900), made by the first face
  EXPECT_EQ(K.cell(6).leftpoint(), before + 3);  // (700,901), by the second
  EXPECT_EQ(currentpoints().size(2), before + 4);
}

TEST(Filteredcomplex, FacesMustNotComeAfterTheirCells) {
  const struct {
    const char* cells;
    bool accepted;
  } cases[] = {
      {"[0,1]x[5] [0,1]x[5,6]", false},  // an edge, then a square of which it is a face
      {"[0,1]x[5,6] [0,1]x[5]", true},   // the square, then one of its edges
      {"[0,1]x[5,6] [0]x[5]", false},    // the square, then one of its vertices
      {"(0,1,2,3) (3,4)", false},        // a tetrahedron and an edge meeting it in a vertex
      {"(3,4) (0,1,2,3)", false},
      {"(0,1,2) (2,3,4)", true},      // top cells of one dimension always pass
      {"(0,1,2) (1,2) (3,4)", true},  // non-increasing dimension, every cell listed
  };
  for (const auto& c : cases) {
    const std::string message = c.cells[0] == '(' ? thrownwhileclosing<simplex>(c.cells)
                                                  : thrownwhileclosing<cubecell>(c.cells);
    EXPECT_EQ(message, c.accepted ? "" : "Boundary cell appears too early in the filter.")
        << c.cells;
  }
}

TEST(Filteredcomplex, DuplicatesAreStoredOnceAtTheirFirstPlace) {
  filteredcomplex<simplex> K;
  std::istringstream in("(0,1) (1,2) (0,1)");
  readcells(in, K);
  ASSERT_EQ(K.size(), 2);
  EXPECT_EQ(text(K.cell(1)), "(0,1)");
  EXPECT_EQ(K.add(simplex(std::vector<int>{1, 2})), 1);  // the element number, not the filter one
}

TEST(Filteredcomplex, VerticesOnlyAddNothingAndTheLastComesFirst) {
  filteredcomplex<simplex> K;
  readcomplex("(4) (2) (9)", K);
  EXPECT_EQ(filterorder(K), (std::vector<std::string>{"(9)", "(2)", "(4)"}));
}

TEST(Filteredcomplex, CellNumbersOutOfRange) {
  filteredcomplex<simplex> K;
  readcomplex("(0,1)", K);
  std::string message;
  try {
    (void)K.cell(K.size());
  } catch (const char* text) {
    message = text;
  }
  EXPECT_EQ(message, "Wrong number of a cell in a filtered complex.");
  try {
    (void)K.cell(-1);
  } catch (const char* text) {
    message = text;
  }
  EXPECT_EQ(message, "Trying to get an element out of range.");
}

}  // namespace
}  // namespace quarn::homology
