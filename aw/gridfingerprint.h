#pragma once
// The fingerprints of the decompositions of the generators' cycles on a voxel image under Serre's
// diagonal, read off the grid without forming a cycle, numbering its cells or projecting its
// edges one flow at a time.
//
// It is the form r P s over GF(2^64) of productfingerprint (aw/awdecomposition.h), with values of
// the generators of its own: P = 0 gives 0, any other P gives 0 but for a chance of 2 in 2^64. A
// square's pairs of edges are its faces 3 x 0 and 2 x 1 in face order, and a pair (a, b) adds
// rho(a) sigma(b), rho and sigma the sums of the values over pi(a) and over pi(b). Both are
// linear in the edge, and so is the sum over h of an edge, so all three follow the gradient paths
// as pi and h do: kept per lower edge reached, a path shared by many edges and many cycles is
// walked once. On a solid with many small cavities, whose cycles are long and decompose into
// nothing, this is what spares a flow per cycle and per edge.
//
// The lower edges reached from all the cycles are found first, in an order where every edge
// comes after those its paths lead to, each marked by a bit a place, and a second bit marks
// those read more than once. Their sums are then computed in that order, each from sums already
// there: a shared edge's kept in an array by rank among the shared places (24 bytes a shared
// edge, no hashed table), an edge read once handed to its one reader on a stack.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "aw/awdecomposition.h"
#include "grid/gridflow.h"
#include "grid/gridhomology.h"
#include "reduce/flatchainmap.h"
#include "support/stopcheck.h"

namespace quarn::homology {

class gridfingerprint {
 public:
  // The fingerprints of the cycles of the 2-dimensional generators `twos` (places) of the
  // reduction `R`, which must outlive the computation; on one thread.
  gridfingerprint(const gridreduction& R, const std::vector<std::uint64_t>& twos)
      : R(R), G(R.grid), M(R.matching), paths(R.matching), s(paths) {
    const std::vector<std::int32_t> inclentry = inclentries(R);
    reached.assign((G.places() + 63) / 64, 0);
    std::vector<std::int32_t> entry(twos.size());
    // Per generator, the length of the list once its faces are reached.
    std::vector<std::uint64_t> ends(twos.size());
    for (std::size_t k = 0; k < twos.size(); ++k) {
      const std::int64_t m = R.morse.number(twos[k]);
      entry[k] = m < 0 ? -1 : inclentry[static_cast<std::size_t>(m)];
      if (entry[k] >= 0)
        forfaces(entry[k], [&](const std::uint64_t* f, const int* axis) {
          for (int i = 0; i < 4; ++i) reach(f[i], axis[i]);
        });
      ends[k] = listed;
    }
    const std::size_t words = reached.size();
    std::vector<std::uint64_t>().swap(reached);
    if (shared.empty()) {
      shared.assign(words, 0);
      for (const std::uint64_t p : repeats) shared[p >> 6] |= std::uint64_t{1} << (p & 63);
    }
    std::vector<std::uint64_t>().swap(repeats);
    before.resize(shared.size());
    std::uint64_t total = 0;
    for (std::size_t w = 0; w < shared.size(); ++w) {
      before[w] = static_cast<std::uint32_t>(total);
      total += static_cast<std::uint64_t>(__builtin_popcountll(shared[w]));
    }
    if (total > ~std::uint32_t{0}) throw "Too many cells for the A-W step on the image.";
    known.resize(static_cast<std::size_t>(total));
    // The list holds the edges in the order the walk finished them, so an edge read once has its
    // sums on top of `pending` when its reader comes: the faces of a partner in face order, the
    // smallest first (pushed last, finished first); the faces of a generator's squares as they
    // were reached, from the place `pending` had when its edges began.
    std::vector<sums> pending;
    prints.assign(twos.size(), 0);
    std::size_t i = 0;
    for (std::size_t k = 0; k < twos.size(); ++k) {
      const std::size_t base = pending.size();
      for (; i < ends[k]; ++i) {
        if ((i & 4095) == 0) poll();
        std::vector<std::uint64_t>& block = order[i / blocksize];
        finish(block[i % blocksize], pending);
        // Each block is given back once read.
        if (i % blocksize == blocksize - 1) std::vector<std::uint64_t>().swap(block);
      }
      if (entry[k] < 0) continue;
      poll();
      // The cycle is C + h(bd C) for C the Morse cycle of the generator, so its sum is that of
      // C plus, over the faces of C, the sums of the homotopy.
      std::uint64_t sum = 0;
      std::size_t next = base;
      forfaces(entry[k], [&](const std::uint64_t* f, const int*) {
        sums v[4];
        for (int j = 0; j < 4; ++j) {
          if (!M.member(f[j]) || !(M.critical(f[j]) || M.lower(f[j]))) continue;
          v[j] = M.critical(f[j]) ? ofcritical(f[j])
                 : isshared(f[j]) ? known[rank(f[j])]
                                  : pending[next++];
        }
        sum ^= square(v[0], v[1], v[2], v[3]);
        for (int j = 0; j < 4; ++j) sum ^= v[j].homotopy;
      });
      pending.resize(base);
      prints[k] = sum;
    }
    std::vector<std::vector<std::uint64_t>>().swap(order);
    std::vector<std::uint64_t>().swap(shared);
    std::vector<std::uint32_t>().swap(before);
    std::vector<sums>().swap(known);
  }
  gridfingerprint(const gridfingerprint&) = delete;
  gridfingerprint& operator=(const gridfingerprint&) = delete;

