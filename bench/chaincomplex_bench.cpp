// The chain complex that algorithm 3 builds before its Smith normal form, timed alone: for each
// file, on the whole closed complex and on the second Morse complex of --reduce. The program's
// stopwatch line counts hundredths of a second, too coarse to compare the two builds; here each
// build is repeated and its time per boundary entry reported, so that the cost per entry of a
// Morse complex with long rows can be set against that of the whole complex.
//
// Run: build/<folder>/bench/chaincomplex_bench FILE... [--benchmark_...]; a file ending in .cub
// holds cubical cells, any other simplices.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "algebra/chaincomplex.h"
#include "algebra/modint.h"
#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf3.h"
#include "homology/numberedcomplex.h"
#include "reduce/twolevelreduction.h"

namespace {

using namespace quarn::homology;

template <class complex>
void runbuild(benchmark::State& state, const complex& K) {
  double entries = 0;
  for (int i = 0; i < K.size(); ++i) entries += K.boundary(i).size();
  setmodulus(2);
  for (auto _ : state) {
    auto chains =
        std::make_unique<chaincomplex>(K.size() == 0 ? -1 : K.dim(K.size() - 1), true, true);
    std::vector<std::vector<std::uint32_t>> levelcells;
    detail::fillchaincomplex(K, *chains, levelcells);
    benchmark::DoNotOptimize(chains->boundary(0).numcolumns());
    state.PauseTiming();  // freeing the matrices is not part of the build
    chains.reset();
    state.ResumeTiming();
  }
  state.counters["cells"] = K.size();
  state.counters["entries"] = entries;
  // Seconds per boundary entry, printed with its prefix (n for nanoseconds).
  state.counters["per entry"] = benchmark::Counter(
      entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The closed complex of the file and its two-level reduction, made once and kept for the runs.
template <class cell>
struct input {
  filteredcomplex<cell> cells;
  std::unique_ptr<numberedcomplex<cell>> numbered;
  std::unique_ptr<twolevelreduction<numberedcomplex<cell>>> reduced;
};

template <class cell>
void registerfile(const std::string& file) {
  auto* in = new input<cell>;  // lives until the program ends, as the benchmarks read it
  std::ifstream stream(file);
  if (!stream) {
    std::cerr << "cannot open " << file << "\n";
    return;
  }
  readcells(stream, in->cells);
  in->cells.addboundaries();
  in->numbered = std::make_unique<numberedcomplex<cell>>(in->cells);
  in->reduced = std::make_unique<twolevelreduction<numberedcomplex<cell>>>(
      *in->numbered, acyclicmatching::progressfunction{});
  const std::string name = file.substr(file.find_last_of('/') + 1);
  benchmark::RegisterBenchmark(("whole/" + name).c_str(), [in](benchmark::State& s) {
    runbuild(s, *in->numbered);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("morse/" + name).c_str(), [in](benchmark::State& s) {
    runbuild(s, in->reduced->secondmorse);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    std::cerr << "usage: chaincomplex_bench FILE... [--benchmark_...]\n";
    return 1;
  }
  for (const std::string& file : files) {
    const bool cubical = file.size() > 4 && file.compare(file.size() - 4, 4, ".cub") == 0;
    if (cubical)
      registerfile<cubecell>(file);
    else
      registerfile<simplex>(file);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
