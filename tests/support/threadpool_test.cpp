/*
 * Checks that parallelfor hands out each index once, shares the work among threads, reports the
 * right failure, and that the pool bounds its size. Loop bodies run on several threads at once, so
 * what they record is kept in atomics or under a mutex and compared after the loop returns.
 */
#include "support/threadpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/errortext.h"

namespace quarn::homology {
namespace {

TEST(ThreadPool, CoversEveryIndexOnceInBlocksOfTheGrain) {
  for (const int threads : {1, 2, 5}) {
    threadpool pool(threads);
    EXPECT_EQ(pool.size(), threads);
    for (const long long grain : {1LL, 3LL, 1000LL}) {
      std::vector<std::atomic<int>> hits(100);
      std::atomic<int> shortblocks{0};
      pool.parallelfor(0, 100, grain, [&](long long b, long long e) {
        if (e - b != grain) ++shortblocks;
        EXPECT_EQ(b % grain, 0);
        for (long long i = b; i < e; ++i) ++hits[static_cast<std::size_t>(i)];
      });
      for (const auto& h : hits) EXPECT_EQ(h.load(), 1);
      // Only the last block may be short: with grain 3 it is [99, 100), and with grain 1000 the
      // whole range is one short block.
      EXPECT_EQ(shortblocks.load(), 100 % grain ? 1 : 0) << grain;
    }
    pool.parallelfor(5, 5, 1, [](long long, long long) { FAIL() << "an empty range"; });
  }
}

TEST(ThreadPool, RunsOnTheWorkersAndIsReusable) {
  threadpool pool(4);
  std::set<std::thread::id> seen;
  std::mutex m;
  for (int round = 0; round < 50; ++round)
    pool.parallelfor(0, 64, 1, [&](long long, long long) {
      // The pause gives the other workers time to claim blocks; without it one thread might finish
      // all 64 alone.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const std::lock_guard<std::mutex> lock(m);
      seen.insert(std::this_thread::get_id());
    });
  EXPECT_GT(seen.size(), 1u);
  // The bound covers all 50 rounds together, so threads must be kept between loops and not started
  // anew.
  EXPECT_LE(seen.size(), 4u);
}

// The error is the one a loop in block order meets first, whichever thread met it; a text
// composed on a worker survives the worker's next text.
TEST(ThreadPool, ThrowsTheFirstFailureInBlockOrder) {
  threadpool pool(4);
  for (int round = 0; round < 20; ++round) {
    try {
      pool.parallelfor(0, 40, 1, [](long long b, long long) {
        if (b == 7) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));  // later blocks fail first
          throw errortext("block " + std::to_string(b));
        }
        // Blocks 9, 12 and so on up to 39 fail at once while block 7 still sleeps, yet block 7
        // must win.
        if (b > 7 && b % 3 == 0) throw errortext("block " + std::to_string(b));
      });
      FAIL() << "no failure";
    } catch (const char* text) {
      EXPECT_STREQ(text, "block 7");
    }
    pool.parallelfor(0, 40, 1, [](long long b, long long) {
      if (b % 2) (void)errortext("overwritten");
    });
  }
  // Grain 2 starts blocks at 0, 2, 4, 6 and 8, so 4 is met. The exception must keep its type on
  // the way to the caller.
  EXPECT_THROW(pool.parallelfor(0, 10, 2,
                                [](long long b, long long) {
                                  if (b == 4) throw std::runtime_error("standard");
                                }),
               std::runtime_error);
}

TEST(ThreadPool, SizeAndLimits) {
  EXPECT_GE(threadpool::available(), 1);
  // Zero asks for as many threads as are available.
  EXPECT_EQ(threadpool(0).size(), threadpool::available());
  for (const int bad : {-1, threadpool::maxthreads + 1}) {
    try {
      threadpool pool(bad);
      FAIL() << bad;
    } catch (const char* text) {
      EXPECT_NE(std::strstr(text, "number of threads"), nullptr);
    }
  }
}

}  // namespace
}  // namespace quarn::homology
