#pragma once
// A sparse matrix over the current ring (algebra/modint.h), stored twice: a table of row chains
// (row i holds the term (j, entry) for every nonzero entry (i, j)) and a table of column chains
// (column j holds (i, entry)). Both views hold the same entries whenever an operation returns; an
// operation merges the lines of one view, then each line of the other view that it changed, once,
// so rows and columns are equally cheap to read and combine. A reduction pass makes all its
// operations before the other view follows: clearing a row of 20000 entries changes 20000 entries
// of each row that crosses the pivot column, and that row would otherwise be copied 20000 times.
// Matrices act on column vectors.
//
// Elementary operations are forwarded one level deep to the matrices of the four link lists:
// column a += e column b reaches `samecolumns` as the same column operation and `inverserows` as
// row b += -e row a; row a += e row b reaches `samerows` as the same row operation and
// `inversecolumns` as column b += -e column a. This is how a chain complex records its changes of
// basis. A linked matrix without the table concerned is skipped; one that has the table must have
// the lines the operation touches, or the operation throws its range message.
//
// `reduce` brings the matrix to at most one entry in every row and every column by such
// operations: pivots by smallest `delta`, then shortest crossing line, then lowest number. The
// searches start at places drawn from the current computation's pivot source
// (algebra/algebracontext.h), a fixed-seed source, so a run is repeatable everywhere.
//
// The tables grow to r + r/2 + 1 chains when index r does not fit, so filling a matrix by
// increasing indices reallocates logarithmically often; the size never decreases.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "algebra/algebracontext.h"
#include "algebra/chain.h"
#include "algebra/matrixlist.h"
#include "algebra/modint.h"
#include "support/reporter.h"
#include "support/stopcheck.h"

namespace quarn::homology {

class sparsematrix {
 public:
  // Filled by the owner (a chain complex) through `append`; the matrix does not own them.
  matrixlist samecolumns;
  matrixlist inverserows;
  matrixlist inversecolumns;
  matrixlist samerows;

  // 0 rows, 0 columns, no tables.
  sparsematrix() = default;
  // Linked matrices point at one another, so a matrix neither copies nor moves.
  sparsematrix(const sparsematrix&) = delete;
  sparsematrix& operator=(const sparsematrix&) = delete;
  ~sparsematrix() {
    delete[] rows;
    delete[] columns;
  }

  int numrows() const { return nrows; }
  int numcolumns() const { return ncolumns; }

  // The chain of row i (terms: column, entry); i must be in 0 .. numrows()-1, or it throws.
  const chain& row(int i) const {
    if (i < 0 || i >= nrows) throw "Incorrect row number.";
    return rows[i];
  }

  // The chain of column j (terms: row, entry); j must be in 0 .. numcolumns()-1, or it throws.
  const chain& column(int j) const {
    if (j < 0 || j >= ncolumns) throw "Incorrect column number.";
    return columns[j];
  }

  // Adds e to the entry (r, c), growing the matrix to hold it even when e is 0. Linear in the
  // lengths of row r and column c. Negative indices throw.
  void addentry(int r, int c, modint e) {
    if (r < 0) throw "Incorrect row number.";
    if (c < 0) throw "Incorrect column number.";
    if (r >= nrows) {
      if (r == 2147483647) throw "Not enough memory for matrix rows.";  // no int count holds r + 1
      if (r >= rowcapacity)
        grow(rows, rowcapacity, nrows, growth(r), "Not enough memory for matrix rows.");
      nrows = r + 1;
    }
    if (c >= ncolumns) {
      if (c == 2147483647) throw "Not enough memory for matrix columns.";
      if (c >= columncapacity)
        grow(columns, columncapacity, ncolumns, growth(c), "Not enough memory for matrix columns.");
      ncolumns = c + 1;
    }
    if (e.value() == 0) return;
    columns[c].add(r, e);
    rows[r].add(c, e);
  }

  // Adds e at (rowsof[k], j) for every k in [start[j], start[j + 1]), as `addentry` would entry by
  // entry, but without a copy per entry when the matrix is new (0 rows, 0 columns): each column
  // is sorted in place, and the rows are made as the columns are run through, every line viewing
  // the matrix's shared arrays, where adding entries one by one copies a chain per entry
  // (quadratic in a long row). An entry listed twice is summed, as `addentry` sums it.
  void fillcolumns(const std::vector<std::size_t>& start, const std::vector<int>& rowsof,
                   modint e) {
    const int n = start.empty() ? 0 : static_cast<int>(start.size() - 1);
    if (nrows != 0 || ncolumns != 0) {
      for (int j = 0; j < n; ++j)
        for (std::size_t k = start[j]; k < start[j + 1]; ++k) addentry(rowsof[k], j, e);
      return;
    }
    if (n == 0) return;
    fillnew(start, start[0], std::vector<int>(rowsof.begin() + start[0], rowsof.begin() + start[n]),
            e);
  }

