// The reduction on the grid of a voxel image, timed stage by stage, with its peak memory.
//
// Run: build/<folder>/bench/grid_bench N [P [SEED]] [--smooth] [--algorithm A] [--incl]
//                                        [--write FILE] [--stages]
//      build/<folder>/bench/grid_bench --image FILE [--algorithm A] [--incl] [--stages]
//                                        [--threads T] [--chains C]
//
// The image is the N x N x N set of bench/gen/cube_random.py N P SEED, made in memory by the same
// generator (Python's Mersenne Twister, one draw a voxel, axis 0 outermost), so it is the set of
// the text file that `gvf_cubical --reduce` reads; --write FILE writes that text file instead of
// computing, to check this. --smooth makes a thresholded smooth field instead (a sum of eight
// seeded plane waves above 0: large, smooth shapes, as in CT volumes). The run reduces (collapses
// on the grid, the Morse complex, coreductions), runs algorithm A (default 2) and, with --incl,
// spells out incl of every generator. It prints one line per stage with its time, the Betti
// numbers, the peak resident set (getrusage) and the bytes per place of the lattice. --image FILE
// reads a .npy or TIFF image instead (present where nonzero, as the programs read it), so that the
// peers and this run take the very same file (bench/voxels.py). --stages builds the parts of the
// reduction one by one instead and prints, after each, its time and the resident memory then (a
// stage may peak higher inside; the last line gives the peak of the whole run); with --threads T
// the stages that can use them run on a pool of T threads, and --chains C bounds the Morse
// complex's cache of projections at C chains instead of its default.

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "grid/gridhomology.h"
#include "homology/driver.h"
#include "homology/homologygvf.h"
#include "images/bitimage.h"
#include "images/readimage.h"
#include "support/threadpool.h"

namespace {

using namespace quarn::homology;

// Python's random.Random(seed).random() for a non-negative seed below 2^32.
class pythonrandom {
 public:
  explicit pythonrandom(std::uint32_t seed) {
    init(19650218u);
    std::uint32_t i = 1, j = 0;
    const std::uint32_t key[1] = {seed};
    for (int k = 624; k > 0; --k) {
      mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[j] + j;
      ++i;
      ++j;
      if (i >= 624) {
        mt[0] = mt[623];
        i = 1;
      }
      if (j >= 1) j = 0;
    }
    for (int k = 623; k > 0; --k) {
      mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - i;
      ++i;
      if (i >= 624) {
        mt[0] = mt[623];
        i = 1;
      }
    }
    mt[0] = 0x80000000u;
  }
  double random() {
    const std::uint32_t a = next() >> 5, b = next() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
  }