  // The fingerprint of the cycle of twos[k] under Serre's diagonal.
  std::uint64_t ofgenerator(std::size_t k) const { return prints[k]; }

 private:
  struct sums {
    std::uint64_t rho = 0, sigma = 0;  // of the edge's projection
    std::uint64_t homotopy = 0;        // of the fingerprint over h of the edge
  };
  // An edge on the walk's lists: its place above `infobits` bits, the lowest its odd axis, which
  // gives the faces of its partner without the place's coordinates. On `order` the bits also
  // tell the axis along which the partner lies and on which side, and the kind of each of the
  // partner's faces in face order (2 bits each), so that the sums need no byte of the matching.
  static constexpr int axisbits = 5;
  static constexpr std::uint64_t axismask = (std::uint64_t{1} << axisbits) - 1;
  static_assert(maxspacedim <= (1 << axisbits), "an axis fits its bits");
  static constexpr int sidebit = 2 * axisbits, kindshift = sidebit + 1, infobits = kindshift + 8;
  static constexpr int otherkind = 0, lowerkind = 1, criticalkind = 2, itself = 3;

  // The entries of the Morse cells in R's composed incl map, -1 for a cell without one.
  static std::vector<std::int32_t> inclentries(const gridreduction& R) {
    std::vector<std::int32_t> entry(static_cast<std::size_t>(R.morse.size()), -1);
    const flatchainmap& incl = R.morsefield.incl;
    for (int k = 0; k < incl.size(); ++k) entry[incl.entry(k)] = k;
    return entry;
  }

  // Calls use(f, axis) for every square of the Morse cycle of incl entry k, with its faces f in
  // face order and the odd axis of each.
  template <class function>
  void forfaces(int k, const function& use) const {
    std::uint64_t x[maxspacedim];
    for (const std::uint32_t c : R.morsefield.incl.image(k)) {
      const std::uint64_t p = R.morse.place(static_cast<int>(c));
      G.coordinates(p, x);
      int odd[2];
      int n = 0;
      for (int i = 0; i < G.dimension() && n < 2; ++i)
        if (x[i] & 1) odd[n++] = i;
      const std::uint64_t s0 = G.stride(odd[0]), s1 = G.stride(odd[1]);
      // Faces p + s0, p + s1, p - s0, p - s1: along axis 0 the edge is odd on axis 1.
      const std::uint64_t f[4] = {p + s0, p + s1, p - s0, p - s1};
      const int axis[4] = {odd[1], odd[0], odd[1], odd[0]};
      use(f, axis);
    }
  }

