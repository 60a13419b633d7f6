// A peer pipeline for the benchmarks: the Z_2 Betti numbers of a 3-D set of full cubes with
// PHAT's twist reduction, timed by phase.
//
//     phat_betti FILE
//
// FILE holds full cubes "(i,j,k)", blanks and ";" comments between them (the format of
// bench/gen/cube_random.py). The set is closed under faces on a dense grid of doubled
// coordinates over the bounding box (a cell's coordinate is even where it is a point, odd where
// it is an interval), the cells are numbered by dimension and within one dimension in grid order
// (a valid filter order: every face has a lower number than its cell), the boundary matrix over
// Z_2 is built column by column and reduced. b_d is the number of d-cells that no persistence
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

double since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Reads the full cubes; throws a text on anything else.
std::vector<std::array<long, 3>> readcubes(const char* name) {
  std::ifstream file(name, std::ios::binary);
  if (!file) throw "Cannot open the input file.";
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::array<long, 3>> cubes;
  std::size_t i = 0, n = text.size();
  auto skip = [&]() {
    while (i < n) {
      char c = text[i];
      if (c == ';') {
        while (i < n && text[i] != '\n') ++i;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i;
      } else {
        break;
      }
    }
  };
  auto number = [&]() {
    skip();
    bool negative = i < n && text[i] == '-';
    if (negative) ++i;
    if (i >= n || text[i] < '0' || text[i] > '9') throw "A number expected in a full cube.";
    long value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      if (value > (1L << 30)) throw "A coordinate out of range.";
      ++i;
    }
    skip();
    return negative ? -value : value;
  };
  for (skip(); i < n; skip()) {
    if (text[i] != '(') throw "A full cube (i,j,k) expected.";
    ++i;
    std::array<long, 3> cube{};
    for (int axis = 0; axis < 3; ++axis) {
      cube[axis] = number();
      char expected = axis < 2 ? ',' : ')';
      if (i >= n || text[i] != expected) throw "A full cube of three coordinates (i,j,k) expected.";
      ++i;
    }
    cubes.push_back(cube);
  }
  return cubes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: phat_betti FILE   (full 3-D cubes (i,j,k), one a line)\n";
    return 2;
  }
  try {
    auto total = clock_type::now();
    auto start = total;
    std::vector<std::array<long, 3>> cubes = readcubes(argv[1]);
    std::printf("cubes read: %zu (%.2f s)\n", cubes.size(), since(start));

    // Closing: mark the 27 cells of the closure of every cube on the doubled grid, then number
    // the marked cells by dimension. Absent cells keep the number -1.
    start = clock_type::now();
    std::array<long, 3> low{0, 0, 0}, size{1, 1, 1};
    if (!cubes.empty()) {
      std::array<long, 3> high = cubes[0];
      low = cubes[0];
      for (const auto& c : cubes)
        for (int a = 0; a < 3; ++a) {
          low[a] = std::min(low[a], c[a]);
          high[a] = std::max(high[a], c[a]);
        }
      for (int a = 0; a < 3; ++a) size[a] = 2 * (high[a] - low[a] + 1) + 1;
    }
    const long sx = size[0], sy = size[1], sz = size[2];
    const std::size_t cells = static_cast<std::size_t>(sx) * sy * sz;
    std::vector<std::int64_t> number(cells, -1);
    for (const auto& c : cubes) {
      long x = 2 * (c[0] - low[0]), y = 2 * (c[1] - low[1]), z = 2 * (c[2] - low[2]);
      for (long dx = 0; dx < 3; ++dx)
        for (long dy = 0; dy < 3; ++dy) {
          std::size_t row = ((x + dx) * sy + (y + dy)) * sz + z;
          number[row] = number[row + 1] = number[row + 2] = 0;
        }
    }
    auto dimension = [&](std::size_t p) {
      long z = static_cast<long>(p % sz), y = static_cast<long>((p / sz) % sy),
           x = static_cast<long>(p / sz / sy);
      return static_cast<int>((x & 1) + (y & 1) + (z & 1));
    };
    std::array<std::int64_t, 5> first{0, 0, 0, 0, 0};
    for (std::size_t p = 0; p < cells; ++p)
      if (number[p] == 0) ++first[dimension(p) + 1];
    for (int d = 1; d < 5; ++d) first[d] += first[d - 1];
    const std::int64_t count = first[4];
    std::array<std::int64_t, 4> next{first[0], first[1], first[2], first[3]};
    // The cells of each dimension in grid order.
    std::vector<std::size_t> position(static_cast<std::size_t>(count));
    for (std::size_t p = 0; p < cells; ++p)
      if (number[p] == 0) {
        std::int64_t k = next[dimension(p)]++;
        number[p] = k;
        position[static_cast<std::size_t>(k)] = p;
      }
    std::printf("cells after closure: %lld; by dimension: %lld, %lld, %lld, %lld (%.2f s)\n",
                static_cast<long long>(count), static_cast<long long>(first[1] - first[0]),
                static_cast<long long>(first[2] - first[1]),
                static_cast<long long>(first[3] - first[2]),
                static_cast<long long>(first[4] - first[3]), since(start));

    // The boundary matrix: the faces of a cell are its two neighbours along every odd axis.
    start = clock_type::now();
    phat::boundary_matrix<phat::bit_tree_pivot_column> matrix;
    matrix.set_num_cols(count);
    const std::array<std::size_t, 3> stride{static_cast<std::size_t>(sy * sz),
                                            static_cast<std::size_t>(sz), 1};
    std::vector<phat::index> column;
    std::int64_t entries = 0;
    for (std::int64_t k = 0; k < count; ++k) {
      std::size_t p = position[static_cast<std::size_t>(k)];
      std::array<long, 3> at{static_cast<long>(p / sz / sy), static_cast<long>((p / sz) % sy),
                             static_cast<long>(p % sz)};
      column.clear();
      for (int a = 0; a < 3; ++a)
        if (at[a] & 1) {
          column.push_back(number[p - stride[a]]);
          column.push_back(number[p + stride[a]]);
        }
      std::sort(column.begin(), column.end());
      entries += static_cast<std::int64_t>(column.size());
      matrix.set_dim(k, static_cast<phat::dimension>(column.size() / 2));
      matrix.set_col(k, column);
    }
    std::vector<std::int64_t>().swap(number);
    std::vector<std::size_t>().swap(position);
    std::printf("boundary matrix: %lld entries (%.2f s)\n", static_cast<long long>(entries),
                since(start));

    start = clock_type::now();
    phat::persistence_pairs pairs;
    phat::compute_persistence_pairs<phat::twist_reduction>(pairs, matrix);
    std::printf("twist reduction: %lld pairs (%.2f s)\n",
                static_cast<long long>(pairs.get_num_pairs()), since(start));

    // b_d = d-cells named by no pair.
    std::vector<char> paired(static_cast<std::size_t>(count), 0);
    for (phat::index k = 0; k < pairs.get_num_pairs(); ++k) {
      paired[static_cast<std::size_t>(pairs.get_pair(k).first)] = 1;
      paired[static_cast<std::size_t>(pairs.get_pair(k).second)] = 1;
    }
    std::array<std::int64_t, 4> betti{0, 0, 0, 0};
    for (int d = 0; d < 4; ++d)
      for (std::int64_t k = first[d]; k < first[d + 1]; ++k)
        betti[d] += paired[static_cast<std::size_t>(k)] ? 0 : 1;
    std::printf("Betti numbers by dimension: %lld, %lld, %lld, %lld\n",
                static_cast<long long>(betti[0]), static_cast<long long>(betti[1]),
                static_cast<long long>(betti[2]), static_cast<long long>(betti[3]));
    std::printf("total: %.2f s\n", since(total));
  } catch (const char* text) {
    std::printf("ERROR: %s\n", text);
    return 255;
  } catch (const std::exception& e) {
    std::printf("ERROR: %s\n", e.what());
    return 255;
  }
  return 0;
}
