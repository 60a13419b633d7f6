#pragma once
// Candidate 1-cycles for a short basis of H_1: breadth-first trees over the edges, each edge
// outside a tree closing a cycle with the two tree paths to its ends, kept when its class is not
// zero. With every vertex as a root and whole trees, the candidates contain a shortest basis, so
// the greedy choice over them (shortest first, a class kept when it is independent of those kept)
// finds one. On a big complex the roots are a sample and each tree is cut off after `ball`
// vertices, keeping the `perroot` shortest candidates of each: short cycles are local. A tree
// stops growing once no later candidate can be shorter than those kept.
//
// A candidate is tested without walking it, on a 64-bit key of its class, the XOR of a scrambled
// key per generator: along a tree, the key of the path from the root to v is that of its parent's
// path XOR that of the edge, and the cycle of the edge uv has the key of the two paths and of uv,
// since the common part of the paths cancels. Most candidates bound (the squares around a
// vertex), and their key is zero; a key other than zero is never a zero class, and a key of zero
// for a class other than zero (about one candidate in 2^64) only loses that candidate, which the
// completion from incl makes good. The candidates come with their keys, not their classes: many
// are found again from other roots, so the caller sums the class of each key once.
//
// The key of an edge is found, where pi splits over other edges (the reduced path's matching),
// as the XOR of theirs: most edges need a key, few their class, which costs far more to sum.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <queue>
#include <utility>
#include <vector>

#include "cells/complexinterface.h"
#include "support/threadpool.h"