  // `fillcolumns` taking over the list of rows: a new matrix keeps it as the storage of its
  // columns rather than copying it.
  void fillcolumns(const std::vector<std::size_t>& start, std::vector<int>&& rowsof, modint e) {
    if (nrows != 0 || ncolumns != 0 || start.empty() || start.size() == 1) {
      fillcolumns(start, static_cast<const std::vector<int>&>(rowsof), e);
      return;
    }
    fillnew(start, 0, std::move(rowsof), e);
  }

  // A new matrix filled from columns given as bit sets alone: column j holds row r (r < 128),
  // with entry e, when bit r % 64 of sets[2j + r / 64] is set. The lines are those `fillcolumns`
  // makes of the same rows; both views are written from the sets into one array, the rows through
  // 64 x 64 bit transpositions of the sets, so each row is written in order and no list of rows
  // is read. Trailing empty columns are left out, as `fillcolumns` leaves them. A matrix that is
  // not new gets the entries one by one.
  void fillnarrow(const std::vector<std::uint64_t>& sets, modint e) {
    std::size_t n = sets.size() / 2;
    if (nrows != 0 || ncolumns != 0) {
      if (n > 2147483647u) throw "Not enough memory for matrix columns.";
      for (std::size_t j = 0; j < n; ++j)
        for (int half = 0; half < 2; ++half)
          for (std::uint64_t w = sets[2 * j + half]; w != 0; w &= w - 1)
            addentry(64 * half + __builtin_ctzll(w), static_cast<int>(j), e);
      return;
    }
    while (n > 0 && (sets[2 * n - 2] | sets[2 * n - 1]) == 0) --n;
    if (n == 0) return;
    if (n > 2147483647u) throw "Not enough memory for matrix columns.";
    std::uint64_t lowrows = 0, highrows = 0;
    std::size_t entries = 0;
    int longest = 0;
    for (std::size_t j = 0; j < n; ++j) {
      lowrows |= sets[2 * j];
      highrows |= sets[2 * j + 1];
      const int length = __builtin_popcountll(sets[2 * j]) + __builtin_popcountll(sets[2 * j + 1]);
      entries += static_cast<std::size_t>(length);
      longest = std::max(longest, length);
    }
    const int lastrow =
        highrows != 0 ? 127 - __builtin_clzll(highrows) : 63 - __builtin_clzll(lowrows);
    reserve(lastrow + 1, static_cast<int>(n));
    nrows = lastrow + 1;
    ncolumns = static_cast<int>(n);
    if (e.value() == 0) return;
    try {
      // The rows as bit sets, row r's word b holding columns 64b .. 64b + 63.
      const std::size_t words = (n + 63) / 64;
      const std::unique_ptr<std::uint64_t[]> rowbits(
          newarray<std::uint64_t>(static_cast<std::size_t>(nrows) * words));
      std::uint64_t block[64];
      for (std::size_t b = 0; b < words; ++b)
        for (int half = 0; 64 * half < nrows; ++half) {
          const std::size_t first = 64 * b, count = std::min<std::size_t>(64, n - first);
          for (std::size_t c = 0; c < count; ++c) block[c] = sets[2 * (first + c) + half];
          std::fill(block + count, block + 64, 0);
          transpose(block);
          for (int r = 64 * half; r < std::min(nrows, 64 * half + 64); ++r)
            rowbits[static_cast<std::size_t>(r) * words + b] = block[r - 64 * half];
        }
      // Rows first, then columns, in one array; the table way writes up to 7 terms past the
      // last, hence the room at the end.
      const bool dense = static_cast<std::size_t>(nrows) * n <= 4 * entries;
      rowterms.reset(newarray<int>(2 * entries + 8));
      int* rowend[128];
      int* out = rowterms.get();
      for (int r = 0; r < nrows; ++r) {
        out = expand(rowbits.get() + static_cast<std::size_t>(r) * words, words, out, dense);
        rowend[r] = out;
        longest =
            std::max(longest, static_cast<int>(out - (r == 0 ? rowterms.get() : rowend[r - 1])));
      }
      units.reset(newarray<modint>(static_cast<std::size_t>(longest)));
      std::fill_n(units.get(), longest, e);
      for (int r = 0; r < nrows; ++r) {
        int* const begin = r == 0 ? rowterms.get() : rowend[r - 1];
        rows[r].view(begin, units.get(), static_cast<int>(rowend[r] - begin));
      }
      for (std::size_t j = 0; j < n; ++j) {
        int* const begin = out;
        out = expand(sets.data() + 2 * j, 2, out, dense);
        columns[j].view(begin, units.get(), static_cast<int>(out - begin));
      }
    } catch (...) {
      clearlines();
      throw;
    }
  }

