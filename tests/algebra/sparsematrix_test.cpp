#include "algebra/sparsematrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "algebra/matrixview.h"
#include "capture.h"

namespace quarn::homology {
namespace {

using testing::capture;
using testing::dense;
using testing::thrown;
using testing::view;

dense product(const dense& a, const dense& b) {
  const std::size_t inner = b.size();
  const std::size_t columns = b.empty() ? 0 : b[0].size();
  dense p(a.size(), std::vector<int>(columns, 0));
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      modint s = 0;
      for (std::size_t k = 0; k < inner; ++k) s += modint(a[i][k]) * modint(b[k][j]);
      p[i][j] = s.value();
    }
  }
  return p;
}

dense unit(int n) {
  dense d(n, std::vector<int>(n, 0));
  for (int i = 0; i < n; ++i) d[i][i] = modint(1).value();
  return d;
}

void fill(sparsematrix& m, const dense& d) {
  for (std::size_t r = 0; r < d.size(); ++r)
    for (std::size_t c = 0; c < d[r].size(); ++c)
      m.addentry(static_cast<int>(r), static_cast<int>(c), d[r][c]);
}

// The reference column and row operations on dense matrices.
void addcolumns(dense& d, int a, int b, modint e) {
  for (auto& r : d) r[a] = (modint(r[a]) + e * modint(r[b])).value();
}
void addrows(dense& d, int a, int b, modint e) {
  for (std::size_t c = 0; c < d[a].size(); ++c)
    d[a][c] = (modint(d[a][c]) + e * modint(d[b][c])).value();
}

class Sparsematrix : public ::testing::Test {
 protected:
  void SetUp() override {
    setmodulus(2);
    currentpivots().reset();
  }
  void TearDown() override { setmodulus(2); }
};

TEST_F(Sparsematrix, AddentryGrowsTheMatrixAndAddsToTheEntry) {
  sparsematrix m;
  m.addentry(3, 5, 0);
  EXPECT_EQ(m.numrows(), 4);
  EXPECT_EQ(m.numcolumns(), 6);
  EXPECT_EQ(view(m), dense(4, std::vector<int>(6, 0)));

  m.addentry(1, 1, 1);
  m.addentry(0, 1, 1);
  m.addentry(1, 1, 1);  // over Z_2 the second 1 removes the entry from both views
  EXPECT_EQ(m.column(1).size(), 1);
  EXPECT_EQ(m.row(1).size(), 0);
  m.addentry(20, 0, 1);  // far beyond the capacity
  EXPECT_EQ(m.numrows(), 21);
  EXPECT_EQ(m.column(0).num(0), 20);
  EXPECT_EQ(m.column(1).num(0), 0);  // the chains taken over when the table grew
  view(m);

  const struct {
    std::function<void()> call;
    const char* message;
  } errors[] = {
      {[&] { m.addentry(-1, 0, 1); }, "Incorrect row number."},
      {[&] { m.addentry(0, -1, 1); }, "Incorrect column number."},
      {[&] { m.row(m.numrows()); }, "Incorrect row number."},
      {[&] { m.row(-1); }, "Incorrect row number."},
      {[&] { m.column(m.numcolumns()); }, "Incorrect column number."},
  };
  for (const auto& e : errors) EXPECT_EQ(thrown(e.call), e.message);
}

TEST_F(Sparsematrix, DefineNeverShrinks) {
  sparsematrix m;
  m.addentry(2, 0, 1);
  EXPECT_EQ(thrown([&] { m.define(2, 2); }), "Trying to define a matrix smaller than it really is");
  EXPECT_EQ(thrown([&] { m.define(3, 0); }), "Trying to define a matrix smaller than it really is");
  m.define(3, 3);
  EXPECT_EQ(m.numrows(), 3);
  EXPECT_EQ(m.numcolumns(), 3);
  EXPECT_TRUE(m.column(2).empty());
  m.reserve(100, 100);  // capacity only
  EXPECT_EQ(m.numrows(), 3);
  EXPECT_EQ(m.column(0).num(0), 2);
}

