// The tight basis beside the --reduce run it follows, on cubical files: per file, `reduce` times
// what the program does with --reduce before printing (read, close, reduce, the algorithm on the
// Morse complex, the composed field), and `tight` times the tight basis on that field as the
// program computes it, the certificate included. Counters of `tight`: the generators, the cells of
// all incl cycles (incl), those of the tight basis (tight) and their ratio (tight/incl).
//
// An image (FILE.npy) takes the grid path instead: `reduce` reads it and computes the grid's field,
// `tight` numbers the members (tight/gridmembers.h) and computes the tight basis over them, on
// one thread, as `--threads 1` does.
//
// Run: build/<folder>/bench/tight_bench FILE.cub|FILE.npy... [--benchmark_...]; inputs from
// bench/gen/cube_random.py and bench/gen/voxels_npy.py.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cells/cubecell.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/gridrun.h"
#include "homology/numberedcomplex.h"
#include "homology/readinput.h"
#include "support/reporter.h"
#include "tight/gridmembers.h"
#include "tight/matchingsplit.h"
#include "tight/tightbasis.h"

namespace {

using namespace quarn::homology;

// One file read, closed and reduced, as the program's --reduce path leaves it.
struct prepared {
  filteredcomplex<cubecell> K;
  std::unique_ptr<numberedcomplex<cubecell>> N;
  std::unique_ptr<reducedfield<cubecell>> R;
  numberchain H;

  explicit prepared(const std::string& file) {
    readinput(file.c_str(), K);
    K.addboundaries();
    N = std::make_unique<numberedcomplex<cubecell>>(K);
    R = reducedhomology(*N, 2, false, reporter{});
    for (const std::uint32_t c : R->field->generators()) H.toggle(c);
  }
};

void reducerun(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    prepared p(file);
    benchmark::DoNotOptimize(p.H.size());
  }
}

void tightrun(benchmark::State& state, const std::string& file) {
  prepared p(file);
  composedfield<numberedcomplex<cubecell>>& F = *p.R->field;
  auto pi = [&F](std::uint32_t x, std::vector<std::uint32_t>& out) {
    F.pi(static_cast<int>(x), out);
  };
  auto incl = [&F](std::uint32_t g, std::vector<std::uint32_t>& out) {
    F.incl(static_cast<int>(g), out);
  };
  std::size_t cells = 0;
  for (auto _ : state) {
    tightoptions options;
    options.split = matchingsplit(*p.N, p.R->collapses);
    const tightresult T = tightbasis(*p.N, p.H, pi, incl, options);
    cells = T.totalcells();
  }
  std::vector<std::uint32_t> image;
  double inclcells = 0;
  for (const std::uint32_t g : p.H) {
    F.incl(static_cast<int>(g), image);
    inclcells += static_cast<double>(image.size());
  }
  state.counters["generators"] = p.H.size();
  state.counters["incl"] = inclcells;
  state.counters["tight"] = static_cast<double>(cells);
  state.counters["tight/incl"] = static_cast<double>(cells) / inclcells;
}

// One image read and its grid's field computed, as the program's image path leaves it.
void gridreduce(const std::string& file, gridresult& r) {
  readgridimage(file, threshold(), r);
  closegridimage(r);
  homologyrequest request;
  request.algorithm = 2;
  request.reduce = true;
  request.pi = request.incl = request.phi = false;  // read on request, as --tight reads them
  computegridfield(r, request, reporter{});
}

void gridreducerun(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    gridresult r;
    gridreduce(file, r);
    benchmark::DoNotOptimize(r.generators.size());
  }
}

void gridtightrun(benchmark::State& state, const std::string& file) {
  gridresult r;
  gridreduce(file, r);
  std::size_t cells = 0;
  for (auto _ : state) {
    const gridmembers M(r);
    cells = gridtightbasis(r, M).totalcells();
  }
  std::vector<std::uint64_t> image;
  double inclcells = 0;
  for (const std::uint64_t g : r.generators) {
    r.reduced->incl(g, image);
    inclcells += static_cast<double>(image.size());
  }
  state.counters["generators"] = static_cast<double>(r.generators.size());
  state.counters["incl"] = inclcells;
  state.counters["tight"] = static_cast<double>(cells);
  state.counters["tight/incl"] = static_cast<double>(cells) / inclcells;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int k = 1; k < argc; ++k) {
    const std::string file = argv[k];
    const bool image = isimagefile(file);
    benchmark::RegisterBenchmark(("reduce/" + file).c_str(), image ? gridreducerun : reducerun,
                                 file)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("tight/" + file).c_str(), image ? gridtightrun : tightrun, file)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