  // Sets the size to r rows and c columns; throws if that is smaller than the current size.
  void define(int r, int c) {
    if (nrows > r || ncolumns > c) throw "Trying to define a matrix smaller than it really is";
    reserve(r, c);
    nrows = r;
    ncolumns = c;
  }

  // Makes the tables hold at least r rows and c columns; the size itself does not change.
  void reserve(int r, int c) {
    grow(rows, rowcapacity, nrows, r, "Not enough memory for matrix rows.");
    grow(columns, columncapacity, ncolumns, c, "Not enough memory for matrix columns.");
  }

  // Adds 1 at (i, i) for i < n; a matrix that already has rows or columns gets only the entries
  // that fit its size (n is lowered to the smaller of its two numbers).
  void identity(int n) {
    if (nrows == 0 && ncolumns == 0)
      reserve(n, n);
    else if (nrows < n || ncolumns < n)
      n = std::min(nrows, ncolumns);
    const modint one = 1;
    for (int i = 0; i < n; ++i) addentry(i, i, one);
  }

  // Column a += e column b, then forwarded through `samecolumns` and `inverserows`. One chain
  // merge per matrix, plus one merge per changed line of each transposed view. a and b must be
  // columns.
  void addcolumns(int a, int b, modint e) { columnpass(&a, &e, 1, b); }

  // Row a += e row b, then forwarded through `samerows` and `inversecolumns`. The mirror image
  // of `addcolumns`.
  void addrows(int a, int b, modint e) { rowpass(&a, &e, 1, b); }

  // Row operations until column c has at most one entry (one pass over a field). Returns the
  // last pivot row, or -1 if the column had fewer than 2 entries (then nothing changes). A
  // preferred row present in the column wins over the chosen pivot if its entry is as small.
  int reducecolumn(int c, int preferredrow) {
    if (c < 0 || c >= ncolumns) throw "Trying to reduce a column out of range.";
    int result = -1;
    while (columns[c].size() >= 2) {
      const chain& line = columns[c];  // read up before the pass changes it
      int pivot = line.findpivot(rows);
      pivot = preferred(line, pivot, preferredrow);
      result = line.num(pivot);
      passlines(line, pivot);
      rowpass(targets.data(), factors.data(), static_cast<int>(targets.size()), result);
    }
    return result;
  }

  // Column operations until row r has at most one entry; the mirror image of `reducecolumn`.
  int reducerow(int r, int preferredcolumn) {
    if (r < 0 || r >= nrows) throw "Trying to reduce a row out of range.";
    int result = -1;
    while (rows[r].size() >= 2) {
      const chain& line = rows[r];
      int pivot = line.findpivot(columns);
      pivot = preferred(line, pivot, preferredcolumn);
      result = line.num(pivot);
      passlines(line, pivot);
      columnpass(targets.data(), factors.data(), static_cast<int>(targets.size()), result);
    }
    return result;
  }

  // A column with at least n entries, searched cyclically from a random start (one draw per
  // call); -1 if there is none. Linear in the number of columns.
  int findcolumn(int n) { return findline(columns, ncolumns, n); }

  // A row with at least n entries, as `findcolumn`.
  int findrow(int n) { return findline(rows, nrows, n); }

  // The randomised first pass: 4 min(rows, columns) steps along the rows with a stride redrawn
  // every 101 steps; a row holding a single unit whose column has more entries gets that column
  // reduced, which over a field changes nothing but the entries it clears. Unless quiet, shows a
  // counter of the remaining steps every 373 steps and writes its count and " +" to the reporter.
  void prereduce(bool quiet, const reporter& report) {
    if (nrows == 0 || ncolumns == 0) return;
    // More than 2^31 - 1 steps would need about 2^29 lines in each table; the count is capped
    // there so that it stays an int.
    long long wanted = 4LL * std::min(nrows, ncolumns);
    int steps = wanted > 2147483647LL ? 2147483647 : static_cast<int>(wanted);
    int count = 0;
    int row = currentpivots().next() % nrows;
    int hold = 0;
    int stride = 0;
    while (steps > 0) {
      --steps;
      const chain& line = rows[row];
      if (line.size() == 1 && delta(line.coef(0)) == 1 && columns[line.num(0)].size() > 1) {
        ++count;
        reducecolumn(line.num(0), -1);
      }
      if (hold > 0) {
        --hold;
      } else {
        stride = ((currentpivots().next() >> 2) + 171) % nrows;
        if (stride < 1) stride = 1;
        hold = 100;
      }
      row += stride;  // both below nrows, so no overflow
      if (row >= nrows) row -= nrows;
      if ((steps & 0xFF) == 0) poll();
      if (!quiet && steps % 373 == 0) report.showcounter(steps);
    }
    if (!quiet) report.messages << count << " +";
  }

