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
// has the class P(u) + P(v) + pi(uv), since the common part of the two paths cancels.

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
// edge e (a cell number of dimension 1) as a `classvector`; it is called once per edge at most.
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
  // The classes of the edges, asked for on first use, one after the other in one array (the
  // length, then the generators): small classes of many edges, without an allocation each.
  std::vector<std::int64_t> classat(edges.size(), none);
  classvector edgeclasses;
  auto classof = [&](std::uint32_t k) {
    if (classat[k] == none) {
      const classvector c = edgeclass(edges[k]);
      classat[k] = static_cast<std::int64_t>(edgeclasses.size());
      edgeclasses.push_back(static_cast<int>(c.size()));
      edgeclasses.insert(edgeclasses.end(), c.begin(), c.end());
    }
    const int* at = edgeclasses.data() + classat[k];
    return std::make_pair(at + 1, at + 1 + *at);
  };

  std::vector<std::uint32_t> roots;
  if (search.roots.empty()) {
    roots = vertices;
  } else {
    for (const std::uint32_t r : search.roots)
      if (r < local.size() && local[r] != none) roots.push_back(r);
  }
  // Per vertex, for the current tree: the stamp of the tree that reached it, its place in the
  // order of discovery, its depth and the edge to its parent.
  std::vector<std::int32_t> stamp(V, none), place(V), depth(V), parent(V);
  std::vector<std::int32_t> order;
  // P of the vertices in the order of discovery, one after the other: that of the k-th is
  // path[pathat[k] .. pathat[k + 1]).
  classvector path, sum, sum2;
  std::vector<std::size_t> pathat;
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
    pathat.assign(2, 0);
    stamp[root] = tree;
    place[root] = 0;
    depth[root] = 0;
    parent[root] = none;
    found.clear();
    int enough = std::numeric_limits<int>::max();  // the perroot-th shortest length found
    best = {};
    for (std::size_t head = 0; head < order.size(); ++head) {
      const std::int32_t x = order[head];
      // Every later edge outside the tree closes a cycle of at least 2 depth[x] edges.
      if (2 * depth[x] >= enough) break;
      for (std::uint32_t k = start[x]; k < start[x + 1]; ++k) {
        const arc& a = arcs[k];
        const auto e = static_cast<std::int32_t>(a.edge);
        if (e == parent[x]) continue;
        if (stamp[a.to] != tree) {
          if (static_cast<int>(order.size()) >= search.ball) continue;
          stamp[a.to] = tree;
          place[a.to] = static_cast<std::int32_t>(order.size());
          depth[a.to] = depth[x] + 1;
          parent[a.to] = e;
          order.push_back(a.to);
          const auto ec = classof(a.edge);
          addclasses(path.data() + pathat[head], path.data() + pathat[head + 1], ec.first,
                     ec.second, sum);
          path.insert(path.end(), sum.begin(), sum.end());
          pathat.push_back(path.size());
          continue;
        }
        // An edge outside the tree, taken from its end found later.
        if (parent[a.to] == e || place[a.to] > place[x]) continue;
        const auto ec = classof(a.edge);
        const auto y = static_cast<std::size_t>(place[a.to]);
        addclasses(path.data() + pathat[head], path.data() + pathat[head + 1],
                   path.data() + pathat[y], path.data() + pathat[y + 1], sum);
        addclasses(sum.data(), sum.data() + sum.size(), ec.first, ec.second, sum2);
        if (sum2.empty()) continue;
        found.push_back({depth[x] + depth[a.to] + 1, x, a.to, a.edge, sum2});
        best.push(found.back().length);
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
        std::int32_t& deeper = depth[a] >= depth[b] ? a : b;
        const std::uint32_t up = edges[static_cast<std::size_t>(parent[deeper])];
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
