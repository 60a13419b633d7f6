#include "containers/shardedset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "support/threadpool.h"

namespace quarn::homology {
namespace {

struct key {
  int v = 0;
  bool operator==(const key& o) const { return v == o.v; }
};
// Few distinct hashes, so that equal pieces of the hash must be told apart by equality.
std::uint64_t hashword(const key& k) {
  return (static_cast<std::uint64_t>(k.v % 5) * 0x9E3779B97F4A7C15ull) ^ (k.v % 3);
}

// Batches of keys with repeats inside a part, across parts and across batches, on pools of 1, 2
// and 5 threads: the first occurrences, numbered in order, as a pass with std::unordered_set.
TEST(Shardedset, FirstOccurrencesAsOnePassInOrder) {
  std::mt19937 random(11);
  std::vector<std::vector<std::vector<key>>> batches(6);
  for (auto& batch : batches) {
    batch.resize(1 + random() % 4);
    for (auto& part : batch) {
      part.resize(random() % 300);  // empty parts too
      for (key& k : part) k.v = static_cast<int>(random() % 700);
    }
  }
  for (const int threads : {1, 2, 5}) {
    threadpool pool(threads);
    shardedset<key> set;
    std::vector<key> stored;
    std::unordered_set<int> seen;
    for (const auto& batch : batches) {
      std::vector<shardedset<key>::part> parts;
      std::vector<char> expected;
      for (const auto& part : batch) {
        parts.push_back({part.data(), part.size()});
        for (const key& k : part) expected.push_back(seen.insert(k.v).second);
      }
      std::vector<char> fresh;
      set.add(
          parts, [&](std::uint32_t n) -> const key& { return stored.at(n); }, fresh, pool);
      ASSERT_EQ(fresh, expected) << threads << " threads";
      // The numbers given are checked by the next batches, which meet these through `stored`.
      std::size_t i = 0;
      for (const auto& part : batch)
        for (const key& k : part)
          if (fresh[i++]) stored.push_back(k);
      EXPECT_EQ(set.size(), stored.size());
    }
  }
}

}  // namespace
}  // namespace quarn::homology
