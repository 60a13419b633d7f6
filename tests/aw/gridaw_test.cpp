#include "aw/gridaw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "aw/awdecomposition.h"
#include "aw/serrediagonal.h"
#include "aw/subdivisiondiagonal.h"
#include "cells/cubecell.h"
#include "homology/gridrun.h"
#include "support/reporter.h"
#include "support/threadpool.h"

namespace quarn::homology {
namespace {

// A box of extents n0 x n1 x n2, every voxel absent.
bitimage box(std::int64_t n0, std::int64_t n1, std::int64_t n2) {
  bitimage b;
  b.shape = {n0, n1, n2};
  b.clear();
  return b;
}
void put(bitimage& b, std::int64_t i, std::int64_t j, std::int64_t k) {
  b.set((i * b.shape[1] + j) * b.shape[2] + k);
}

// Two hollow square tori side by side (each a shell of voxels around a ring-shaped cavity, whose
// two 1-classes cup to its 2-class) and a solid block with single-voxel cavities (2-classes that
// decompose into nothing) between them, so that empty and non-empty results alternate.
bitimage toriandcavities() {
  bitimage b = box(9, 30, 5);
  for (const std::int64_t at : {0, 20})
    for (std::int64_t i = 0; i < 9; ++i)
      for (std::int64_t j = 0; j < 9; ++j)
        for (std::int64_t k = 0; k < 5; ++k) {
          const bool hole = i >= 3 && i < 6 && j >= 3 && j < 6;
          const bool inner = i >= 1 && i < 8 && j >= 1 && j < 8 && k >= 1 && k < 4 &&
                             !(i >= 2 && i < 7 && j >= 2 && j < 7);
          if (!hole && !inner) put(b, i, at + j, k);
        }
  for (std::int64_t i = 0; i < 9; ++i)
    for (std::int64_t j = 10; j < 19; ++j)
      for (std::int64_t k = 0; k < 5; ++k)
        if (!(i % 2 == 1 && j % 2 == 1 && k == 2)) put(b, i, j, k);
  return b;
}

bitimage randomimage(int side, double p, unsigned seed) {
  bitimage b = box(side, side, side);
  std::mt19937 random(seed);
  std::bernoulli_distribution present(p);
  for (std::int64_t v = 0; v < b.voxels(); ++v)
    if (present(random)) b.set(v);
  return b;
}

// Per 2-generator, in the order received: its cell and its decomposition, by cells (the two
// complexes number their cells apart).
std::vector<std::string> results(gridresult& result, threadpool* pool,
                                 awdiagonalof<cubecell> emptyunder) {
  gridawcomplex A(result, pool, emptyunder);
  const numberedcomplex<cubecell>& K = A.complex();
  std::vector<std::string> texts;
  gridawdecomposition(
      A, false, false, &serre::awdiagonal,
      [&](const awresult<cubecell>& r) {
        std::ostringstream out;
        out << generatorcell(K, r) << ":";
        for (const std::uint64_t p : r.decomposition)
          out << " " << K.cell(static_cast<int>(firstof(p))) << "x"
              << K.cell(static_cast<int>(secondof(p)));
        texts.push_back(out.str());
      },
      pool);
  return texts;
}

gridresult computed(const bitimage& image) {
  gridresult result;
  result.image = image;
  homologyrequest request;
  request.reduce = true;
  request.pi = request.incl = request.phi = false;
  computegridfield(result, request, reporter());
  return result;
}

// Leaving out the generators whose fingerprint is 0 gives every result as forming all cycles
// does, in the same order, on one thread and on several; on the tori some results are not empty,
// so the fingerprint does not merely leave out everything.
TEST(Gridaw, GeneratorsLeftOutAsEmptyKeepEveryResult) {
  struct fixture {
    const char* name;
    bitimage image;
    bool decomposes;
  };
  const fixture fixtures[] = {
      {"tori and cavities", toriandcavities(), true},
      {"random 0.3", randomimage(28, 0.3, 1), false},
      {"random 0.6", randomimage(10, 0.6, 2), false},
      {"random 0.9", randomimage(12, 0.9, 3), false},
  };
  for (const fixture& f : fixtures) {
    gridresult result = computed(f.image);
    const std::vector<std::string> all = results(result, nullptr, nullptr);
    ASSERT_FALSE(all.empty()) << f.name;
    std::size_t nonempty = 0;
    for (const std::string& t : all) nonempty += t.back() != ':';
    EXPECT_EQ(nonempty > 0, f.decomposes) << f.name;
    EXPECT_EQ(results(result, nullptr, &serre::awdiagonal), all) << f.name;
    threadpool pool(3);
    EXPECT_EQ(results(result, &pool, &serre::awdiagonal), all) << f.name;
  }
}

// A complex that left cycles out refuses a step that would read them.
TEST(Gridaw, AComplexWithoutTheEmptyCyclesRefusesTheDisplayAndOtherDiagonals) {
  gridresult result = computed(toriandcavities());
  gridawcomplex A(result, nullptr, &serre::awdiagonal);
  const auto ignore = [](const awresult<cubecell>&) {};
  EXPECT_THROW(gridawdecomposition(A, true, false, &serre::awdiagonal, ignore), const char*);
  EXPECT_THROW(gridawdecomposition(A, false, true, &serre::awdiagonal, ignore), const char*);
  EXPECT_THROW(gridawdecomposition(A, false, false, &subdivision::awdiagonal, ignore), const char*);
}

}  // namespace
}  // namespace quarn::homology