  // Brings the matrix to at most one entry in every row and every column: the randomised pass,
  // then reductions started alternately from a column or a row with 2 or more entries, each
  // cleared line handing its pivot to the crossing line. Unless quiet, writes " ", the number of
  // reductions and " reductions made. " to the reporter (after the count of `prereduce`) and shows
  // a counter every 373 reductions. A matrix without rows or columns is left alone silently.
  void reduce(bool quiet, const reporter& report) {
    if (nrows == 0 || ncolumns == 0) return;
    prereduce(quiet, report);
    int reductions = 0;
    int lastrow = -1, lastcolumn = -1;
    int row = -1;
    int col = findcolumn(2);
    if (col == -1) row = findrow(2);
    while (row >= 0 || col >= 0) {
      while (row >= 0 || col >= 0) {
        if (row >= 0) {
          col = reducerow(row, lastcolumn);
          lastrow = row;
          row = -1;
        } else {
          row = reducecolumn(col, lastrow);
          lastcolumn = col;
          col = -1;
        }
      }
      if (reductions < 2147483647) ++reductions;  // saturates rather than overflow
      poll();
      if (!quiet && reductions % 373 == 0) report.showcounter(reductions);
      col = findcolumn(2);
      if (col == -1) row = findrow(2);
    }
    if (!quiet) report.messages << " " << reductions << " reductions made. ";
  }

 private:
  // `fillcolumns` on a new matrix, with column j at terms[start[j] - shift ..): the sizes, then
  // the lines. A row number out of range throws before anything changes.
  void fillnew(const std::vector<std::size_t>& start, std::size_t shift, std::vector<int>&& terms,
               modint e) {
    const int n = static_cast<int>(start.size() - 1);
    int lowest = 0, lastrow = -1;
    for (std::size_t k = start[0] - shift; k < start[n] - shift; ++k) {
      lowest = std::min(lowest, terms[k]);
      lastrow = std::max(lastrow, terms[k]);
    }
    if (lowest < 0) throw "Incorrect row number.";
    int lastcolumn = n - 1;
    while (lastcolumn >= 0 && start[lastcolumn] == start[lastcolumn + 1]) --lastcolumn;
    if (lastcolumn < 0) return;
    if (lastrow == 2147483647) throw "Not enough memory for matrix rows.";
    reserve(lastrow + 1, lastcolumn + 1);
    nrows = lastrow + 1;
    ncolumns = lastcolumn + 1;
    if (e.value() == 0) return;
    try {
      if (!fillsorted(start, shift, terms, e)) {
        // A column lists a row twice: summing needs the general way.
        clearlines();
        summingfill(start, shift, terms, e);
      }
    } catch (...) {
      clearlines();  // no line is left with unwritten terms
      throw;
    }
  }

  // The lines of a new matrix of nrows x ncolumns, viewing arrays of the matrix (see chain.h):
  // the columns are `terms` itself, each sorted in place and at once written into the rows, which
  // were counted first and so come out sorted too, and every line's coefficients are one array.
  // Returns false as soon as a column turns out to list a row twice, with the lines in an
  // unspecified state and `terms` still holding every column's rows, in some order.
  bool fillsorted(const std::vector<std::size_t>& start, std::size_t shift, std::vector<int>& terms,
                  modint e) {
    const std::size_t entries = start[static_cast<std::size_t>(ncolumns)] - start[0];
    rowterms.reset(newarray<int>(entries));
    std::vector<int*> rowat(static_cast<std::size_t>(nrows));  // where row r's next term goes
    {
      std::vector<std::size_t> count(static_cast<std::size_t>(nrows), 0);
      for (std::size_t k = start[0] - shift; k < start[ncolumns] - shift; ++k)
        ++count[static_cast<std::size_t>(terms[k])];
      int* place = rowterms.get();
      for (int r = 0; r < nrows; ++r) {
        rowat[static_cast<std::size_t>(r)] = place;
        place += count[static_cast<std::size_t>(r)];
      }
    }
    rowsorter sorter;
    for (std::size_t j = 0; j < static_cast<std::size_t>(ncolumns); ++j) {
      const std::size_t length = start[j + 1] - start[j];
      if (length > static_cast<std::size_t>(nrows)) return false;  // some row comes twice
      int* const column = terms.data() + (start[j] - shift);
      if (!sorter.sortdistinct(column, static_cast<int>(length), nrows)) return false;
      for (std::size_t t = 0; t < length; ++t)
        *rowat[static_cast<std::size_t>(column[t])]++ = static_cast<int>(j);
    }
    viewlines(start, shift, terms, rowat.data(), e);
    return true;
  }