TEST_F(Sparsematrix, IdentityOnEmptyAndOnSizedMatrices) {
  sparsematrix empty;
  empty.identity(3);
  EXPECT_EQ(view(empty), unit(3));

  sparsematrix wide;
  wide.define(2, 5);
  wide.identity(3);
  dense expected(2, std::vector<int>(5, 0));
  expected[0][0] = expected[1][1] = 1;
  EXPECT_EQ(view(wide), expected);

  sparsematrix none;
  none.identity(0);
  EXPECT_EQ(none.numrows(), 0);
  EXPECT_EQ(none.numcolumns(), 0);
}

TEST_F(Sparsematrix, RangeErrorsOfTheOperations) {
  sparsematrix m;
  m.define(2, 3);
  const struct {
    std::function<void()> call;
    const char* message;
  } errors[] = {
      {[&] { m.addcolumns(0, m.numcolumns(), 1); }, "Trying to add columns out of range."},
      {[&] { m.addcolumns(-1, 0, 1); }, "Trying to add columns out of range."},
      {[&] { m.addrows(m.numrows(), 0, 1); }, "Trying to add rows out of range."},
      {[&] { m.addrows(0, -1, 1); }, "Trying to add rows out of range."},
      {[&] { m.reducerow(m.numrows(), -1); }, "Trying to reduce a row out of range."},
      {[&] { m.reducerow(-1, -1); }, "Trying to reduce a row out of range."},
      {[&] { m.reducecolumn(m.numcolumns(), -1); }, "Trying to reduce a column out of range."},
  };
  for (const auto& e : errors) EXPECT_EQ(thrown(e.call), e.message);
}

TEST_F(Sparsematrix, OperationsReachTheLinkedMatricesOneLevelDeep) {
  setmodulus(5);
  const dense m0 = {{1, 2, 3}, {0, 4, 1}, {2, 0, 1}};
  const dense s0 = {{1, 0, 2}, {3, 1, 0}};    // same columns
  const dense r0 = {{1, 2}, {0, 3}, {4, 1}};  // inverse rows
  const dense t0 = {{2, 1}, {1, 0}, {0, 3}};  // same rows
  const dense c0 = {{1, 1, 0}, {2, 0, 4}};    // inverse columns
  sparsematrix m, s, r, t, c, bare, deeper;
  fill(m, m0);
  fill(s, s0);
  fill(r, r0);
  fill(t, t0);
  fill(c, c0);
  fill(deeper, m0);
  m.samecolumns.append(&s);
  m.samecolumns.append(&bare);  // no tables: skipped
  m.inverserows.append(&r);
  m.inverserows.append(&bare);
  m.samerows.append(&t);
  m.samerows.append(&bare);
  m.inversecolumns.append(&c);
  m.inversecolumns.append(&bare);
  s.samecolumns.append(&deeper);  // never reached from m

  m.addcolumns(0, 2, 2);
  m.addrows(1, 0, 4);

  dense m1 = m0, s1 = s0, r1 = r0, t1 = t0, c1 = c0;
  addcolumns(m1, 0, 2, 2);
  addcolumns(s1, 0, 2, 2);
  addrows(r1, 2, 0, -modint(2));
  addrows(m1, 1, 0, 4);
  addrows(t1, 1, 0, 4);
  addcolumns(c1, 0, 1, -modint(4));
  EXPECT_EQ(view(m), m1);
  EXPECT_EQ(view(s), s1);
  EXPECT_EQ(view(r), r1);
  EXPECT_EQ(view(t), t1);
  EXPECT_EQ(view(c), c1);
  EXPECT_EQ(view(deeper), m0);
  EXPECT_EQ(bare.numrows() + bare.numcolumns(), 0);

  // A linked matrix that has the table but not the lines is refused, not written out of bounds.
  sparsematrix small;
  small.define(3, 1);
  m.samecolumns.append(&small);
  EXPECT_EQ(thrown([&] { m.addcolumns(1, 2, 1); }), "Trying to add columns out of range.");
}

