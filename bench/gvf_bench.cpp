// Homology algorithm 2 on complexes read from files, with counters of the work the algorithm
// itself prescribes, so that its time can be set against that work: if the time per unit of work
// stays the same as the inputs grow, the code adds no cost of its own (no hidden scan, copy or
// slow set operation); if it grows, something does.
//
// The work of one run, in chain toggles (each a search in a compact chain of cell numbers plus an
// append or a removal):
//   frame   for every cell c that kills: |ch| (ch = c + phi(bd c)) and |ch| x faces (bd ch);
//   update  for every kill, for each of the |L| cells e whose pi image holds the dying cell u:
//           |ch| toggles into phi(e), |q| into pi(e) and |q| into piInv;
//   work    frame + update.
// Other counters: cells, kills, L (the sum of |L|), phi (cells held by phi at the end, the size
// of the output map), and ns/work, the time per unit of work.
//
// Run: build/<folder>/bench/gvf_bench FILE... [--benchmark_...]; a file ending in .cub holds
// cubical cells, any other simplices (the generators of bench/gen/ write both).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "containers/compactchain.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/gvfframe.h"
#include "homology/homologygvf2.h"
#include "homology/numberedcomplex.h"
#include "homology/numbermap.h"
#include "support/reporter.h"

namespace {

using namespace quarn::homology;

// The update step of algorithm 2 unchanged, counting the work as it goes.
template <class complex>
struct countingupdate {
  const complex& K;
  update2 inner;
  double kills = 0, moved = 0, frame = 0, update = 0;

  void born(std::uint32_t c) { inner.born(c); }
  void kill(int i, const numberchain& ch, const numberchain& q, std::uint32_t u) {
    const double L = inner.piInv.imageof(u).size();
    kills += 1;
    moved += L;
    frame += ch.size() * (1.0 + K.boundary(i).size());
    update += L * (ch.size() + 2.0 * q.size());
    inner.kill(i, ch, q, u);
  }
  void died(std::uint32_t u) { inner.died(u); }
};

template <class cell>
void runalgorithm2(benchmark::State& state, const std::string& file) {
  filteredcomplex<cell> K;
  {
    std::ifstream in(file);
    if (!in) {
      state.SkipWithError("cannot open the file");
      return;
    }
    readcells(in, K);
  }
  K.addboundaries();
  const numberedcomplex<cell> N(K);
  const reporter silent;  // no messages, no progress indicator
  double kills = 0, moved = 0, work = 0, phicells = 0, seconds = 0;
  for (auto _ : state) {
    numberchain H;
    numbermap pi, incl, phi;
    countingupdate<numberedcomplex<cell>> step{N, update2{pi, phi, numbermap()}};
    const auto start = std::chrono::steady_clock::now();
    gvfframe(N, H, pi, incl, phi, step, false, silent);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();  // counting and freeing the maps is not part of the run
    kills = step.kills;
    moved = step.moved;
    work = step.frame + step.update;
    phicells = 0;
    for (int k = 0; k < phi.size(); ++k) phicells += phi.entryimage(k).size();
    { numbermap gone[] = {std::move(pi), std::move(incl), std::move(phi)}; }
    state.ResumeTiming();
  }
  state.counters["cells"] = K.size();
  state.counters["kills"] = kills;
  state.counters["L"] = moved;
  state.counters["work"] = work;
  state.counters["phi"] = phicells;
  // Wall time of the runs per unit of work of one run, in nanoseconds.
  if (work > 0) state.counters["ns/work"] = seconds * 1e9 / (work * state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    std::cerr << "usage: gvf_bench FILE... [--benchmark_...]\n";
    return 1;
  }
  for (const std::string& file : files) {
    const std::string name = "gvf2/" + file.substr(file.find_last_of('/') + 1);
    const bool cubical = file.size() > 4 && file.compare(file.size() - 4, 4, ".cub") == 0;
    auto* b = cubical ? benchmark::RegisterBenchmark(name.c_str(), runalgorithm2<cubecell>, file)
                      : benchmark::RegisterBenchmark(name.c_str(), runalgorithm2<simplex>, file);
    b->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