  // The lines of a new matrix once its row terms are written: row r ends at rowend[r] in
  // `rowterms`, and column j is terms[start[j] - shift ..), which the matrix takes over. Every
  // coefficient is e: all lines view the first of one array of the longest line's length.
  void viewlines(const std::vector<std::size_t>& start, std::size_t shift, std::vector<int>& terms,
                 int* const* rowend, modint e) {
    std::size_t longest = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(ncolumns); ++j)
      longest = std::max(longest, start[j + 1] - start[j]);
    for (int r = 0; r < nrows; ++r)
      longest = std::max(
          longest, static_cast<std::size_t>(rowend[r] - (r == 0 ? rowterms.get() : rowend[r - 1])));
    units.reset(newarray<modint>(longest));
    std::fill_n(units.get(), longest, e);
    for (int r = 0, place = 0; r < nrows; ++r) {
      const int length = static_cast<int>(rowend[r] - rowterms.get()) - place;
      rows[r].view(rowterms.get() + place, units.get(), length);
      place += length;
    }
    columnterms = std::move(terms);
    for (std::size_t j = 0; j < static_cast<std::size_t>(ncolumns); ++j)
      columns[j].view(columnterms.data() + (start[j] - shift), units.get(),
                      static_cast<int>(start[j + 1] - start[j]));
  }

  // Sorts the short lists of rows by insertion, those of at most 128 rows in a bit set of two
  // words, those whose rows lie close together by marking them in a bit set of the rows (linear in
  // the list and the words it spans), the others by comparison; each way finds a repeated row.
  class rowsorter {
   public:
    // Sorts the n rows at list[0 ..), all below nrows, in place; false if a row is listed twice,
    // with the list then holding its rows in some order.
    bool sortdistinct(int* list, int n, int nrows) {
      if (n <= 16) {
        for (int i = 1; i < n; ++i) {
          const int v = list[i];
          int k = i;
          for (; k > 0 && list[k - 1] > v; --k) list[k] = list[k - 1];
          list[k] = v;
          if (k > 0 && list[k - 1] == v) return false;
        }
        return true;
      }
      if (nrows <= 128) {  // the set fits two words: kept in registers, no span to find
        std::uint64_t low = 0, high = 0;
        for (int i = 0; i < n; ++i) {
          const auto r = static_cast<unsigned>(list[i]);
          const std::uint64_t bit = std::uint64_t{1} << (r % 64), upper = r / 64;
          low |= bit & (upper - 1);
          high |= bit & (0 - upper);
        }
        if (__builtin_popcountll(low) + __builtin_popcountll(high) != n) return false;
        int* out = list;
        for (; low != 0; low &= low - 1) *out++ = __builtin_ctzll(low);
        for (; high != 0; high &= high - 1) *out++ = 64 + __builtin_ctzll(high);
        return true;
      }
      int low = list[0], high = list[0];
      for (int i = 1; i < n; ++i) {
        low = std::min(low, list[i]);
        high = std::max(high, list[i]);
      }
      const int lowword = low / 64, highword = high / 64;
      if (highword - lowword >= n) {
        std::sort(list, list + n);
        return std::adjacent_find(list, list + n) == list + n;
      }
      if (bits.empty()) bits.assign(static_cast<std::size_t>(nrows) / 64 + 1, 0);
      bool distinct = true;
      for (int i = 0; i < n; ++i) {
        const auto r = static_cast<unsigned>(list[i]);
        std::uint64_t& word = bits[r / 64];
        const std::uint64_t bit = std::uint64_t{1} << (r % 64);
        if (word & bit) distinct = false;
        word |= bit;
      }
      int* out = list;
      for (int w = lowword; w <= highword; ++w) {  // read out in order, leaving the set empty
        std::uint64_t word = bits[static_cast<std::size_t>(w)];
        bits[static_cast<std::size_t>(w)] = 0;
        if (distinct)
          for (; word != 0; word &= word - 1) *out++ = w * 64 + __builtin_ctzll(word);
      }
      return distinct;
    }

   private:
    std::vector<std::uint64_t> bits;  // made on first use, nrows bits
  };

