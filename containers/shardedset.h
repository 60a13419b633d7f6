#pragma once
// A set that tells first occurrences apart on every core: elements come in batches, each element
// learns whether an equal one came before it (in an earlier batch or earlier in its own), and the
// first occurrences are numbered on in order. The elements stay with the caller; the set keeps,
// per element, a 32-bit piece of its hash and its number. It is split into shards by the hash, and
// the elements of a batch that fall into one shard are taken in their order by one thread, so the
// outcome is that of one pass in order, for any pool.
//
// The element type supplies equality and `hashword` (a 64-bit hash, found by argument-dependent
// lookup).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "support/threadpool.h"

namespace quarn::homology {

template <class T>
class shardedset {
 public:
  // One part of a batch: `size` elements from `first` on.
  struct part {
    const T* first;
    std::size_t size;
  };

  // The elements numbered so far.
  std::uint32_t size() const { return numbered; }

  // Takes the batch `parts` (in order, the elements of each in order) on `pool`: fresh[i] becomes
  // 1 for the i-th element of the batch if no equal element came before it, else 0, and the fresh
  // ones get the next numbers in order. `stored(k)` gives the element numbered k; it and the
  // parts are read on every thread at once, and must not change during the call. Fails with "Not
  // enough memory to tell the repeated cells apart." when a table cannot grow.
  template <class storedfunction>
  void add(const std::vector<part>& parts, storedfunction stored, std::vector<char>& fresh,
           threadpool& pool) {
    try {
      run(parts, stored, fresh, pool);
    } catch (const std::bad_alloc&) {
      throw "Not enough memory to tell the repeated cells apart.";
    }
  }

 private:
  static constexpr int shardbits = 8;
  static constexpr std::size_t shards = std::size_t{1} << shardbits;
  static constexpr std::uint64_t empty = ~std::uint64_t{0};
  // A number of an element of the batch being taken, not yet numbered.
  static constexpr std::uint32_t inbatch = std::uint32_t{1} << 31;

  // Open addressing with linear probes from the hash piece's low bits: a slot holds the piece in
  // its high half and the number (or inbatch | the place in the batch) in its low half. All shards
  // have the same number of slots, in one array: the hash spreads the elements evenly, and one
  // array that large goes back to the system when it is replaced, where many smaller ones, made
  // and dropped on many threads, would stay with the process.
  static std::uint32_t pieceof(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot >> 32);
  }
  static std::uint32_t numberof(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }

  // Makes room for `most` elements in every shard, below half full.
  void reserve(std::size_t most, threadpool& pool) {
    std::size_t size = shardsize > 0 ? shardsize : 64;
    while (2 * most > size) size *= 2;
    if (size == shardsize) return;
    std::vector<std::uint64_t> old(shards * size, empty);
    old.swap(slots);
    const std::size_t oldsize = shardsize;
    shardsize = size;
    const std::size_t mask = size - 1;
    pool.parallelfor(0, static_cast<long long>(shards), 1, [&](long long b, long long e) {
      for (long long q = b; q < e; ++q) {
        std::uint64_t* to = slots.data() + static_cast<std::size_t>(q) * size;
        const std::uint64_t* from = old.data() + static_cast<std::size_t>(q) * oldsize;
        for (std::size_t k = 0; k < oldsize; ++k) {
          const std::uint64_t v = from[k];
          if (v == empty) continue;
          std::size_t at = pieceof(v) & mask;
          while (to[at] != empty) at = (at + 1) & mask;
          to[at] = v;
        }
      }
    });
  }