TEST_F(Sparsematrix, MatrixlistCursorRunsToTheEndAndStartsOver) {
  sparsematrix a, b;
  matrixlist list;
  EXPECT_EQ(list.next(), nullptr);
  list.append(&a);
  list.append(&b);
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(list.next(), &a);
  EXPECT_EQ(list.next(), &b);
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.next(), &a);
  EXPECT_EQ(list[1], &b);
}

TEST_F(Sparsematrix, ReducecolumnAndReducerowClearToThePivot) {
  sparsematrix single;
  fill(single, {{0, 0}, {1, 1}, {0, 0}});
  EXPECT_EQ(single.reducecolumn(1, -1), -1);
  EXPECT_EQ(view(single), (dense{{0, 0}, {1, 1}, {0, 0}}));

  // Column 0 has rows 0, 1, 2; row 2 is the shortest, so it is the pivot unless row 0 is preferred.
  const dense start = {{1, 1, 1}, {1, 1, 0}, {1, 0, 0}};
  sparsematrix m;
  fill(m, start);
  EXPECT_EQ(m.reducecolumn(0, -1), 2);
  EXPECT_EQ(view(m), (dense{{0, 1, 1}, {0, 1, 0}, {1, 0, 0}}));
  sparsematrix p;
  fill(p, start);
  EXPECT_EQ(p.reducecolumn(0, 0), 0);
  EXPECT_EQ(view(p), (dense{{1, 1, 1}, {0, 0, 1}, {0, 1, 1}}));
  sparsematrix q;
  fill(q, start);
  EXPECT_EQ(q.reducerow(0, -1), 2);
  EXPECT_EQ(view(q), (dense{{0, 0, 1}, {1, 1, 0}, {1, 0, 0}}));

  // Over Z a pass may leave a remainder; the loop goes on until one entry is left.
  setmodulus(0);
  sparsematrix z;
  fill(z, {{2}, {3}});
  const int pivot = z.reducecolumn(0, -1);
  const dense result = view(z);
  EXPECT_EQ(result[pivot][0] * result[pivot][0], 1);
  EXPECT_EQ(result[1 - pivot][0], 0);
}

TEST_F(Sparsematrix, ReduceWritesItsCountsUnlessQuietOrEmpty) {
  {
    capture text(textout), progress(progressout);
    sparsematrix norows, nocolumns;
    norows.define(0, 4);
    nocolumns.define(4, 0);
    norows.reduce(false, programreporter());
    nocolumns.reduce(false, programreporter());
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(progress.str(), "");
  }
  {
    capture text(textout), progress(progressout);
    sparsematrix one;
    one.addentry(0, 0, 1);
    one.reduce(false, programreporter());
    // 4 steps: the counter of remaining steps is shown at 0, and no reduction is counted.
    EXPECT_EQ(text.str(), "0 + 0 reductions made. ");
    EXPECT_EQ(progress.str(), "           0\b\b\b\b\b\b\b\b\b\b\b\b");
  }
  {
    capture text(textout), progress(progressout);
    sparsematrix full;
    fill(full, {{1, 1}, {1, 1}});
    full.reduce(true, programreporter());
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(progress.str(), "");
    EXPECT_EQ(full.row(0).size() + full.row(1).size(), 1);
  }
}