  // Transposes the 64 x 64 bit matrix a in place (bit j of a[i] becomes bit i of a[j]), a
  // swap of the off-diagonal halves at each of six scales.
  static void transpose(std::uint64_t (&a)[64]) noexcept {
    std::uint64_t mask = 0x00000000FFFFFFFFull;
    for (unsigned j = 32; j != 0; j >>= 1, mask ^= mask << j)
      for (unsigned k = 0; k < 64; k = ((k | j) + 1) & ~j) {
        const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & mask;
        a[k] ^= t << j;
        a[k | j] ^= t;
      }
  }

  // Writes 64w + i for every set bit i of words[w], w < count, from out on in increasing order,
  // and returns the end. Dense sets go a byte at a time through a table of each byte's bits,
  // eight terms written whether set or not (up to 7 past the end), with no branch per bit;
  // sparse ones a bit at a time.
  static int* expand(const std::uint64_t* words, std::size_t count, int* out, bool dense) {
    int base = 0;
    if (!dense) {
      for (std::size_t w = 0; w < count; ++w, base += 64)
        for (std::uint64_t x = words[w]; x != 0; x &= x - 1) *out++ = base + __builtin_ctzll(x);
      return out;
    }
    const bytebitstable& table = bytetable();
    for (std::size_t w = 0; w < count; ++w) {
      std::uint64_t x = words[w];
      for (int k = 0; k < 8; ++k, x >>= 8, base += 8) {
        const std::size_t byte = x & 0xFF;
        std::int32_t terms[8];  // read before the writes, which the compiler then needs not order
        for (int i = 0; i < 8; ++i) terms[i] = base + table.at[byte][i];
        for (int i = 0; i < 8; ++i) out[i] = terms[i];
        out += table.count[byte];
      }
    }
    return out;
  }

  // The set bits of every byte, in increasing order, and their count; the places are ints so
  // that the eight terms of a byte are written as two vector additions.
  struct bytebitstable {
    std::int32_t at[256][8];
    std::uint8_t count[256];
  };
  static constexpr bytebitstable makebytetable() {
    bytebitstable t{};
    for (int v = 0; v < 256; ++v) {
      int k = 0;
      for (int i = 0; i < 8; ++i)
        if (v >> i & 1) t.at[v][k++] = i;
      t.count[v] = static_cast<std::uint8_t>(k);
    }
    return t;
  }
  static const bytebitstable& bytetable() noexcept {
    static constexpr bytebitstable table = makebytetable();
    return table;
  }

  // An array of n values for a shared pool, uninitialised; throws if it cannot be had.
  template <class value>
  static value* newarray(std::size_t n) {
    value* p = new (std::nothrow) value[n];
    if (!p) throw "Not enough memory to create a chain copy.";
    return p;
  }

  // `fillcolumns` with repeated entries, on a new matrix already sized, column j listed at
  // listed[start[j] - shift ..): the rows by counting, each row's repeats summed in place, then
  // the columns from the rows.
  void summingfill(const std::vector<std::size_t>& start, std::size_t shift,
                   const std::vector<int>& listed, modint e) {
    auto rowsof = [&](std::size_t k) { return listed[k - shift]; };
    const int n = ncolumns;
    // The columns of every row, in increasing order, by counting.
    std::vector<std::size_t> rowstart(static_cast<std::size_t>(nrows) + 2, 0);
    for (std::size_t k = start[0]; k < start[n]; ++k) ++rowstart[rowsof(k) + 2];
    for (int r = 1; r <= nrows; ++r) rowstart[r + 1] += rowstart[r];
    std::vector<int> terms(start[n] - start[0]);
    for (int j = 0; j < n; ++j)
      for (std::size_t k = start[j]; k < start[j + 1]; ++k) terms[rowstart[rowsof(k) + 1]++] = j;
    // Now row r is terms[rowstart[r] .. rowstart[r + 1]); its repeated columns are summed in
    // place, and the rows made from what is left.
    std::vector<modint> coefs(terms.size());
    std::vector<std::size_t> columnstart(static_cast<std::size_t>(ncolumns) + 2, 0);
    std::size_t kept = 0;
    for (int r = 0; r < nrows; ++r) {
      const std::size_t first = kept;
      for (std::size_t t = rowstart[r]; t < rowstart[r + 1]; ++t) {
        if (kept > first && terms[kept - 1] == terms[t]) {
          if ((coefs[kept - 1] += e).value() == 0) --kept;
          continue;
        }
        terms[kept] = terms[t];
        coefs[kept++] = e;
      }
      rowstart[r] = first;
      rows[r] = chain(terms.data() + first, coefs.data() + first, static_cast<int>(kept - first));
      for (std::size_t t = first; t < kept; ++t) ++columnstart[terms[t] + 2];
    }
    rowstart[nrows] = kept;

    // The columns from the rows, each again in increasing order.
    for (int j = 1; j <= ncolumns; ++j) columnstart[j + 1] += columnstart[j];
    std::vector<int> inrow(kept);
    std::vector<modint> values(kept);
    for (int r = 0; r < nrows; ++r)
      for (std::size_t t = rowstart[r]; t < rowstart[r + 1]; ++t) {
        const std::size_t place = columnstart[terms[t] + 1]++;
        inrow[place] = r;
        values[place] = coefs[t];
      }
    for (int j = 0; j < ncolumns; ++j)
      columns[j] = chain(inrow.data() + columnstart[j], values.data() + columnstart[j],
                         static_cast<int>(columnstart[j + 1] - columnstart[j]));
  }

