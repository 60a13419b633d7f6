#pragma once
// Candidate 1-cycles for a short basis of H_1: breadth-first trees over the edges, each edge
// outside a tree closing a cycle with the two tree paths to its ends, kept when its class is not
// zero. With every vertex as a root and whole trees, the candidates contain a shortest basis, so
// the greedy choice over them (shortest first, a class kept when it is independent of those kept)
// finds one. On a big complex the roots are a sample and each tree is cut off after `ball`
// vertices, keeping the `perroot` shortest candidates of each: short cycles are local. A tree
// stops growing once no later candidate can be shorter than those kept.
//
// The class of a candidate is found without walking it: along a tree, the class P(v) of the path
// from the root to v is that of its parent plus that of the edge, and the cycle of the edge uv
// has the class P(u) + P(v) + pi(uv), since the common part of the two paths cancels. P is found
// only for the ends of candidates short enough to be kept, and pi only for the edges it needs:
// most of a tree is its outer layers, whose candidates are too long.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <queue>
#include <utility>
#include <vector>

#include "cells/complexinterface.h"
#include "tight/classbasis.h"
#include "tight/tightresult.h"

namespace quarn::homology {

struct loopsearch {
  std::vector<std::uint32_t> roots;               // vertices (cell numbers); empty: every vertex
  int ball = std::numeric_limits<int>::max();     // vertices per tree at most
  int perroot = std::numeric_limits<int>::max();  // candidates kept per root at most
};

// The candidates of K, unsorted; the roots must be distinct. `edgeclass(e)` gives the class of the
// edge e (a cell number of dimension 1) as a range of increasing generator indices (a pair of
// pointers, valid until the next call); it should be cheap when asked again, since it is asked
// once per use.
template <class complex, class edgeclassfunction>
std::vector<tightcycle> shortloops(const complex& K, const loopsearch& search,
                                   edgeclassfunction&& edgeclass) {
  const int n = K.size();
  constexpr std::int32_t none = -1;
  // The graph: local vertex numbers, and per vertex its (neighbour, edge) pairs.
  std::vector<std::int32_t> local(static_cast<std::size_t>(n), none);
  std::vector<std::uint32_t> vertices, edges;
  for (int i = 0; i < n; ++i) {
    if (K.dim(i) == 0) {
      local[i] = static_cast<std::int32_t>(vertices.size());
      vertices.push_back(static_cast<std::uint32_t>(i));
    } else if (K.dim(i) == 1 && K.boundary(i).size() == 2) {
      edges.push_back(static_cast<std::uint32_t>(i));
    }
  }
  const std::size_t V = vertices.size();
  std::vector<std::uint32_t> start(V + 1, 0);
  for (const std::uint32_t e : edges)
    for (const std::uint32_t v : K.boundary(static_cast<int>(e))) ++start[local[v] + 1];
  for (std::size_t v = 0; v < V; ++v) start[v + 1] += start[v];
  struct arc {
    std::int32_t to;
    std::uint32_t edge;  // its index in `edges`
  };
  std::vector<arc> arcs(start[V]);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t k = 0; k < edges.size(); ++k) {
      const facerange ends = K.boundary(static_cast<int>(edges[k]));
      const std::int32_t a = local[ends[0]], b = local[ends[1]];
      arcs[fill[a]++] = {b, k};
      arcs[fill[b]++] = {a, k};
    }
  }
  std::vector<std::uint32_t> roots;
  if (search.roots.empty()) {
    roots = vertices;
  } else {
    for (const std::uint32_t r : search.roots)
      if (r < local.size() && local[r] != none) roots.push_back(r);
  }
  // Per vertex, for the current tree: the stamp of the tree that reached it, its place in the
  // order of discovery, its depth and the edge to its parent.
  // Kept together: a step of the search reads all four of a neighbour, in one cache line.
  struct reached {
    std::int32_t stamp = -1, place = 0, depth = 0, parent = -1;  // -1: none
  };
  std::vector<reached> at(V);
  std::vector<std::int32_t> order;
  // P of the vertices found so far, by place in the order of discovery: path[pathat[k] ..
  // pathat[k] + pathlength[k]), pathlength -1 while unknown.
  classvector path, sum, sum2;
  std::vector<std::size_t> pathat;
  std::vector<std::int32_t> pathlength, chain;
  // By place too: the place of the parent and the edge to it (an index into `edges`), so that
  // the walks up a tree stay within its own arrays.
  std::vector<std::int32_t> above;
  std::vector<std::uint32_t> upedge;
  // P of the vertex found k-th, computed from the nearest ancestor whose P is known.
  auto pathof = [&](const std::int32_t target) {
    std::int32_t k = target;
    chain.clear();
    while (pathlength[static_cast<std::size_t>(k)] < 0) {
      chain.push_back(k);
      k = above[static_cast<std::size_t>(k)];
    }
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
      const auto p = static_cast<std::size_t>(above[static_cast<std::size_t>(*c)]);
      const auto ec = edgeclass(edges[upedge[static_cast<std::size_t>(*c)]]);
      addclasses(path.data() + pathat[p], path.data() + pathat[p] + pathlength[p], ec.first,
                 ec.second, sum);
      pathat[static_cast<std::size_t>(*c)] = path.size();
      pathlength[static_cast<std::size_t>(*c)] = static_cast<std::int32_t>(sum.size());
      path.insert(path.end(), sum.begin(), sum.end());
    }
    const auto q = static_cast<std::size_t>(target);
    return std::make_pair(path.data() + pathat[q], path.data() + pathat[q] + pathlength[q]);
  };
  struct candidate {
    int length;  // the two paths and the edge; shorter if the paths share their start
    std::int32_t a, b;
    std::uint32_t edge;
    classvector classes;
  };
  std::vector<candidate> found;
  std::priority_queue<int> best;  // the perroot shortest lengths found, the longest on top
  std::vector<tightcycle> result;
  std::vector<std::uint32_t> cycle;
  std::int32_t tree = 0;
  for (const std::uint32_t r : roots) {
    const std::int32_t root = local[r];
    ++tree;
    order.assign(1, root);
    path.clear();
    pathat.assign(1, 0);
    pathlength.assign(1, 0);
    above.assign(1, none);
    upedge.assign(1, 0);
    at[root].stamp = tree;
    at[root].place = 0;
    at[root].depth = 0;
    at[root].parent = none;
    found.clear();
    int enough = std::numeric_limits<int>::max();  // the perroot-th shortest length found
    best = {};
    for (std::size_t head = 0; head < order.size(); ++head) {
      const std::int32_t x = order[head];
      // Every later edge outside the tree closes a cycle of at least twice the depth of x.
      if (2 * at[x].depth >= enough) break;
      for (std::uint32_t k = start[x]; k < start[x + 1]; ++k) {
        const arc& a = arcs[k];
        const auto e = static_cast<std::int32_t>(a.edge);
        if (e == at[x].parent) continue;
        if (at[a.to].stamp != tree) {
          if (static_cast<int>(order.size()) >= search.ball) continue;
          at[a.to].stamp = tree;
          at[a.to].place = static_cast<std::int32_t>(order.size());
          at[a.to].depth = at[x].depth + 1;
          at[a.to].parent = e;
          order.push_back(a.to);
          pathat.push_back(0);
          pathlength.push_back(-1);
          above.push_back(static_cast<std::int32_t>(head));
          upedge.push_back(a.edge);
          continue;
        }
        // An edge outside the tree, taken from its end found later.
        if (at[a.to].parent == e || at[a.to].place > at[x].place) continue;
        const int length = at[x].depth + at[a.to].depth + 1;
        // Kept candidates are the perroot shortest, the first found among equals: this one
        // would not be.
        if (length >= enough) continue;
        const auto px = pathof(static_cast<std::int32_t>(head));
        sum2.assign(px.first, px.second);
        const auto py = pathof(at[a.to].place);
        addclasses(sum2.data(), sum2.data() + sum2.size(), py.first, py.second, sum);
        const auto ec = edgeclass(edges[a.edge]);
        addclasses(sum.data(), sum.data() + sum.size(), ec.first, ec.second, sum2);
        if (sum2.empty()) continue;
        found.push_back({length, x, a.to, a.edge, sum2});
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
      cycle.assign(1, edges[c.edge]);
      std::int32_t a = c.a, b = c.b;
      while (a != b) {
        std::int32_t& deeper = at[a].depth >= at[b].depth ? a : b;
        const std::uint32_t up = edges[static_cast<std::size_t>(at[deeper].parent)];
        cycle.push_back(up);
        const facerange ends = K.boundary(static_cast<int>(up));
        deeper = local[ends[0]] == deeper ? local[ends[1]] : local[ends[0]];
      }
      result.push_back({cycle, std::move(c.classes)});
    }
  }
  return result;
}

}  // namespace quarn::homology