 private:
  void init(std::uint32_t s) {
    mt[0] = s;
    for (index = 1; index < 624; ++index)
      mt[index] = 1812433253u * (mt[index - 1] ^ (mt[index - 1] >> 30)) + index;
  }
  std::uint32_t next() {
    if (index >= 624) {
      for (int k = 0; k < 624; ++k) {
        const std::uint32_t y = (mt[k] & 0x80000000u) | (mt[(k + 1) % 624] & 0x7fffffffu);
        mt[k] = mt[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908b0dfu : 0u);
      }
      index = 0;
    }
    std::uint32_t y = mt[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }
  std::uint32_t mt[624];
  std::uint32_t index = 624;
};

bitimage randomimage(std::int64_t n, double p, std::uint32_t seed) {
  bitimage b;
  b.shape = {n, n, n};
  b.clear();
  pythonrandom draw(seed);
  for (std::int64_t v = 0; v < b.voxels(); ++v)
    if (draw.random() < p) b.set(v);
  return b;
}

bitimage smoothimage(std::int64_t n, std::uint32_t seed) {
  bitimage b;
  b.shape = {n, n, n};
  b.clear();
  pythonrandom draw(seed);
  struct wave {
    double k[3], phase;
  };
  std::vector<wave> waves(8);
  for (wave& w : waves) {
    for (double& k : w.k) k = (draw.random() - 0.5) * 24.0 / static_cast<double>(n);
    w.phase = draw.random() * 6.283185307179586;
  }
  std::int64_t v = 0;
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j)
      for (std::int64_t k = 0; k < n; ++k, ++v) {
        double f = 0;
        for (const wave& w : waves)
          f += std::sin(w.k[0] * static_cast<double>(i) + w.k[1] * static_cast<double>(j) +
                        w.k[2] * static_cast<double>(k) + w.phase);
        if (f > 0) b.set(v);
      }
  return b;
}

struct solver {
  int algorithm = 2;
  template <class complex>
  void operator()(const complex& K, flatfield& field, bool keepphi) const {
    numberchain H;
    numbermap pi, incl, phi;
    homologygvf(K, H, pi, incl, phi, algorithm, reporter{});
    // As the programs' solver does: each map dropped once flattened.
    field.H.assign(H.begin(), H.end());
    H = numberchain();
    detail::flatten(pi, field.pi);
    pi = numbermap();
    detail::flatten(incl, field.incl);
    incl = numbermap();
    if (keepphi) detail::flatten(phi, field.phi);
  }
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
long peakkilobytes() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_maxrss;
}

// The resident set now, in MB (10^6 bytes), from /proc/self/statm; 0 if unreadable.
double residentmegabytes() {
  std::ifstream in("/proc/self/statm");
  long long size = 0, resident = 0;
  in >> size >> resident;
  return static_cast<double>(resident) * 4096.0 / 1e6;
}

// The reduction part by part, as gridreduction makes it, then the algorithm and the field.
int stages(const bitimage& image, int algorithm, int threads, std::size_t chains) {
  auto start = std::chrono::steady_clock::now();
  const auto lap = [&](const char* what) {
    std::printf("stage %-38s %7.2f s, resident %7.1f MB\n", what, seconds(start),
                residentmegabytes());
    start = std::chrono::steady_clock::now();
  };
  lap("image in memory");
  const gridcomplex G(image);
  const gridmatching M(G);
  lap("matching (collapses, critical cells)");
  threadpool pool(threads);
  const gridmorse K(M, {}, chains, &pool);
  lap("Morse complex");
  const acyclicmatching coreductions(K);
  const morsecomplex<gridmorse> second(K, coreductions);
  lap("coreductions, second Morse complex");
  numberchain H;
  numbermap pi, incl, phi;
  homologygvf(second, H, pi, incl, phi, algorithm, reporter{});
  lap("algorithm");
  flatfield field;
  field.H.assign(H.begin(), H.end());
  H = numberchain();
  detail::flatten(pi, field.pi);
  pi = numbermap();
  detail::flatten(incl, field.incl);
  incl = numbermap();
  lap("maps flattened");
  std::printf("betti:");
  std::vector<std::int64_t> betti(static_cast<std::size_t>(G.dimension() + 1), 0);
  for (const std::uint32_t m : field.H)
    ++betti[static_cast<std::size_t>(second.dim(static_cast<int>(m)))];
  for (const std::int64_t b : betti) std::printf(" %lld", static_cast<long long>(b));
  const long kb = peakkilobytes();
  std::printf("\npeak %.1f MB, %.3f bytes a place\n", kb / 1024.0,
              kb * 1024.0 / static_cast<double>(G.places()));
  return 0;
}

int usage() {
  std::cerr << "usage: grid_bench N [P [SEED]] [--smooth] [--algorithm A] [--incl] "
               "[--write FILE] [--stages]\n       grid_bench --image FILE [--algorithm A] "
               "[--incl] [--stages] [--threads T] [--chains C]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> numbers;
  bool smooth = false, incl = false, bystage = false;
  int algorithm = 2, threads = 1;
  std::size_t chains = gridmorse::defaultchains;
  std::string write, file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smooth")
      smooth = true;
    else if (a == "--incl")
      incl = true;
    else if (a == "--stages")
      bystage = true;
    else if (a == "--algorithm" && i + 1 < argc)
      algorithm = std::atoi(argv[++i]);
    else if (a == "--chains" && i + 1 < argc)
      chains = static_cast<std::size_t>(std::atoll(argv[++i]));
    else if (a == "--threads" && i + 1 < argc)
      threads = std::atoi(argv[++i]);
    else if (a == "--write" && i + 1 < argc)
      write = argv[++i];
    else if (a == "--image" && i + 1 < argc)
      file = argv[++i];
    else if (!a.empty() && a[0] != '-')
      numbers.push_back(a);
    else
      return usage();
  }
  if (file.empty() ? numbers.empty() || numbers.size() > 3 : !numbers.empty() || smooth)
    return usage();
  const std::int64_t n = file.empty() ? std::atoll(numbers[0].c_str()) : 1;
  const double p = numbers.size() > 1 ? std::atof(numbers[1].c_str()) : 0.6;
  const auto seed =
      static_cast<std::uint32_t>(numbers.size() > 2 ? std::atol(numbers[2].c_str()) : 1);
  if (n < 1) return usage();