  // Every line of both views made empty, and the shared arrays freed.
  void clearlines() noexcept {
    for (int r = 0; r < nrows; ++r) rows[r] = chain();
    for (int j = 0; j < ncolumns; ++j) columns[j] = chain();
    rowterms.reset();
    columnterms = {};
    units.reset();
  }

  // The capacity for index r: r + r/2 + 1, limited to what an int holds.
  static int growth(int r) {
    const long long n = static_cast<long long>(r) + r / 2 + 1;
    return n > 2147483647LL ? 2147483647 : static_cast<int>(n);
  }

  // Grows a table to n chains (nothing if it holds that many); the `used` chains in use take over
  // the contents of the old ones.
  static void grow(chain*& table, int& capacity, int used, int n, const char* message) {
    if (n <= 0 || capacity >= n) return;
    chain* fresh = new (std::nothrow) chain[n];
    if (!fresh) throw message;
    for (int i = 0; i < used; ++i) fresh[i] = std::move(table[i]);
    delete[] table;
    table = fresh;
    capacity = n;
  }

  void checkcolumns(int a, int b) const {
    if (a < 0 || a >= ncolumns || b < 0 || b >= ncolumns)
      throw "Trying to add columns out of range.";
  }

  void checkrows(int a, int b) const {
    if (a < 0 || a >= nrows || b < 0 || b >= nrows) throw "Trying to add rows out of range.";
  }

  // The operations of one pass of a reduction: line i += -(entry i / pivot entry) pivot line
  // for every other term of `line`, in its order.
  void passlines(const chain& line, int pivot) {
    targets.clear();
    factors.clear();
    const modint p = line.coef(pivot);
    for (int i = 0; i < line.size(); ++i) {
      if (i == pivot) continue;
      targets.push_back(line.num(i));
      factors.push_back(-(line.coef(i) / p));
    }
  }

  // Column a[k] += e[k] column b for k < n, forwarded: the n operations of `addcolumns` one after
  // another, with each line of a transposed view that they change rewritten once. For
  // n > 1 the targets must increase and differ from b (as in a pass), so that no operation reads a
  // line another one writes, and the linked matrices be distinct from this one and each other.
  void columnpass(const int* a, const modint* e, int n, int b) {
    for (int k = 0; k < n; ++k) checkcolumns(a[k], b);
    samepass(columns, rows, a, e, n, b);
    for (int i = 0; i < samecolumns.size(); ++i) {
      sparsematrix& m = *samecolumns[i];
      if (!m.columns) continue;
      for (int k = 0; k < n; ++k) m.checkcolumns(a[k], b);
      samepass(m.columns, m.rows, a, e, n, b);
    }
    if (inverserows.size() == 0) return;
    negate(e, n);
    for (int i = 0; i < inverserows.size(); ++i) {
      sparsematrix& m = *inverserows[i];
      if (!m.rows) continue;
      for (int k = 0; k < n; ++k) m.checkrows(a[k], b);
      inversepass(m.rows, m.columns, a, negated.data(), n, b);
    }
  }

  // Row a[k] += e[k] row b for k < n; the mirror image of `columnpass`.
  void rowpass(const int* a, const modint* e, int n, int b) {
    for (int k = 0; k < n; ++k) checkrows(a[k], b);
    samepass(rows, columns, a, e, n, b);
    for (int i = 0; i < samerows.size(); ++i) {
      sparsematrix& m = *samerows[i];
      if (!m.rows) continue;
      for (int k = 0; k < n; ++k) m.checkrows(a[k], b);
      samepass(m.rows, m.columns, a, e, n, b);
    }
    if (inversecolumns.size() == 0) return;
    negate(e, n);
    for (int i = 0; i < inversecolumns.size(); ++i) {
      sparsematrix& m = *inversecolumns[i];
      if (!m.columns) continue;
      for (int k = 0; k < n; ++k) m.checkcolumns(a[k], b);
      inversepass(m.columns, m.rows, a, negated.data(), n, b);
    }
  }

