#pragma once
// The algebra tests read sparse matrices as dense tables.

#include <gtest/gtest.h>

#include <vector>

#include "algebra/sparsematrix.h"

namespace quarn::homology::testing {

using dense = std::vector<std::vector<int>>;  // [row][column], values of the current ring

// The entries of m read from its columns; fails the test if the rows disagree.
inline dense view(const sparsematrix& m) {
  dense d(m.numrows(), std::vector<int>(m.numcolumns(), 0));
  int entries = 0;
  for (int c = 0; c < m.numcolumns(); ++c)
    for (int i = 0; i < m.column(c).size(); ++i, ++entries)
      d[m.column(c).num(i)][c] = m.column(c).coef(i).value();
  for (int r = 0; r < m.numrows(); ++r)
    for (int i = 0; i < m.row(r).size(); ++i, --entries)
      EXPECT_EQ(d[r][m.row(r).num(i)], m.row(r).coef(i).value()) << "row " << r;
  EXPECT_EQ(entries, 0) << "the views hold different numbers of entries";
  return d;
}

}  // namespace quarn::homology::testing
