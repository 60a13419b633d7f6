// The A-W step alone (Serre's diagonal) on cubical complexes read from files, after algorithm 2
// has run once outside the timing: the step's time per square of the cycles it decomposes should
// stay the same as the inputs grow (it reads pi and incl in place and toggles pairs of cell
// numbers; a quadratic lookup or a copy of the maps would show as a growing time per square).
//
// Run: build/<folder>/bench/aw_bench FILE.cub... [--benchmark_...]; the cubical torus surfaces of
// bench/gen/cube_torus_surface.py are the intended inputs.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "aw/awdecomposition.h"
#include "aw/serrediagonal.h"
#include "cells/cubecell.h"
#include "containers/compactchain.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf.h"
#include "homology/numberedcomplex.h"
#include "homology/numbermap.h"
#include "support/reporter.h"
#include "support/teestream.h"

namespace {

using namespace quarn::homology;

void runawstep(benchmark::State& state, const std::string& file) {
  filteredcomplex<cubecell> K;
  {
    std::ifstream in(file);
    if (!in) {
      state.SkipWithError("cannot open the file");
      return;
    }
    readcells(in, K);
  }
  K.addboundaries();
  const numberedcomplex<cubecell> N(K);
  numberchain H;
  numbermap pi, incl, phi;
  homologygvf(N, H, pi, incl, phi, 2, reporter());
  double squares = 0;  // the cells of the cycles of the 2-dimensional generators
  for (const std::uint32_t h : H)
    if (N.dim(static_cast<int>(h)) == 2) squares += incl.imageof(h).size();
  const bool shown = textout.show;
  textout.show = false;  // the decomposition lines are not part of the measurement
  for (auto _ : state)
    awdecomposition(N, H, pi, incl, nullptr, false, false, &serre::awdiagonal,
                    [](const awresult<cubecell>& r) { benchmark::DoNotOptimize(r.decomposition); });
  textout.show = shown;
  state.counters["cells"] = K.size();
  state.counters["squares"] = squares;
  if (squares > 0)
    state.counters["s/square"] = benchmark::Counter(
        squares, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    std::cerr << "usage: aw_bench FILE.cub... [--benchmark_...]\n";
    return 1;
  }
  for (const std::string& file : files) {
    const std::string name = "aw/" + file.substr(file.find_last_of('/') + 1);
    benchmark::RegisterBenchmark(name.c_str(), runawstep, file)->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