  auto start = std::chrono::steady_clock::now();
  bitimage image;
  try {
    image = !file.empty() ? readimage(file)
            : smooth      ? smoothimage(n, seed)
                          : randomimage(n, p, seed);
  } catch (const char* error) {
    std::printf("ERROR: %s\n", error);
    return 255;
  }
  std::int64_t present = 0;
  for (const std::uint64_t w : image.bits) present += __builtin_popcountll(w);
  if (!write.empty()) {
    std::ofstream out(write);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%g", p);
    if (!file.empty())
      out << "; The present voxels of " << file << ": " << present << " cubes.\n";
    else
      out << "; Random full cubes of a " << n << " x " << n << " x " << n
          << " box, each with probability " << buffer << ": " << present
          << " cubes (cube_random.py " << n << " " << buffer << " " << seed << ").\n";
    if (image.dimension() != 3) {
      std::printf("ERROR: --write takes 3-dimensional images.\n");
      return 255;
    }
    std::int64_t v = 0;
    for (std::int64_t i = 0; i < image.shape[0]; ++i)
      for (std::int64_t j = 0; j < image.shape[1]; ++j)
        for (std::int64_t k = 0; k < image.shape[2]; ++k, ++v)
          if (image.at(v)) out << "(" << i << "," << j << "," << k << ")\n";
    return out ? 0 : 1;
  }
  if (!file.empty()) {
    std::printf("image: %s", file.c_str());
    for (std::size_t k = 0; k < image.shape.size(); ++k)
      std::printf("%s%lld", k ? " x " : " ", static_cast<long long>(image.shape[k]));
    std::printf(", %lld voxels present, read in %.2f s\n", static_cast<long long>(present),
                seconds(start));
  } else {
    std::printf("image: %s %lld^3, %lld voxels present, made in %.2f s\n",
                smooth ? "smooth" : "random", static_cast<long long>(n),
                static_cast<long long>(present), seconds(start));
  }

  try {
    if (bystage) return stages(image, algorithm, threads, chains);
    start = std::chrono::steady_clock::now();
    const auto total = start;
    gridreduction R(image);
    const double reduced = seconds(start);
    std::printf("places: %llu\n", static_cast<unsigned long long>(R.grid.places()));
    std::printf("critical after collapses:");
    for (const std::int64_t c : R.matching.criticalperdimension())
      std::printf(" %lld", static_cast<long long>(c));
    std::printf("\nleft after coreductions:");
    for (const std::int64_t c : R.left()) std::printf(" %lld", static_cast<long long>(c));
    std::printf("\nreduction (collapses, Morse complex, coreductions): %.2f s\n", reduced);
    start = std::chrono::steady_clock::now();
    solver{algorithm}(R.second, R.secondfield, false);
    R.compose(false);
    std::printf("algorithm %d and the field of the Morse complex: %.2f s\n", algorithm,
                seconds(start));
    std::vector<std::int64_t> betti(static_cast<std::size_t>(R.grid.dimension() + 1), 0);
    const std::vector<std::uint64_t> H = R.generators();
    for (const std::uint64_t g : H) ++betti[static_cast<std::size_t>(R.grid.dim(g))];
    std::printf("betti:");
    for (const std::int64_t b : betti) std::printf(" %lld", static_cast<long long>(b));
    std::printf("\n");
    if (incl) {
      start = std::chrono::steady_clock::now();
      std::vector<std::uint64_t> chain;
      std::uint64_t cells = 0;
      for (const std::uint64_t g : H) {
        R.incl(g, chain);
        cells += chain.size();
      }
      std::printf("incl of every generator: %llu cells in %.2f s\n",
                  static_cast<unsigned long long>(cells), seconds(start));
    }
    const double all = seconds(total);
    const long kb = peakkilobytes();
    std::printf("total: %.2f s; peak %.1f MB, %.3f bytes a place\n", all, kb / 1024.0,
                kb * 1024.0 / static_cast<double>(R.grid.places()));
  } catch (const char* error) {
    std::printf("ERROR: %s\n", error);
    return 255;
  }
  return 0;
}