  // The faces of the square b, odd on the axes a and k (a != k), in face order with their odd
  // axes.
  void partnerfaces(std::uint64_t b, int a, int k, std::uint64_t* f, int* axis) const {
    const std::uint64_t sk = G.stride(k), sa = G.stride(a);
    if (a < k) {
      f[0] = b + sa, f[1] = b + sk, f[2] = b - sa, f[3] = b - sk;
      axis[0] = k, axis[1] = a, axis[2] = k, axis[3] = a;
    } else {
      f[0] = b + sk, f[1] = b + sa, f[2] = b - sk, f[3] = b - sa;
      axis[0] = a, axis[1] = k, axis[2] = a, axis[3] = k;
    }
  }

  bool marked(std::uint64_t p) const { return reached[p >> 6] >> (p & 63) & 1; }
  void mark(std::uint64_t p) { reached[p >> 6] |= std::uint64_t{1} << (p & 63); }
  bool isshared(std::uint64_t p) const { return shared[p >> 6] >> (p & 63) & 1; }
  // Where few edges are read twice they are listed, so that the walk does not hold a second
  // bit a place beside `reached`; past the bitset's size, the bitset.
  void share(std::uint64_t p) {
    if (shared.empty()) {
      repeats.push_back(p);
      if (repeats.size() < reached.size()) return;
      shared.assign(reached.size(), 0);
      for (const std::uint64_t r : repeats) shared[r >> 6] |= std::uint64_t{1} << (r & 63);
      std::vector<std::uint64_t>().swap(repeats);
    }
    shared[p >> 6] |= std::uint64_t{1} << (p & 63);
  }
  // The rank of the shared edge p among the shared edges.
  std::size_t rank(std::uint64_t p) const {
    const std::uint64_t below = shared[p >> 6] & ((std::uint64_t{1} << (p & 63)) - 1);
    return before[p >> 6] + static_cast<std::size_t>(__builtin_popcountll(below));
  }

  // Appends the finished edge e to the list, a block at a time: no slack doubled, no copy.
  void append(std::uint64_t e) {
    if (listed % blocksize == 0) {
      order.emplace_back();
      order.back().reserve(blocksize);
    }
    order.back().push_back(e);
    if ((++listed & 4095) == 0) poll();
  }

  // The sums of the listed edge e from those of its partner's faces: f(q) = f(bd b + q),
  // h(q) = b + h(bd b + q); kept by rank if the edge is shared, else pushed on `pending`.
  void finish(std::uint64_t e, std::vector<sums>& pending) {
    const std::uint64_t q = e >> infobits;
    const int a = static_cast<int>(e & axismask);
    const int k = static_cast<int>(e >> axisbits & axismask);
    const std::uint64_t b = e >> sidebit & 1 ? q + G.stride(k) : q - G.stride(k);
    std::uint64_t f[4];
    int axis[4];
    partnerfaces(b, a, k, f, axis);
    sums v[4];
    sums own;
    int self = 0;
    for (int j = 0; j < 4; ++j) {
      const int kind = static_cast<int>(e >> (kindshift + 2 * j) & 3);
      if (kind == itself) self = j;
      if (kind == lowerkind) {
        if (isshared(f[j])) {
          v[j] = known[rank(f[j])];
        } else {
          v[j] = pending.back();
          pending.pop_back();
        }
      }
      if (kind == criticalkind) v[j] = ofcritical(f[j]);
      own.rho ^= v[j].rho;
      own.sigma ^= v[j].sigma;
      own.homotopy ^= v[j].homotopy;
    }
    v[self] = own;
    own.homotopy ^= square(v[0], v[1], v[2], v[3]);
    if (isshared(q))
      known[rank(q)] = own;
    else
      pending.push_back(own);
  }

