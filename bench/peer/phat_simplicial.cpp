// A peer pipeline for the benchmarks: the Z_2 Betti numbers of a simplicial complex with PHAT's
// twist reduction, timed by phase.
//
//     phat_simplicial FILE
//
// FILE holds simplices "(v0,v1,...)" with increasing vertex numbers, at most 4 vertices, blanks
// and ";" comments between them (the format of bench/gen/torus_grid.py). The complex is closed
// under faces by sorting: every face of every simplex is written as a fixed-width key, the keys
// are sorted and made unique, which numbers the cells by dimension and within one dimension by
// vertices (a valid filter order). The boundary matrix over Z_2 is built column by column, each
// face found by binary search, and reduced. b_d is the number of d-cells that no persistence
// pair names. Single-threaded, as the programs are.

#include <phat/algorithms/twist_reduction.h>
#include <phat/boundary_matrix.h>
#include <phat/compute_persistence_pairs.h>
#include <phat/persistence_pairs.h>
#include <phat/representations/bit_tree_pivot_column.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int maxvertices = 4;
// A cell: its dimension first, so that sorting orders by dimension, then its vertices, unused
// places -1.
using key = std::array<std::int32_t, maxvertices + 1>;

double since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Reads the simplices; throws a text on anything else.
std::vector<key> readsimplices(const char* name) {
  std::ifstream file(name, std::ios::binary);
  if (!file) throw "Cannot open the input file.";
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<key> simplices;
  std::size_t i = 0, n = text.size();
  auto skip = [&]() {
    while (i < n) {
      char c = text[i];
      if (c == ';') {
        while (i < n && text[i] != '\n') ++i;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
        ++i;
      } else {
        break;
      }
    }
  };
  for (skip(); i < n; skip()) {
    if (text[i] != '(') throw "A simplex (v0,v1,...) expected.";
    ++i;
    key s;
    s.fill(-1);
    int count = 0;
    for (skip(); i < n && text[i] != ')'; skip()) {
      if (text[i] < '0' || text[i] > '9') throw "A vertex number expected.";
      long value = 0;
      while (i < n && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > (1L << 30)) throw "A vertex number out of range.";
        ++i;
      }
      if (count == maxvertices) throw "A simplex of more than 4 vertices.";
      s[static_cast<std::size_t>(++count)] = static_cast<std::int32_t>(value);
    }
    if (i >= n || count == 0) throw "A simplex (v0,v1,...) expected.";
    ++i;
    s[0] = count - 1;
    simplices.push_back(s);
  }
  return simplices;
}

// The face of s without its vertex at place `gone` (1-based).
key face(const key& s, int gone) {
  key f;
  f.fill(-1);
  f[0] = s[0] - 1;
  for (int k = 1, m = 1; k <= s[0] + 1; ++k)
    if (k != gone) f[static_cast<std::size_t>(m++)] = s[static_cast<std::size_t>(k)];
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: phat_simplicial FILE   (simplices (v0,...), at most 4 vertices)\n";
    return 2;
  }
  try {
    auto total = clock_type::now();
    auto start = total;
    std::vector<key> cells = readsimplices(argv[1]);
    std::printf("simplices read: %zu (%.2f s)\n", cells.size(), since(start));

    // Closing: all faces of all dimensions, sorted and made unique.
    start = clock_type::now();
    for (int d = maxvertices - 1; d >= 1; --d) {
      const std::size_t n = cells.size();
      for (std::size_t k = 0; k < n; ++k)
        if (cells[k][0] == d)
          for (int j = 1; j <= d + 1; ++j) cells.push_back(face(cells[k], j));
      std::sort(cells.begin(), cells.end());
      cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    }
    const std::int64_t count = static_cast<std::int64_t>(cells.size());
    std::array<std::int64_t, maxvertices + 1> first{};
    for (const key& c : cells) ++first[static_cast<std::size_t>(c[0]) + 1];
    for (int d = 1; d <= maxvertices; ++d) first[d] += first[d - 1];
    std::printf("cells after closure: %lld (%.2f s)\n", static_cast<long long>(count),
                since(start));

    start = clock_type::now();
    phat::boundary_matrix<phat::bit_tree_pivot_column> matrix;
    matrix.set_num_cols(count);
    std::vector<phat::index> column;
    std::int64_t entries = 0;
    for (std::int64_t k = 0; k < count; ++k) {
      const key& c = cells[static_cast<std::size_t>(k)];
      column.clear();
      if (c[0] > 0)
        for (int j = 1; j <= c[0] + 1; ++j)
          column.push_back(std::lower_bound(cells.begin(), cells.end(), face(c, j)) -
                           cells.begin());
      std::sort(column.begin(), column.end());
      entries += static_cast<std::int64_t>(column.size());
      matrix.set_dim(k, static_cast<phat::dimension>(c[0]));
      matrix.set_col(k, column);
    }
    std::printf("boundary matrix: %lld entries (%.2f s)\n", static_cast<long long>(entries),
                since(start));

    start = clock_type::now();
    phat::persistence_pairs pairs;
    phat::compute_persistence_pairs<phat::twist_reduction>(pairs, matrix);
    std::printf("twist reduction: %lld pairs (%.2f s)\n",
                static_cast<long long>(pairs.get_num_pairs()), since(start));

    std::vector<char> paired(static_cast<std::size_t>(count), 0);
    for (phat::index k = 0; k < pairs.get_num_pairs(); ++k) {
      paired[static_cast<std::size_t>(pairs.get_pair(k).first)] = 1;
      paired[static_cast<std::size_t>(pairs.get_pair(k).second)] = 1;
    }
    std::printf("Betti numbers by dimension:");
    for (int d = 0; d < maxvertices; ++d) {
      std::int64_t b = 0;
      for (std::int64_t k = first[d]; k < first[d + 1]; ++k)
        b += paired[static_cast<std::size_t>(k)] ? 0 : 1;
      std::printf("%s %lld", d > 0 ? "," : "", static_cast<long long>(b));
    }
    std::printf("\ntotal: %.2f s\n", since(total));
  } catch (const char* text) {
    std::printf("ERROR: %s\n", text);
    return 255;
  } catch (const std::exception& e) {
    std::printf("ERROR: %s\n", e.what());
    return 255;
  }
  return 0;
}