  template <class storedfunction>
  void run(const std::vector<part>& parts, storedfunction stored, std::vector<char>& fresh,
           threadpool& pool) {
    const std::size_t partcount = parts.size();
    std::vector<std::size_t> starts(partcount + 1, 0);
    for (std::size_t p = 0; p < partcount; ++p) starts[p + 1] = starts[p] + parts[p].size;
    const std::size_t n = starts[partcount];
    if (n >= inbatch) throw std::bad_alloc();  // a batch is far smaller: its places need 31 bits
    fresh.assign(n, 0);
    if (n == 0) return;
    const auto element = [&](std::uint32_t number) -> const T& {
      if (!(number & inbatch)) return stored(number);
      const std::size_t i = number & ~inbatch;
      const std::size_t p =
          static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), i) -
                                   starts.begin()) -
          1;
      return parts[p].first[i - starts[p]];
    };
    // The hashes, and each part's elements per shard.
    std::vector<std::uint64_t> hashes(n);
    std::vector<std::uint32_t> place(partcount * shards, 0);
    const long long count = static_cast<long long>(partcount);
    pool.parallelfor(0, count, 1, [&](long long b, long long e) {
      for (long long p = b; p < e; ++p) {
        const part& x = parts[static_cast<std::size_t>(p)];
        std::uint32_t* c = place.data() + static_cast<std::size_t>(p) * shards;
        std::uint64_t* h = hashes.data() + starts[static_cast<std::size_t>(p)];
        for (std::size_t k = 0; k < x.size; ++k) {
          h[k] = hashword(x.first[k]);
          ++c[h[k] >> (64 - shardbits)];
        }
      }
    });
    // Laid out shard by shard, part after part within a shard: each shard's elements in order.
    std::vector<std::size_t> edges(shards + 1, 0);
    std::uint32_t running = 0;
    for (std::size_t s = 0; s < shards; ++s) {
      edges[s] = running;
      for (std::size_t p = 0; p < partcount; ++p) {
        const std::uint32_t here = place[p * shards + s];
        place[p * shards + s] = running;
        running += here;
      }
    }
    edges[shards] = running;
    std::vector<std::uint32_t> order(n);
    pool.parallelfor(0, count, 1, [&](long long b, long long e) {
      for (long long p = b; p < e; ++p) {
        const std::size_t q = static_cast<std::size_t>(p);
        std::uint32_t* c = place.data() + q * shards;
        for (std::size_t k = 0; k < parts[q].size; ++k) {
          const std::size_t i = starts[q] + k;
          order[c[hashes[i] >> (64 - shardbits)]++] = static_cast<std::uint32_t>(i);
        }
      }
    });
    std::vector<std::uint32_t>().swap(place);
    std::size_t most = 0;  // in one shard, if all of the batch are new
    for (std::size_t q = 0; q < shards; ++q)
      most = std::max(most, used[q] + edges[q + 1] - edges[q]);
    reserve(most, pool);
    const std::size_t mask = shardsize - 1;
    // Each shard meets its elements in order: the first of equal ones goes in, marked fresh.
    pool.parallelfor(0, static_cast<long long>(shards), 1, [&](long long b, long long e) {
      for (long long q = b; q < e; ++q) {
        std::uint64_t* s = slots.data() + static_cast<std::size_t>(q) * shardsize;
        for (std::size_t k = edges[static_cast<std::size_t>(q)];
             k < edges[static_cast<std::size_t>(q) + 1]; ++k) {
          const std::uint32_t i = order[k];
          const std::uint32_t piece = static_cast<std::uint32_t>(hashes[i]);
          const T& x = element(inbatch | i);
          std::size_t at = piece & mask;
          bool repeated = false;
          for (std::uint64_t v; (v = s[at]) != empty; at = (at + 1) & mask) {
            if (pieceof(v) == piece && element(numberof(v)) == x) {
              repeated = true;
              break;
            }
          }
          if (repeated) continue;
          s[at] = (std::uint64_t{piece} << 32) | (inbatch | i);
          ++used[static_cast<std::size_t>(q)];
          fresh[i] = 1;
        }
      }
    });
    // The fresh elements' numbers, in batch order, written over their places in the shards.
    std::vector<std::uint32_t> firsts(partcount, 0);
    pool.parallelfor(0, count, 1, [&](long long b, long long e) {
      for (long long p = b; p < e; ++p) {
        const std::size_t q = static_cast<std::size_t>(p);
        firsts[q] = static_cast<std::uint32_t>(
            std::count(fresh.begin() + static_cast<long>(starts[q]),
                       fresh.begin() + static_cast<long>(starts[q + 1]), 1));
      }
    });
    std::uint32_t next = numbered;
    for (std::uint32_t& f : firsts) {
      const std::uint32_t here = f;
      f = next;
      next += here;
    }
    std::vector<std::uint32_t> numbers(n);
    pool.parallelfor(0, count, 1, [&](long long b, long long e) {
      for (long long p = b; p < e; ++p) {
        const std::size_t q = static_cast<std::size_t>(p);
        std::uint32_t at = firsts[q];
        for (std::size_t i = starts[q]; i < starts[q + 1]; ++i)
          if (fresh[i]) numbers[i] = at++;
      }
    });
    pool.parallelfor(0, static_cast<long long>(shards), 1, [&](long long b, long long e) {
      for (long long q = b; q < e; ++q) {
        std::uint64_t* s = slots.data() + static_cast<std::size_t>(q) * shardsize;
        for (std::size_t k = edges[static_cast<std::size_t>(q)];
             k < edges[static_cast<std::size_t>(q) + 1]; ++k) {
          const std::uint32_t i = order[k];
          if (!fresh[i]) continue;
          const std::uint64_t mark = (hashes[i] << 32) | (inbatch | i);
          std::size_t at = static_cast<std::uint32_t>(hashes[i]) & mask;
          while (s[at] != mark) at = (at + 1) & mask;
          s[at] = (mark & ~std::uint64_t{0xFFFFFFFF}) | numbers[i];
        }
      }
    });
    numbered = next;
  }

  std::vector<std::uint64_t> slots;  // shard q's from q x shardsize on
  std::size_t shardsize = 0;
  std::size_t used[shards] = {};
  std::uint32_t numbered = 0;
};

}  // namespace quarn::homology