// A pass of `reducerow` or `reducecolumn` makes all its operations before the transposed views
// follow, and sums the inverse operations before it merges them; the matrix and its four linked
// matrices must still end as the operations made one by one on dense tables make them, pass after
// pass, with both views of every matrix equal. Lines are long (a third of the entries are set) so
// that the passes have many operations.
TEST_F(Sparsematrix, PassesMatchTheirOperationsOneByOne) {
  for (int p : {2, 3, 0}) {
    setmodulus(p);
    for (unsigned seed = 1; seed <= 6; ++seed) {
      std::mt19937 random(seed);
      const int rows = 8 + static_cast<int>(random() % 20),
                columns = 8 + static_cast<int>(random() % 30), other = 5;
      // Over Z the entries are units, so that every pass pivots on a unit and is the only one.
      const auto entry = [&] {
        if (random() % 3 != 0) return 0;
        return p == 0 ? (random() % 2 ? 1 : -1) : static_cast<int>(1 + random() % (p - 1));
      };
      const auto randomdense = [&](int r, int c) {
        dense d(r, std::vector<int>(c, 0));
        for (auto& line : d)
          for (int& x : line) x = entry();
        return d;
      };
      dense md = randomdense(rows, columns), sd = randomdense(other, columns),
            rd = randomdense(columns, other), td = randomdense(rows, other),
            cd = randomdense(other, rows);
      sparsematrix m, s, r, t, c;
      fill(m, md);
      fill(s, sd);
      fill(r, rd);
      fill(t, td);
      fill(c, cd);
      m.samecolumns.append(&s);
      m.inverserows.append(&r);
      m.samerows.append(&t);
      m.inversecolumns.append(&c);
      const int steps = p == 0 ? 1 : 12;
      for (int step = 0; step < steps; ++step) {
        const bool byrow = random() % 2 == 0;
        const int line = static_cast<int>(random() % (byrow ? rows : columns));
        const std::vector<int> before = byrow ? md[line] : [&] {
          std::vector<int> column;
          for (const auto& x : md) column.push_back(x[line]);
          return column;
        }();
        const int pivot = byrow ? m.reducerow(line, -1) : m.reducecolumn(line, -1);
        if (pivot >= 0) {
          const modint pe = before[pivot];
          for (int i = 0; i < static_cast<int>(before.size()); ++i) {
            if (i == pivot || before[i] == 0) continue;
            const modint f = -(modint(before[i]) / pe);
            if (byrow) {
              addcolumns(md, i, pivot, f);
              addcolumns(sd, i, pivot, f);
              addrows(rd, pivot, i, -f);
            } else {
              addrows(md, i, pivot, f);
              addrows(td, i, pivot, f);
              addcolumns(cd, pivot, i, -f);
            }
          }
        }
        const std::string where = "p = " + std::to_string(p) + ", seed " + std::to_string(seed) +
                                  ", step " + std::to_string(step);
        ASSERT_EQ(view(m), md) << where;
        ASSERT_EQ(view(s), sd) << where;
        ASSERT_EQ(view(r), rd) << where;
        ASSERT_EQ(view(t), td) << where;
        ASSERT_EQ(view(c), cd) << where;
      }
      // A line added to itself, the one operation a pass never makes.
      m.addcolumns(1, 1, 1);
      m.addrows(2, 2, 1);
      addcolumns(md, 1, 1, 1);
      addcolumns(sd, 1, 1, 1);
      addrows(rd, 1, 1, -modint(1));
      addrows(md, 2, 2, 1);
      addrows(td, 2, 2, 1);
      addcolumns(cd, 2, 2, -modint(1));
      EXPECT_EQ(view(m), md);
      EXPECT_EQ(view(s), sd);
      EXPECT_EQ(view(r), rd);
      EXPECT_EQ(view(t), td);
      EXPECT_EQ(view(c), cd);
    }
  }
}

// Random matrices with four recording matrices: P (same rows) and Q (same columns) start as
// identities and collect the operations, Pi (inverse columns) and Qi (inverse rows) their
// inverses. After `reduce`: M = P M0 Q, P Pi = 1, Qi Q = 1, and every line has at most one entry.
TEST_F(Sparsematrix, ReduceKeepsTheRecordedBasisChangesExact) {
  for (int p : {2, 3, 0}) {
    setmodulus(p);
    for (unsigned seed = 1; seed <= 12; ++seed) {
      std::mt19937 random(seed);
      const int rows = 1 + static_cast<int>(random() % 7),
                columns = 1 + static_cast<int>(random() % 7);
      dense m0(rows, std::vector<int>(columns, 0));
      for (auto& line : m0)
        for (int& x : line)
          if (random() % 3 == 0) x = modint(static_cast<int>(random() % 5) - 2).value();
      sparsematrix m, pm, qm, pi, qi;
      fill(m, m0);
      pm.identity(rows);
      pi.identity(rows);
      qm.identity(columns);
      qi.identity(columns);
      m.samerows.append(&pm);
      m.inversecolumns.append(&pi);
      m.samecolumns.append(&qm);
      m.inverserows.append(&qi);
      m.reduce(true, programreporter());
      const std::string where = "p = " + std::to_string(p) + ", seed " + std::to_string(seed);
      for (int r = 0; r < rows; ++r) EXPECT_LE(m.row(r).size(), 1) << where;
      for (int c = 0; c < columns; ++c) EXPECT_LE(m.column(c).size(), 1) << where;
      EXPECT_EQ(view(m), product(product(view(pm), m0), view(qm))) << where;
      EXPECT_EQ(product(view(pm), view(pi)), unit(rows)) << where;
      EXPECT_EQ(product(view(qi), view(qm)), unit(columns)) << where;
    }
  }
}

}  // namespace
}  // namespace quarn::homology