namespace quarn::homology {

// pi of a cell x as the sum of pi of other cells: split(x, cells) appends them to `cells` and
// returns true, or returns false where pi(x) is asked directly; splitting again must lead only to
// cells asked directly (no cycle).
using cellsplit = std::function<bool(std::uint32_t, std::vector<std::uint32_t>&)>;

// The key of the generator with index k: fixed, so that runs repeat, and spread over all 64 bits.
inline std::uint64_t generatorkey(int k) {
  std::uint64_t x = static_cast<std::uint64_t>(k) + 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A candidate: its edges, and the key of its class (never zero).
struct loopcandidate {
  std::vector<std::uint32_t> cells;
  std::uint64_t key;
};

struct loopsearch {
  std::vector<std::uint32_t> roots;               // vertices (cell numbers); empty: every vertex
  int ball = std::numeric_limits<int>::max();     // vertices per tree at most
  int perroot = std::numeric_limits<int>::max();  // candidates kept per root at most
  threadpool* pool = nullptr;                     // the trees on its threads, if given
};

// The candidates of K, unsorted; the roots must be distinct. `edgeclass(e)` gives the class of the
// edge e (a cell number of dimension 1) as a range of increasing generator indices (a pair of
// pointers, valid until the next call), asked once for each edge whose key is needed and that
// `split`, if given (that of pi), does not split into other edges.
template <class complex, class edgeclassfunction>
std::vector<loopcandidate> shortloops(const complex& K, const loopsearch& search,
                                      edgeclassfunction&& edgeclass, const cellsplit& split = {}) {
  const int n = K.size();
  constexpr std::int32_t none = -1;
  // The graph: local numbers of the vertices and of the edges (one array, the cells differ), and
  // per vertex its (neighbour, edge) pairs.
  std::vector<std::int32_t> local(static_cast<std::size_t>(n), none);
  std::vector<std::uint32_t> vertices, edges;
  struct arc {
    std::int32_t to;
    std::uint32_t edge;  // its index in `edges`
  };
  std::size_t V = 0;
  std::vector<std::uint32_t> start;  // per vertex, where its arcs start
  std::vector<arc> arcs;
  {
    // The cells are sorted out by stretches, on the pool's threads if given (a boundary of the
    // complex is found once per edge, which on an image's members costs arithmetic), then the
    // stretches are joined in their order.
    struct stretch {
      std::vector<std::uint32_t> vertices, edges, ends;  // ends: the cell numbers of the vertices
    };
    const int threads = search.pool ? search.pool->size() : 1;
    const long long grain = std::max<long long>(1 << 16, n / (8LL * threads) + 1);
    std::vector<stretch> parts(static_cast<std::size_t>((n + grain - 1) / grain));
    const auto sort = [&](long long b, long long e) {
      stretch& s = parts[static_cast<std::size_t>(b / grain)];
      for (auto i = static_cast<int>(b); i < e; ++i) {
        const int d = K.dim(i);
        if (d == 0) {
          s.vertices.push_back(static_cast<std::uint32_t>(i));
        } else if (d == 1) {
          const auto f = K.boundary(i);
          if (f.size() != 2) continue;
          s.edges.push_back(static_cast<std::uint32_t>(i));
          s.ends.push_back(f[0]);
          s.ends.push_back(f[1]);
        }
      }
    };
    if (threads > 1)
      search.pool->parallelfor(0, n, grain, sort);
    else
      for (long long b = 0; b < n; b += grain) sort(b, std::min<long long>(n, b + grain));
    std::size_t nv = 0, ne = 0;
    for (const stretch& s : parts) {
      nv += s.vertices.size();
      ne += s.edges.size();
    }
    vertices.reserve(nv);
    edges.reserve(ne);
    for (stretch& s : parts) {
      for (const std::uint32_t v : s.vertices) {
        local[v] = static_cast<std::int32_t>(vertices.size());
        vertices.push_back(v);
      }
      for (const std::uint32_t e : s.edges) {
        local[e] = static_cast<std::int32_t>(edges.size());
        edges.push_back(e);
      }
      s.vertices = {};
      s.edges = {};
    }
    V = vertices.size();
    start.assign(V + 1, 0);
    for (const stretch& s : parts)
      for (const std::uint32_t v : s.ends) ++start[static_cast<std::size_t>(local[v]) + 1];
    for (std::size_t v = 0; v < V; ++v) start[v + 1] += start[v];
    arcs.resize(start[V]);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    std::uint32_t k = 0;
    for (stretch& s : parts) {
      for (std::size_t j = 0; j < s.ends.size(); j += 2, ++k) {
        const std::int32_t a = local[s.ends[j]], b = local[s.ends[j + 1]];
        arcs[fill[a]++] = {b, k};
        arcs[fill[b]++] = {a, k};
      }
      s.ends = {};
    }
  }
  std::vector<std::uint32_t> roots;
  if (search.roots.empty()) {
    roots = vertices;
  } else {
    for (const std::uint32_t r : search.roots)
      if (r < local.size() && K.dim(static_cast<int>(r)) == 0) roots.push_back(r);
  }

  // The keys of the edges' classes, by index in `edges`, each once asked. Several threads may
  // sum the same key at once, all to the same value: a key is written before its flag, and read
  // after it.
  std::vector<std::atomic<std::uint64_t>> edgekey(edges.size());
  std::vector<std::atomic<char>> keyed(edges.size());
  const auto known = [&](std::uint32_t k) { return keyed[k].load(std::memory_order_acquire) != 0; };
  const auto setkey = [&](std::uint32_t k, std::uint64_t key) {
    edgekey[k].store(key, std::memory_order_relaxed);
    keyed[k].store(1, std::memory_order_release);
  };
  const auto keyat = [&](std::uint32_t k) { return edgekey[k].load(std::memory_order_relaxed); };
  auto directkey = [&](std::uint32_t k) {
    const auto ec = edgeclass(edges[k]);
    std::uint64_t key = 0;
    for (const int* g = ec.first; g != ec.second; ++g) key ^= generatorkey(*g);
    setkey(k, key);
  };
  // The split of edge t into `parts`, false where its key is asked directly.
  const auto splitedge = [&](std::uint32_t t, std::vector<std::uint32_t>& parts) {
    parts.clear();
    bool splits = split(edges[t], parts);
    for (const std::uint32_t p : parts)
      if (K.dim(static_cast<int>(p)) != 1 || local[p] == none) splits = false;
    return splits;
  };
  // Through the split without recursion, since its chains may be long: an edge is summed once
  // the edges it splits into are, which wait in `pool` meanwhile, so that each edge is split once
  // by one thread. `direct(t)` keys an edge that does not split.
  constexpr std::uint32_t unsplit = std::numeric_limits<std::uint32_t>::max();
  struct waiting {
    std::uint32_t edge, from;  // from: where its parts start in `pool`, unsplit before
  };
  struct stacks {
    std::vector<waiting> pending;
    std::vector<std::uint32_t> parts, pool;
  };
  const auto resolve = [&](const std::uint32_t k, stacks& s, auto&& direct) {
    std::vector<waiting>& pending = s.pending;
    std::vector<std::uint32_t>& pool = s.pool;
    pending.assign(1, {k, unsplit});
    pool.clear();
    while (!pending.empty()) {
      const std::size_t top = pending.size() - 1;
      const std::uint32_t t = pending[top].edge;
      // On one thread only an entry not yet split can have been summed meanwhile, as a part of
      // a later one; on several, another thread may have summed one split here, whose parts
      // then leave the pool.
      if (known(t)) {
        if (pending[top].from != unsplit) pool.resize(pending[top].from);
        pending.pop_back();
        continue;
      }
      if (pending[top].from == unsplit) {
        if (!splitedge(t, s.parts)) {
          direct(t);
          pending.pop_back();
          continue;
        }
        const auto from = static_cast<std::uint32_t>(pool.size());
        pending[top].from = from;
        bool ready = true;
        for (const std::uint32_t p : s.parts) {
          const auto q = static_cast<std::uint32_t>(local[p]);
          pool.push_back(q);
          if (!known(q)) {
            pending.push_back({q, unsplit});
            ready = false;
          }
        }
        if (!ready) continue;
      }
      // Every entry above this one is done, so its parts end the pool.
      const std::uint32_t from = pending[top].from;
      std::uint64_t key = 0;
      for (std::size_t j = from; j < pool.size(); ++j) key ^= keyat(pool[j]);
      pool.resize(from);
      setkey(t, key);
      pending.pop_back();
    }
  };
  stacks own;
  auto keyof = [&](const std::uint32_t k) {
    if (known(k)) return keyat(k);
    if (!split)
      directkey(k);
    else
      resolve(k, own, directkey);
    return keyat(k);
  };
  // Every key at once, for the trees on several threads: the edges that do not split are found
  // on the threads and keyed on this one (their classes are asked of pi, which is not shared),
  // then the others are summed on the threads.
  auto allkeys = [&](threadpool& threads) {
    const auto E = static_cast<long long>(edges.size());
    const long long grain = std::max<long long>(4096, E / (8LL * threads.size()) + 1);
    std::vector<char> direct(edges.size(), 0);
    threads.parallelfor(0, E, grain, [&](long long b, long long e) {
      std::vector<std::uint32_t> parts;
      for (long long k = b; k < e; ++k)
        direct[static_cast<std::size_t>(k)] =
            !split || !splitedge(static_cast<std::uint32_t>(k), parts);
    });
    for (std::uint32_t k = 0; k < edges.size(); ++k)
      if (direct[k] && !known(k)) directkey(k);
    threads.parallelfor(0, E, grain, [&](long long b, long long e) {
      stacks s;
      for (long long k = b; k < e; ++k)
        if (!known(static_cast<std::uint32_t>(k)))
          resolve(static_cast<std::uint32_t>(k), s, [](std::uint32_t) {
            throw "Tight representatives: an edge that does not split is not keyed.";
          });
    });
  };

  // Per vertex, the stamp of the tree that reached it and its place in that tree's order of
  // discovery; all else by place, in one record per vertex found, which stays in the cache.
  struct reached {
    std::int32_t stamp = -1, place = 0;
  };
  struct node {
    std::int32_t vertex, depth, above;  // above: the place of the parent
    std::uint32_t upedge;               // the edge to the parent
    std::uint64_t key;                  // the key of the path, from the vertex's turn as a head on
  };
  struct candidate {
    int length;         // the two paths and the edge; shorter if the paths share their start
    std::int32_t a, b;  // the places of its ends
    std::uint32_t edge;
    std::uint64_t key;
  };
  // What one thread's trees write: each tree is alone in it while it grows.
  struct scratch {
    explicit scratch(std::size_t vertices) : at(vertices) {}
    std::vector<reached> at;
    std::vector<node> nodes;
    std::vector<candidate> found;
    std::priority_queue<int> best;  // the perroot shortest lengths found, the longest on top
    std::vector<std::uint32_t> cycle;
    std::int32_t tree = 0;
  };
  // The candidates of each root, by the roots' given order.
  std::vector<std::vector<loopcandidate>> ofroot(roots.size());
  constexpr std::uint32_t noedge = std::numeric_limits<std::uint32_t>::max();
  // The tree of the root with the given rank; on several threads, every key is known before.
  auto grow = [&](scratch& s, std::uint32_t rank) {
    const std::int32_t root = local[roots[rank]];
    const std::int32_t tree = ++s.tree;
    std::vector<reached>& at = s.at;
    std::vector<node>& nodes = s.nodes;
    std::vector<candidate>& found = s.found;
    std::priority_queue<int>& best = s.best;
    nodes.assign(1, {root, 0, none, noedge, 0});
    at[static_cast<std::size_t>(root)] = {tree, 0};
    found.clear();
    int enough = std::numeric_limits<int>::max();  // the perroot-th shortest length found
    best = {};
    for (std::size_t head = 0; head < nodes.size(); ++head) {
      const std::int32_t dx = nodes[head].depth;
      // Every later edge outside the tree closes a cycle of at least twice the depth of x.
      if (2 * dx >= enough) break;
      // The key of P is needed from here on only: for x as a head, and as the earlier end of
      // the candidates of later heads. Most vertices found are never heads.
      if (head > 0) nodes[head].key = nodes[nodes[head].above].key ^ keyof(nodes[head].upedge);
      const auto x = static_cast<std::size_t>(nodes[head].vertex);
      const std::uint32_t parent = nodes[head].upedge;
      const std::uint64_t xkey = nodes[head].key;
      for (std::uint32_t k = start[x]; k < start[x + 1]; ++k) {
        const arc a = arcs[k];
        if (a.edge == parent) continue;
        reached& r = at[static_cast<std::size_t>(a.to)];
        if (r.stamp != tree) {
          // A vertex one layer further down serves only heads of that layer, whose candidates
          // would be too long: the outer layer is left undiscovered.
          if (static_cast<int>(nodes.size()) >= search.ball || 2 * (dx + 1) >= enough) continue;
          r = {tree, static_cast<std::int32_t>(nodes.size())};
          nodes.push_back({a.to, dx + 1, static_cast<std::int32_t>(head), a.edge, 0});
          continue;
        }
        // An edge outside the tree, taken from its end found later (a child of x is found later
        // too).
        const auto y = static_cast<std::size_t>(r.place);
        if (y > head) continue;
        const int length = dx + nodes[y].depth + 1;
        // Kept candidates are the perroot shortest, the first found among equals: this one
        // would not be.
        if (length >= enough) continue;
        const std::uint64_t key = xkey ^ nodes[y].key ^ keyof(a.edge);
        if (key == 0) continue;
        found.push_back(
            {length, static_cast<std::int32_t>(head), static_cast<std::int32_t>(y), a.edge, key});
        best.push(length);
        if (static_cast<int>(best.size()) > search.perroot) best.pop();
        if (static_cast<int>(best.size()) == search.perroot) enough = best.top();
      }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const candidate& p, const candidate& q) { return p.length < q.length; });
    if (static_cast<int>(found.size()) > search.perroot)
      found.resize(static_cast<std::size_t>(search.perroot));
    for (candidate& c : found) {
      // The cycle: the edge, then both paths up to the vertex where they meet.
      std::vector<std::uint32_t>& cycle = s.cycle;
      cycle.assign(1, edges[c.edge]);
      std::int32_t a = c.a, b = c.b;
      while (a != b) {
        std::int32_t& deeper =
            nodes[static_cast<std::size_t>(a)].depth >= nodes[static_cast<std::size_t>(b)].depth
                ? a
                : b;
        cycle.push_back(edges[nodes[static_cast<std::size_t>(deeper)].upedge]);
        deeper = nodes[static_cast<std::size_t>(deeper)].above;
      }
      ofroot[rank].push_back({cycle, c.key});
    }
  };
  // The trees are grown in the order of their roots' cell numbers, so that where that order is
  // local (as on a grid) a tree finds much of its part of the graph in the cache, left there by
  // the trees before it; on several threads each takes one stretch of that order.
  std::vector<std::uint32_t> byplace(roots.size());
  for (std::uint32_t k = 0; k < roots.size(); ++k) byplace[k] = k;
  std::sort(byplace.begin(), byplace.end(),
            [&](std::uint32_t p, std::uint32_t q) { return roots[p] < roots[q]; });
  const int threads = search.pool && roots.size() > 1 ? search.pool->size() : 1;
  if (threads > 1) {
    allkeys(*search.pool);
    const auto n = static_cast<long long>(byplace.size());
    search.pool->parallelfor(0, n, (n + threads - 1) / threads, [&](long long b, long long e) {
      scratch s(V);
      for (long long i = b; i < e; ++i) grow(s, byplace[static_cast<std::size_t>(i)]);
    });
  } else {
    scratch s(V);
    for (const std::uint32_t rank : byplace) grow(s, rank);
  }
  std::vector<loopcandidate> sorted;
  std::size_t total = 0;
  for (const std::vector<loopcandidate>& c : ofroot) total += c.size();
  sorted.reserve(total);
  for (std::vector<loopcandidate>& c : ofroot)
    for (loopcandidate& z : c) sorted.push_back(std::move(z));
  return sorted;
}

}  // namespace quarn::homology