  void negate(const modint* e, int n) {
    negated.clear();
    for (int k = 0; k < n; ++k) negated.push_back(-e[k]);
  }

  // direct[a[k]] += e[k] direct[b] for k < n. The entries that change lie in the lines of
  // `transposed` named in line b, each of which gets c (e[0] g(a[0]) + ... ) for its entry c in
  // line b, in one merge.
  void samepass(chain* direct, chain* transposed, const int* a, const modint* e, int n, int b) {
    if (n == 1 && a[0] == b) {
      const chain source(direct[b]);  // the line is added to itself
      direct[b].addmultiple(source, e[0]);
      for (int j = 0; j < source.size(); ++j)
        transposed[source.num(j)].add(b, e[0] * source.coef(j));
      return;
    }
    const chain& source = direct[b];
    for (int k = 0; k < n; ++k) direct[a[k]].addmultiple(source, e[k]);
    for (int j = 0; j < source.size(); ++j)
      transposed[source.num(j)].addterms(a, e, source.coef(j), n);
  }

  // direct[b] += e[k] direct[a[k]] for k < n; the lines of `transposed` named in what was added
  // change at b. Over Z_p the sum of the added lines is formed first, by sorting their terms, and
  // merged into line b once: adding them one by one would copy the growing line b each time. Over
  // Z the order of the additions decides whether one overflows, so they stay one by one.
  void inversepass(chain* direct, chain* transposed, const int* a, const modint* e, int n, int b) {
    if (n == 1 || currentmodulus() == 0) {
      for (int k = 0; k < n; ++k) {
        if (a[k] == b) {
          samepass(direct, transposed, &b, e + k, 1, b);
          continue;
        }
        const chain& source = direct[a[k]];
        direct[b].addmultiple(source, e[k]);
        if (e[k].value() == 0) continue;
        for (int j = 0; j < source.size(); ++j)
          transposed[source.num(j)].add(b, e[k] * source.coef(j));
      }
      return;
    }
    terms.clear();
    for (int k = 0; k < n; ++k) {
      const chain& line = direct[a[k]];
      if (e[k].value() == 0) continue;
      for (int t = 0; t < line.size(); ++t) terms.push_back({line.num(t), e[k] * line.coef(t)});
    }
    std::sort(terms.begin(), terms.end(),
              [](const term& x, const term& y) { return x.number < y.number; });
    sumnumbers.clear();
    sumcoefficients.clear();
    for (std::size_t t = 0; t < terms.size();) {
      const int number = terms[t].number;
      modint s;
      for (; t < terms.size() && terms[t].number == number; ++t) s += terms[t].value;
      if (s.value() == 0) continue;
      sumnumbers.push_back(number);
      sumcoefficients.push_back(s);
    }
    const int count = static_cast<int>(sumnumbers.size());
    direct[b].addterms(sumnumbers.data(), sumcoefficients.data(), modint(1), count);
    for (int j = 0; j < count; ++j) transposed[sumnumbers[j]].add(b, sumcoefficients[j]);
  }

  // The preferred line replaces the pivot if it is in the line with an entry of the same delta.
  static int preferred(const chain& line, int pivot, int preferredline) {
    if (preferredline < 0) return pivot;
    const int at = line.findnumber(preferredline);
    if (at >= 0 && delta(line.coef(at)) == delta(line.coef(pivot))) return at;
    return pivot;
  }

  static int findline(const chain* table, int count, int n) {
    if (count <= 0) return -1;  // nothing to search: draw nothing rather than divide by 0
    const int start = currentpivots().next() % count;
    for (int i = start; i < count; ++i)
      if (table[i].size() >= n) return i;
    for (int i = 0; i < start; ++i)
      if (table[i].size() >= n) return i;
    return -1;
  }

  int nrows = 0;
  int ncolumns = 0;
  int rowcapacity = 0;
  int columncapacity = 0;
  chain* rows = nullptr;
  chain* columns = nullptr;

  // The arrays that the lines made by `fillcolumns` view: the terms of the rows and of the
  // columns (the list of rows it was given), and their coefficients, all equal. A line that
  // changes leaves them; they go with the matrix.
  std::unique_ptr<int[]> rowterms;
  std::vector<int> columnterms;
  std::unique_ptr<modint[]> units;

  // Working space of the passes, kept between them so that a reduction does not allocate it for
  // every pass.
  struct term {
    int number;
    modint value;
  };
  std::vector<int> targets;
  std::vector<modint> factors;
  std::vector<modint> negated;
  std::vector<term> terms;
  std::vector<int> sumnumbers;
  std::vector<modint> sumcoefficients;
};

}  // namespace quarn::homology