namespace quarn::homology {
namespace {

// Every line of both views as (number, coefficient) pairs, rows first.
std::vector<std::vector<std::pair<int, int>>> lines(const sparsematrix& m) {
  std::vector<std::vector<std::pair<int, int>>> all;
  auto add = [&](const chain& c) {
    all.emplace_back();
    for (int i = 0; i < c.size(); ++i) all.back().emplace_back(c.num(i), c.coef(i).value());
  };
  for (int r = 0; r < m.numrows(); ++r) add(m.row(r));
  for (int c = 0; c < m.numcolumns(); ++c) add(m.column(c));
  return all;
}

// Columns filled at once, with each column's rows listed out of order, in every way a column is
// sorted (short, few rows, rows close together, rows far apart), and with a row listed twice in
// one column (summed, so it vanishes mod 2 and stays mod 3): both views as entry by entry. Then
// both matrices go through the changes a reduction makes; the filled lines share their arrays, so
// a change written through one of them would show in the others. Where every row is below 128 and
// none repeats, a third matrix is filled from the columns' bit sets and goes the same way.
TEST_F(Sparsematrix, FillcolumnsAsEntryByEntryAndAfterChanges) {
  struct testcase {
    const char* name;
    int rows, columns, perColumn, modulus;
    bool repeat;
  };
  const std::vector<testcase> cases = {
      {"short columns", 60, 3000, 10, 3, false},
      {"short columns, a repeat vanishes", 60, 3000, 10, 2, true},
      {"few rows, long columns", 120, 600, 50, 3, false},
      {"few rows, a repeat vanishes", 120, 600, 50, 2, true},
      {"few rows, a repeat sums", 120, 600, 50, 3, true},
      {"rows in one word", 64, 600, 40, 2, false},
      {"few rows, sparse columns", 120, 2000, 5, 3, false},
      {"every row in every column", 128, 50, 128, 3, false},
      {"rows close together", 1000, 200, 30, 2, false},
      {"rows close together, a repeat sums", 1000, 200, 30, 3, true},
      {"rows far apart", 50000, 500, 20, 3, false},
      {"rows far apart, a repeat vanishes", 50000, 500, 20, 2, true},
      {"many short rows", 50000, 20000, 2, 2, false},
  };
  for (const testcase& t : cases) {
    SCOPED_TRACE(t.name);
    setmodulus(t.modulus);
    std::mt19937 random(7);
    std::vector<std::size_t> start{0};
    std::vector<int> rowsof;
    for (int c = 0; c < t.columns; ++c) {
      for (int k = 0; k < t.perColumn;) {  // distinct rows, in no order
        const int r = static_cast<int>(random() % static_cast<unsigned>(t.rows));
        if (std::find(rowsof.begin() + static_cast<std::ptrdiff_t>(start.back()), rowsof.end(),
                      r) != rowsof.end())
          continue;
        rowsof.push_back(r);
        ++k;
      }
      if (t.repeat && c == t.columns / 2) rowsof.push_back(rowsof[rowsof.size() - 3]);
      start.push_back(rowsof.size());
    }
    const modint e(1);
    sparsematrix atonce, onebyone, narrow;
    atonce.fillcolumns(start, rowsof, e);
    for (int c = 0; c < t.columns; ++c)
      for (std::size_t k = start[static_cast<std::size_t>(c)];
           k < start[static_cast<std::size_t>(c) + 1]; ++k)
        onebyone.addentry(rowsof[k], c, e);
    EXPECT_EQ(atonce.numrows(), onebyone.numrows());
    EXPECT_EQ(atonce.numcolumns(), onebyone.numcolumns());
    ASSERT_TRUE(lines(atonce) == lines(onebyone));
    std::vector<sparsematrix*> filled{&atonce, &onebyone};
    if (t.rows <= 128 && !t.repeat) {
      std::vector<std::uint64_t> sets;
      for (int c = 0; c < t.columns; ++c) {
        std::uint64_t words[2] = {0, 0};
        for (std::size_t k = start[static_cast<std::size_t>(c)];
             k < start[static_cast<std::size_t>(c) + 1]; ++k)
          words[rowsof[k] / 64] |= std::uint64_t{1} << (rowsof[k] % 64);
        sets.insert(sets.end(), words, words + 2);
      }
      narrow.fillnarrow(sets, e);
      EXPECT_EQ(narrow.numrows(), onebyone.numrows());
      EXPECT_EQ(narrow.numcolumns(), onebyone.numcolumns());
      ASSERT_TRUE(lines(narrow) == lines(onebyone));
      filled.push_back(&narrow);
    }

    // An entry changed in place (mod 3: 1 + 1), then a column and a row operation, then the
    // reduction from the same pivots.
    const int r = atonce.column(0).num(0), s = atonce.column(1).num(0);
    for (sparsematrix* m : filled) {
      m->addentry(r, 0, e);
      m->addcolumns(1, 0, e);
      m->addrows(r, s, e);
    }
    for (sparsematrix* m : filled)  // the reduction needs sound lines to end
      ASSERT_TRUE(lines(*m) == lines(onebyone));
    for (sparsematrix* m : filled) {
      currentpivots().reset();
      m->reduce(true, programreporter());
    }
    for (sparsematrix* m : filled) EXPECT_TRUE(lines(*m) == lines(onebyone));
  }
}

// Bit sets given to a matrix that already has entries are added to them one by one (sums
// included), rows from both words; an empty column at the end adds nothing, as with `addentry`.
TEST_F(Sparsematrix, FillnarrowOnAMatrixWithEntriesAddsToThem) {
  setmodulus(3);
  sparsematrix m;
  m.addentry(65, 1, modint(1));
  const std::vector<std::uint64_t> sets{0b101, 0, 0b1, std::uint64_t{1} << 1, 0, 0};
  m.fillnarrow(sets, modint(1));
  EXPECT_EQ(m.numrows(), 66);
  EXPECT_EQ(m.numcolumns(), 2);
  const std::vector<std::vector<std::pair<int, int>>> expected{
      {{0, 1}, {1, 1}}, {}, {{0, 1}}, {{1, 2}}, {{0, 1}, {2, 1}}, {{0, 1}, {65, 2}}};
  std::vector<std::vector<std::pair<int, int>>> got = lines(m);
  EXPECT_TRUE(std::all_of(got.begin() + 3, got.begin() + 65,
                          [](const auto& line) { return line.empty(); }));
  got.erase(got.begin() + 3, got.begin() + 65);  // rows 3 .. 64
  EXPECT_TRUE(got == expected);
}

// Taking over the list of rows fills the matrix as copying it does, also where the list holds
// rows before the first column and after the last.
TEST_F(Sparsematrix, FillcolumnsTakingOverTheListAsCopyingIt) {
  const std::vector<std::size_t> start{2, 5, 5, 7};
  const std::vector<int> rowsof{9, 9, 3, 0, 2, 1, 0, 9};
  sparsematrix copied, taken;
  copied.fillcolumns(start, rowsof, modint(1));
  taken.fillcolumns(start, std::vector<int>(rowsof), modint(1));
  EXPECT_EQ(taken.numrows(), 4);
  EXPECT_EQ(taken.numcolumns(), 3);
  EXPECT_EQ(view(taken), (dense{{1, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}}));
  EXPECT_TRUE(lines(taken) == lines(copied));
}

}  // namespace
}  // namespace quarn::homology