  // Marks the lower edge p, odd on axis a, and the lower edges it leads to, those not marked
  // yet, appending each to `order` after every edge it leads to. Depth first without recursion
  // (paths run long): an edge may be on the stack twice, and is taken when first reached; the
  // matching is acyclic, so no path leads back to an edge taken and not yet appended. Every
  // reading of an edge after its first (by a generator or a partner) marks it shared.
  void reach(std::uint64_t p, int a) {
    if (!M.member(p) || !M.lower(p)) return;
    if (marked(p)) {
      share(p);
      return;
    }
    if (p >> (64 - infobits)) throw "Too many cells for the A-W step on the image.";
    stack.assign(1, {p << infobits | static_cast<std::uint64_t>(a), false});
    while (!stack.empty()) {
      const frame top = stack.back();
      const std::uint64_t q = top.edge >> infobits;
      if (top.expanded || marked(q)) {
        stack.pop_back();
        if (top.expanded)
          append(top.edge);
        else
          share(q);  // reached from another face since it was put on the stack
        continue;
      }
      mark(q);
      const std::uint64_t b = M.partner(q);
      const std::uint64_t sk = b > q ? b - q : q - b;
      int k = 0;
      while (G.stride(k) != sk) ++k;
      std::uint64_t f[4];
      int axis[4];
      partnerfaces(b, static_cast<int>(top.edge & axismask), k, f, axis);
      std::uint64_t info =
          static_cast<std::uint64_t>(k) << axisbits | static_cast<std::uint64_t>(b > q) << sidebit;
      const std::size_t at = stack.size() - 1;
      for (int i = 0; i < 4; ++i) {
        const int kind = f[i] == q          ? itself
                         : !M.member(f[i])  ? otherkind
                         : M.critical(f[i]) ? criticalkind
                         : M.lower(f[i])    ? lowerkind
                                            : otherkind;
        info |= static_cast<std::uint64_t>(kind) << (kindshift + 2 * i);
        if (kind == lowerkind && marked(f[i])) share(f[i]);
        if (kind == lowerkind && !marked(f[i]))
          stack.push_back({f[i] << infobits | static_cast<std::uint64_t>(axis[i]), false});
      }
      stack[at].edge |= info;
      stack[at].expanded = true;
    }
  }

  // The fingerprint of a square from the sums of its faces a .. d, in face order.
  static std::uint64_t square(const sums& a, const sums& b, const sums& c, const sums& d) {
    return productfingerprint::multiply(d.rho, a.sigma) ^
           productfingerprint::multiply(c.rho, b.sigma);
  }

  // The sums of a critical edge: of its projection (h is 0 on it), each made once.
  sums ofcritical(std::uint64_t p) {
    const auto found = criticals.find(p);
    if (found != criticals.end()) return found->second;
    R.pi(p, image, s);
    sums total;
    for (const std::uint64_t u : image) {
      total.rho ^= mix(u << 1);
      total.sigma ^= mix(u << 1 | 1);
    }
    criticals.emplace(p, total);
    return total;
  }

  // A fixed pseudo-random value (every bit of the result depends on every bit of z).
  static std::uint64_t mix(std::uint64_t z) {
    z = z * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  struct frame {
    std::uint64_t edge;  // place and axis, as on `order`
    bool expanded;       // its faces are on the stack above it
  };

  const gridreduction& R;
  const gridcomplex& G;
  const gridmatching& M;
  gridflow paths;
  gridreduction::scratch s;
  std::vector<std::uint64_t> image;
  std::vector<frame> stack;
  std::vector<std::uint64_t> reached;  // a bit a place: the lower edges reached
  std::vector<std::uint64_t> shared;   // a bit a place: the lower edges read more than once
  std::vector<std::uint64_t> repeats;  // the same as places, while there are few
  std::vector<std::uint32_t> before;   // per word of `shared`, the shared places before it
  std::vector<sums> known;             // of the shared edges, by rank among them
  // The lower edges reached, each after those it leads to, in blocks.
  static constexpr std::size_t blocksize = std::size_t{1} << 16;
  std::vector<std::vector<std::uint64_t>> order;
  std::uint64_t listed = 0;  // the length of `order`
  std::unordered_map<std::uint64_t, sums> criticals;
  std::vector<std::uint64_t> prints;  // per generator
};

}  // namespace quarn::homology
