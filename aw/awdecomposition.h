#pragma once
// The last step of the A-W programs. For every 2-dimensional generator h: take the cycle z that
// represents it, its A-W diagonal, keep the part made of products of two 1-dimensional cells, and
// express that part through the 1-dimensional generators by applying pi to both factors. Over
// Z_2 this is the cup product structure in degree (1, 1): how the cavity of h decomposes into
// products of cycles. Optionally the diagonal is printed cell by cell, and the restricted
// diagonal is checked to be a cycle of the tensor product under bd x bd.
//
// It runs on the numbered complex: pairs of cell numbers packed in 64 bits, the maps read in
// place, the cells looked up only to form the diagonals. It returns one result per generator and
// prints nothing; the programs print the results (programs/textprinter.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "algebra/algebracontext.h"
#include "aw/awdiagonal.h"
#include "aw/serrediagonal.h"
#include "aw/tensorchain.h"
#include "cells/cubecell.h"
#include "cells/limits.h"
#include "cells/pointregistry.h"
#include "cells/simplex.h"
#include "containers/compactchain.h"
#include "containers/hashset.h"
#include "homology/cellchain.h"
#include "homology/driver.h"
#include "homology/numberedcomplex.h"
#include "homology/numbermap.h"
#include "support/threadpool.h"

namespace quarn::homology {

// The diagonal of one cell, as each A-W program selects it.
template <class cell>
using awdiagonalof = tensorchain<cell> (*)(const cell&);

// The diagonal of a chain: the sum of its cells' diagonals, in the chain's order.
template <class cell>
tensorchain<cell> awdiagonalofchain(const hashset<cell>& C, awdiagonalof<cell> diagonal) {
  tensorchain<cell> T;
  for (int k = 0; k < C.size(); ++k) addtensorchain(T, diagonal(C.element(k)));
  return T;
}

// A pair of cell numbers as one element of a pair chain: the first number in the high half.
inline std::uint64_t numberpair(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint64_t>(a) << 32 | b;
}
inline std::uint32_t firstof(std::uint64_t p) { return static_cast<std::uint32_t>(p >> 32); }
inline std::uint32_t secondof(std::uint64_t p) { return static_cast<std::uint32_t>(p); }

// The text of a pair chain of K: "a x b" per pair in element order, joined by " + ". One item.
template <class cell>
struct pairtext {
  const numberedcomplex<cell>& K;
  const pairchain& pairs;
};
template <class cell>
std::ostream& operator<<(std::ostream& out, const pairtext<cell>& t) {
  bool first = true;
  for (const std::uint64_t p : t.pairs) {
    if (!first) out << " + ";
    first = false;
    out << t.K.cell(static_cast<int>(firstof(p))) << " x "
        << t.K.cell(static_cast<int>(secondof(p)));
  }
  return out;
}

// The number of a cell c of the closure of cell x: searched among x, its faces and theirs (where
// the diagonals of 2-dimensional cells find all their cells, without hashing), else looked up.
template <class cell>
std::uint32_t numbernear(const numberedcomplex<cell>& K, const cell& c, std::uint32_t x) {
  if (K.cell(static_cast<int>(x)) == c) return x;
  const facerange faces = K.boundary(static_cast<int>(x));
  for (const std::uint32_t f : faces)
    if (K.cell(static_cast<int>(f)) == c) return f;
  for (const std::uint32_t f : faces)
    for (const std::uint32_t g : K.boundary(static_cast<int>(f)))
      if (K.cell(static_cast<int>(g)) == c) return g;
  const int n = K.complex().number(c);
  if (n < 0) throw "A cell of the A-W diagonal is not in the complex.";
  return static_cast<std::uint32_t>(n);
}

// The diagonal of cell x read off the boundary numbers, pair by pair in the diagonal's order, for
// the diagonals where that needs no cell made and no point looked up; false (nothing emitted) for
// the others. Serre's diagonal of a square pairs its own edges, bottom x right and left x top,
// which are its faces 3 x 0 and 2 x 1 in face order (cubecell::face: right, top, left, bottom).
// The simplicial diagonal of a triangle (v0,v1,v2) is (v0) x (v0,v1,v2) + (v0,v1) x (v1,v2) +
// (v0,v1,v2) x (v2), where face i leaves out vertex i: (v0,v1) is face 2, (v1,v2) face 0, (v0)
// face 1 of face 2 and (v2) face 0 of face 0. Each pair of both kinds names its cell, so no pair
// arises twice in the diagonal of a chain of such cells.
template <class cell, class emit>
bool numbereddiagonal(const numberedcomplex<cell>& K, std::uint32_t x, awdiagonalof<cell> diagonal,
                      emit&& pair) {
  if (K.dim(static_cast<int>(x)) != 2) return false;
  const facerange faces = K.boundary(static_cast<int>(x));
  if constexpr (std::is_same_v<cell, cubecell>) {
    if (diagonal != &serre::awdiagonal) return false;
    pair(faces[3], faces[0]);
    pair(faces[2], faces[1]);
    return true;
  } else if constexpr (std::is_same_v<cell, simplex>) {
    if (diagonal != static_cast<awdiagonalof<simplex>>(&awdiagonal)) return false;
    pair(K.boundary(static_cast<int>(faces[2]))[1], x);
    pair(faces[2], faces[0]);
    pair(x, K.boundary(static_cast<int>(faces[0]))[0]);
    return true;
  }
  return false;
}

// D += the diagonal of cell x, pair by pair in the diagonal's order.
template <class cell>
void adddiagonal(const numberedcomplex<cell>& K, std::uint32_t x, awdiagonalof<cell> diagonal,
                 pairchain& D) {
  if (numbereddiagonal(K, x, diagonal,
                       [&](std::uint32_t a, std::uint32_t b) { D.toggle(numberpair(a, b)); }))
    return;
  const tensorchain<cell> T = diagonal(K.cell(static_cast<int>(x)));
  for (int k = 0; k < T.size(); ++k)
    D.toggle(numberpair(numbernear(K, T.firstcell(k), x), numbernear(K, T.secondcell(k), x)));
}

// The pairs of two edges in the diagonal of the chain z, in the diagonal's order, into `edges`,
// where every cell of z has a numbered diagonal (then no pair cancels, and this is the restricted
// diagonal without a hashed chain); false, with `edges` empty, otherwise.
template <class cell, class chain>
bool edgepairs(const numberedcomplex<cell>& K, const chain& z, awdiagonalof<cell> diagonal,
               std::vector<std::uint64_t>& edges) {
  edges.clear();
  bool all = true;
  for (const std::uint32_t x : z) {
    all = numbereddiagonal(K, x, diagonal, [&](std::uint32_t a, std::uint32_t b) {
      if (K.dim(static_cast<int>(a)) == 1 && K.dim(static_cast<int>(b)) == 1)
        edges.push_back(numberpair(a, b));
    });
    if (!all) break;
  }
  if (!all) edges.clear();
  return all;
}

// T += A x B: every cell of A (in A's order) with every cell of B (in B's order).
template <class range>
void addpairproduct(pairchain& T, const range& A, const range& B) {
  for (const std::uint32_t a : A)
    for (const std::uint32_t b : B) T.toggle(numberpair(a, b));
}

// The maps the A-W step reads: incl(h), the cycle of a generator h, and pi(x), the projection of a
// cell x, both as chains of cell numbers. A reference from incl stays valid until the next call of
// incl, one from pi as long as the maps object. These read the driver's numbered maps in place;
// the reduced path computes its images on request instead (homology/driver.h).
struct numberedmaps {
  static constexpr bool denseproducts = false;
  static constexpr bool cyclesums = false;
  const numbermap& pimap;
  const numbermap& inclmap;
  const numberchain& incl(std::uint32_t h) const { return inclmap.imageof(h); }
  const numberchain& pi(std::uint32_t x) const { return pimap.imageof(x); }
};

// (pi x pi) R added to P, for maps whose pi images are long (a reduced field: the projection of an
// edge names every 1-generator whose cocycle meets it), where toggling every product pair in a
// hashed chain costs most of a run. The generators met as first factors and as second factors
// get local rows and columns in the order of first appearance (pairs of R in order, elements of
// each image in order); the products are summed as bits of a dense matrix, in blocks of rows that
// fit `limit` words, and the non-zero entries are toggled into P row by row, column by column.
// P's order is therefore that of rows, then columns, not the toggling order. The cost is about
// the product pairs (bit flips) plus the image elements once per block; the scratch space is two
// numbers per cell of K, made once.
// The local rows and columns are indexed by cell number, or through `slots` (cell -> slot, -1 for
// the cells no image names) by slot, so that a table a thread costs the generators, not the cells.
struct generatorslots {
  std::vector<std::int32_t> of;
  std::size_t count = 0;
};

class pairproducts {
 public:
  explicit pairproducts(std::size_t cells, std::size_t limit = std::size_t{1} << 21,
                        const generatorslots* slots = nullptr)
      : row(slots ? slots->count : cells, -1),
        column(slots ? slots->count : cells, -1),
        slots(slots),
        limit(limit) {}

  template <class maps, class pairs>
  void add(maps& m, const pairs& R, pairchain& P) {
    rows.clear();
    columns.clear();
    for (const std::uint64_t p : R) {
      poll();
      for (const std::uint32_t u : m.pi(firstof(p))) place(u, row, rows);
      for (const std::uint32_t v : m.pi(secondof(p))) place(v, column, columns);
    }
    const std::size_t width = (columns.size() + 63) / 64;
    const std::size_t block = width == 0 ? rows.size() : std::max<std::size_t>(1, limit / width);
    for (std::size_t first = 0; first < rows.size() && width > 0; first += block) {
      const std::size_t last = std::min(rows.size(), first + block);
      bits.assign((last - first) * width, 0);
      for (const std::uint64_t p : R) {
        poll();
        const auto& B = m.pi(secondof(p));  // a chain or a range, as the maps give it
        if (B.size() == 0) continue;
        for (const std::uint32_t u : m.pi(firstof(p))) {
          const auto r = static_cast<std::size_t>(row[at(u)]);
          if (r < first || r >= last) continue;
          std::uint64_t* line = bits.data() + (r - first) * width;
          for (const std::uint32_t v : B) {
            const auto c = static_cast<std::size_t>(column[at(v)]);
            line[c / 64] ^= std::uint64_t{1} << (c % 64);
          }
        }
      }
      for (std::size_t r = first; r < last; ++r)
        for (std::size_t w = 0; w < width; ++w)
          for (std::uint64_t word = bits[(r - first) * width + w]; word != 0; word &= word - 1)
            P.toggle(numberpair(rows[r],
                                columns[w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))]));
    }
    for (const std::uint32_t u : rows) row[at(u)] = -1;
    for (const std::uint32_t v : columns) column[at(v)] = -1;
  }

 private:
  std::size_t at(std::uint32_t x) const {
    return slots ? static_cast<std::size_t>(slots->of[x]) : static_cast<std::size_t>(x);
  }
  void place(std::uint32_t x, std::vector<std::int32_t>& local, std::vector<std::uint32_t>& order) {
    const std::size_t k = at(x);
    if (local[k] >= 0) return;
    local[k] = static_cast<std::int32_t>(order.size());
    order.push_back(x);
  }

  std::vector<std::int32_t> row, column;     // cell (or slot) -> local row / column, or -1
  std::vector<std::uint32_t> rows, columns;  // local row / column -> cell
  std::vector<std::uint64_t> bits;
  const generatorslots* slots;
  std::size_t limit;
};

// The decomposition of one 2-dimensional generator h, with pi and incl read through `maps`
// (numberedmaps above or any type with the same members): the A-W diagonal of its cycle, R its
// pairs made of two edges (kept only with `keeprestricted`), P = (pi x pi) R. A maps type whose
// member `denseproducts` is true gets its products summed by `products`, in R's order; otherwise
// they are toggled pair by pair. `edges` and D are scratch space.
template <class cell, class maps>
void decomposegenerator(const numberedcomplex<cell>& K, std::uint32_t h, maps& m,
                        awdiagonalof<cell> diagonal, pairproducts& products,
                        std::vector<std::uint64_t>& edges, pairchain& D, pairchain& R, pairchain& P,
                        bool keeprestricted) {
  const auto& z = m.incl(h);
  if (edgepairs(K, z, diagonal, edges)) {
    if (keeprestricted)
      for (const std::uint64_t p : edges) R.toggle(p);  // no pair twice: R in the same order
  } else {
    D.clear();
    for (const std::uint32_t x : z) {
      poll();
      adddiagonal(K, x, diagonal, D);
    }
    for (const std::uint64_t p : D)
      if (K.dim(static_cast<int>(firstof(p))) == 1 && K.dim(static_cast<int>(secondof(p))) == 1)
        edges.push_back(p);
    if (keeprestricted)
      for (const std::uint64_t p : edges) R.toggle(p);  // D holds each pair once: R in D's order
  }
  if constexpr (maps::denseproducts)
    products.add(m, edges, P);
  else
    for (const std::uint64_t p : edges) {
      poll();
      addpairproduct(P, m.pi(firstof(p)), m.pi(secondof(p)));
    }
}

// A fingerprint of the decompositions, for maps that sum over cycles without forming them (a
// member `cyclesums` true and `cyclesum`): over the field GF(2^64), the form r P s of the
// decomposition P, with fixed pseudo-random values r(u) and s(v) for the generators. It is
// linear in P over Z_2 and bilinear in the factors, so a product pi(a) x pi(b) contributes
// rho(a) sigma(b), rho(a) the sum of r over pi(a) and sigma(b) that of s over pi(b), and a cycle
// the sum over its cells of their diagonals' products of edges. P = 0 gives 0; a non-zero P gives
// 0 with a chance of 2 in 2^64 for random r and s, so a zero lets the step skip the diagonal of a
// cycle that, as on solids with many small cavities, is long and decomposes into nothing.
class productfingerprint {
 public:
  // r P s in GF(2^64) for the generator h, or not 0 where a cell of its cycle is not one whose
  // diagonal the step expects (then the step forms the diagonal and reports what it finds).
  template <class cell, class maps>
  std::uint64_t of(const numberedcomplex<cell>& K, std::uint32_t h, maps& m,
                   awdiagonalof<cell> diagonal) {
    const auto key = [&](std::uint32_t x) -> std::uint64_t {
      std::uint64_t sum = 0;
      const auto pair = [&](std::uint32_t a, std::uint32_t b) {
        if (K.dim(static_cast<int>(a)) != 1 || K.dim(static_cast<int>(b)) != 1) return;
        sum ^= multiply(sumof(m.pi(a), 0), sumof(m.pi(b), 1));
      };
      if (numbereddiagonal(K, x, diagonal, pair)) return sum;
      if (K.dim(static_cast<int>(x)) != 2) {
        unexpected = true;
        return 0;
      }
      const tensorchain<cell> T = diagonal(K.cell(static_cast<int>(x)));
      for (int k = 0; k < T.size(); ++k)
        pair(numbernear(K, T.firstcell(k), x), numbernear(K, T.secondcell(k), x));
      return sum;
    };
    const std::uint64_t f = m.cyclesum(h, key);
    return unexpected ? 1 : f;
  }

  // The product of a and b in GF(2^64) = GF(2)[x] / (x^64 + x^4 + x^3 + x + 1).
  static std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t lo = 0, hi = 0;
    for (; b != 0; b &= b - 1) {
      const int k = __builtin_ctzll(b);
      lo ^= a << k;
      if (k > 0) hi ^= a >> (64 - k);
    }
    const std::uint64_t t = hi >> 60 ^ hi >> 61 ^ hi >> 63;
    return lo ^ hi ^ hi << 1 ^ hi << 3 ^ hi << 4 ^ t ^ t << 1 ^ t << 3 ^ t << 4;
  }

 private:
  // The sum of the values of the generators of `image`, r (side 0) or s (side 1).
  template <class range>
  static std::uint64_t sumof(const range& image, std::uint64_t side) {
    std::uint64_t sum = 0;
    for (const std::uint32_t u : image) sum ^= value(u, side);
    return sum;
  }
  // A fixed pseudo-random value of generator u on one side (a mix of u in which every bit of the
  // result depends on every bit of u).
  static std::uint64_t value(std::uint32_t u, std::uint64_t side) {
    std::uint64_t z =
        (static_cast<std::uint64_t>(u) << 1 | side) * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  bool unexpected = false;
};

// Whether the decomposition of generator h is surely empty without forming the diagonal of its
// cycle: only for maps that sum over cycles, where its fingerprint is 0.
template <class cell, class maps>
bool surelyempty(const numberedcomplex<cell>& K, std::uint32_t h, maps& m,
                 awdiagonalof<cell> diagonal, productfingerprint& fingerprint) {
  if constexpr (maps::cyclesums)
    return fingerprint.of(K, h, m, diagonal) == 0;
  else
    return false;
}

// The products' summing table for a maps type (empty unless it sums densely), by the slots of
// the generators where the maps give them (a member `slots()`), else by cell.
template <class maps, class = void>
struct haveslots : std::false_type {};
template <class maps>
struct haveslots<maps, std::void_t<decltype(std::declval<const maps&>().slots())>>
    : std::true_type {};
template <class maps, class cell>
pairproducts productsfor(const numberedcomplex<cell>& K, const maps& m) {
  if constexpr (haveslots<maps>::value)
    return pairproducts(0, std::size_t{1} << 21, &m.slots());
  else
    return pairproducts(maps::denseproducts ? static_cast<std::size_t>(K.size()) : 0);
}

// The A-W result of one 2-dimensional generator: its diagonal restricted to products of edges,
// that restriction's image under bd x bd (with the check) and under pi x pi, and with the display
// the diagonal of every cell of its cycle.
template <class cell>
struct awresult {
  std::uint32_t generator = 0;
  // The cell of a generator that is not in the complex (one that the image's step left out as
  // surely empty), named by itself; `generator` is then not a number.
  std::optional<cell> outside;
  bool displayed = false;                                          // `cycle` was filled
  std::vector<std::pair<std::uint32_t, tensorchain<cell>>> cycle;  // cell, its diagonal
  bool kept = false;  // `restricted` was filled (asked for, or needed by the display or check)
  pairchain restricted;
  bool checked = false;  // `boundary` was computed
  pairchain boundary;
  pairchain decomposition;
  // With the check: whether the restricted diagonal is a cycle.
  bool verified() const { return boundary.empty(); }
};

// The cell of the generator of r, whose numbers are those of K.
template <class cell>
decltype(auto) generatorcell(const numberedcomplex<cell>& K, const awresult<cell>& r) {
  return r.outside ? *r.outside : K.cell(static_cast<int>(r.generator));
}

// The result of the 2-dimensional generator h, with pi and incl read through `maps` and the
// scratch space of one thread (see awdecompositionwith).
// `fingerprints` false takes the full path without trying the fingerprint first.
template <class cell, class maps>
awresult<cell> decomposeone(const numberedcomplex<cell>& K, std::uint32_t h, maps& m, bool display,
                            bool verify, awdiagonalof<cell> diagonal, bool keeprestricted,
                            pairproducts& products, std::vector<std::uint64_t>& edges, pairchain& D,
                            productfingerprint& fingerprint, bool fingerprints = true) {
  awresult<cell> r;
  r.generator = h;
  r.kept = keeprestricted;
  if (keeprestricted || !fingerprints || !surelyempty(K, h, m, diagonal, fingerprint))
    decomposegenerator(K, h, m, diagonal, products, edges, D, r.restricted, r.decomposition,
                       keeprestricted);
  if (display) {
    r.displayed = true;
    for (const std::uint32_t x : m.incl(h)) {
      const cell& c = K.cell(static_cast<int>(x));
      r.cycle.emplace_back(x, awdiagonalofchain(cellchain<cell>(c), diagonal));
    }
  }
  if (verify) {
    r.checked = true;
    for (const std::uint64_t p : r.restricted)
      addpairproduct(r.boundary, K.boundary(static_cast<int>(firstof(p))),
                     K.boundary(static_cast<int>(secondof(p))));
  }
  return r;
}

// The A-W step on numbered results, with pi and incl read through `maps`: for every generator of
// dimension 2, in the order of `generators`, `each` receives its result as soon as it is made.
// Without display and check, `keeprestricted` false leaves the restricted diagonals out, and a
// generator whose decomposition is surely empty then costs no diagonal at all.
template <class cell, class maps, class sink>
void awdecompositionwith(const numberedcomplex<cell>& K, const numberchain& generators, maps& m,
                         bool display, bool verify, awdiagonalof<cell> diagonal, sink&& each,
                         bool keeprestricted = true) {
  keeprestricted = keeprestricted || display || verify;
  pairproducts products = productsfor(K, m);
  std::vector<std::uint64_t> edges;
  pairchain D;
  productfingerprint fingerprint;
  // The fingerprint pays through the flow sums it keeps for the cycles after the first: a lone
  // 2-generator would sum its whole cycle once for it and then again for the products.
  std::size_t twos = 0;
  for (const std::uint32_t h : generators) twos += K.dim(static_cast<int>(h)) == 2 ? 1 : 0;
  const bool fingerprints = twos > 1;
  for (const std::uint32_t h : generators) {
    if (K.dim(static_cast<int>(h)) != 2) continue;
    const awresult<cell> r = decomposeone(K, h, m, display, verify, diagonal, keeprestricted,
                                          products, edges, D, fingerprint, fingerprints);
    each(r);
  }
}

// The states of the threads of a loop on `pool`, kept between its blocks so that a thread's caches
// serve all the blocks it takes: a block claims one (made by `make` when none is free) and gives
// it back when it ends, so no more are made than threads run at once.
template <class state>
class perthread {
 public:
  template <class maker>
  perthread(threadpool& pool, maker&& make) : make(std::forward<maker>(make)) {
    idle.reserve(static_cast<std::size_t>(pool.size()));  // giving back never allocates
  }

  class held {
   public:
    held(perthread& owner, std::unique_ptr<state> s) : owner(owner), s(std::move(s)) {}
    held(const held&) = delete;
    held& operator=(const held&) = delete;
    ~held() {
      const std::lock_guard<std::mutex> lock(owner.mutex);
      owner.idle.push_back(std::move(s));
    }
    state& operator*() const { return *s; }

   private:
    perthread& owner;
    std::unique_ptr<state> s;
  };

  held claim() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!idle.empty()) {
        std::unique_ptr<state> s = std::move(idle.back());
        idle.pop_back();
        return held(*this, std::move(s));
      }
    }
    return held(*this, std::make_unique<state>(make()));
  }

 private:
  std::function<state()> make;
  std::vector<std::unique_ptr<state>> idle;
  std::mutex mutex;
};

namespace detail {
// What one thread of the parallel A-W step writes: its maps reader and its scratch space.
template <class cell, class maps>
struct awthreadstate {
  awthreadstate(const numberedcomplex<cell>& K, maps&& reader)
      : m(std::move(reader)), products(productsfor(K, m)) {}
  maps m;
  pairproducts products;
  std::vector<std::uint64_t> edges;
  pairchain D;
  productfingerprint fingerprint;
};

// A point lookup may rebuild its table first where the last registration filled it; doing one
// here, on one thread, leaves the lookups of the parallel step without a write, since every
// point of a closed complex's cells is registered already.
inline void settlepoints(pointregistry& points) {
  for (int n = 1; n <= maxspacedim; ++n) {
    const int* p = points.coords(n, 0);
    if (!p) continue;
    const std::vector<int> copy(p, p + n);
    points.number(n, copy.data());
  }
}
}  // namespace detail

// The same on the threads of `pool`: the generators are taken in blocks by whichever thread is
// free, each thread with a reader of its own from `makemaps()` (one that shares nothing mutable
// with the others), and the results are handed to `each` in the order of `generators`, a window
// at a time, as the loop above hands them. A failure in any generator (or a stop) ends the loop:
// the results of the generators before the first that failed are handed on, then that failure
// is thrown, as the loop above would. With one thread it is the loop above.
template <class cell, class makemaps, class sink>
void awdecompositionon(threadpool& pool, const numberedcomplex<cell>& K,
                       const numberchain& generators, makemaps&& make, bool display, bool verify,
                       awdiagonalof<cell> diagonal, sink&& each, bool keeprestricted = true) {
  using maps = decltype(make());
  if (pool.size() == 1) {
    maps m = make();
    awdecompositionwith(K, generators, m, display, verify, diagonal, each, keeprestricted);
    return;
  }
  keeprestricted = keeprestricted || display || verify;
  std::vector<std::uint32_t> twos;
  for (const std::uint32_t h : generators)
    if (K.dim(static_cast<int>(h)) == 2) twos.push_back(h);
  if (twos.empty()) return;
  pointregistry& points = currentpoints();
  algebracontext& algebra = algebracontext::current();
  if constexpr (std::is_same_v<cell, cubecell>) detail::settlepoints(points);
  perthread<detail::awthreadstate<cell, maps>> states(
      pool, [&] { return detail::awthreadstate<cell, maps>(K, make()); });
  // A window bounds the results held (a displayed cycle is long) and lets the printing start
  // early; blocks of a few generators keep the threads busy however uneven the cycles are.
  const std::size_t threads = static_cast<std::size_t>(pool.size());
  const std::size_t window = std::max<std::size_t>(1024, 64 * threads);
  std::vector<awresult<cell>> results;
  std::vector<char> done;
  for (std::size_t first = 0; first < twos.size(); first += window) {
    const std::size_t last = std::min(twos.size(), first + window);
    results.assign(last - first, awresult<cell>());
    done.assign(last - first, 0);
    const long long grain =
        static_cast<long long>(std::max<std::size_t>(1, (last - first) / (8 * threads)));
    try {
      pool.parallelfor(static_cast<long long>(first), static_cast<long long>(last),
                       std::min(grain, 4LL), [&](long long b, long long e) {
                         const pointregistry::scope pointscope(points);
                         const algebracontext::scope algebrascope(algebra);
                         const auto mine = states.claim();
                         detail::awthreadstate<cell, maps>& s = *mine;
                         for (long long i = b; i < e; ++i) {
                           const auto k = static_cast<std::size_t>(i) - first;
                           results[k] = decomposeone(K, twos[static_cast<std::size_t>(i)], s.m,
                                                     display, verify, diagonal, keeprestricted,
                                                     s.products, s.edges, s.D, s.fingerprint);
                           done[k] = 1;
                         }
                       });
    } catch (...) {
      for (std::size_t k = 0; k < results.size() && done[k]; ++k) each(results[k]);
      throw;
    }
    for (const awresult<cell>& r : results) each(r);
  }
}

namespace detail {
// The reduced field of a cell type, in a parameter that takes no part in deduction (so that a
// caller may pass nullptr).
template <class cell>
struct reducedfieldof {
  using type = reducedfield<cell>;
};
}  // namespace detail

// The A-W step on a computed field: pi and incl read from the numbered maps, or computed on
// request from `reduced` where the field came from --reduce (then the maps may be empty). The
// choice between the two is made here only. With `pool`, the numbered maps are read on its
// threads; the reduced field, whose images are computed in scratch space of its own, on one.
template <class cell, class sink>
void awdecomposition(const numberedcomplex<cell>& K, const numberchain& generators,
                     const numbermap& pi, const numbermap& incl,
                     typename detail::reducedfieldof<cell>::type* reduced, bool display,
                     bool verify, awdiagonalof<cell> diagonal, sink&& each,
                     bool keeprestricted = true, threadpool* pool = nullptr) {
  if (reduced) {
    reducedmaps<cell> m(*reduced->field);
    awdecompositionwith(K, generators, m, display, verify, diagonal, each, keeprestricted);
  } else if (pool) {
    awdecompositionon(
        *pool, K, generators,
        [&] {
          return numberedmaps{pi, incl};
        },
        display, verify, diagonal, each, keeprestricted);
  } else {
    const numberedmaps m{pi, incl};
    awdecompositionwith(K, generators, m, display, verify, diagonal, each, keeprestricted);
  }
}

// The same on the driver's result.
template <class cell, class sink>
void awdecomposition(homologyresult<cell>& result, bool display, bool verify,
                     awdiagonalof<cell> diagonal, sink&& each, bool keeprestricted = true,
                     threadpool* pool = nullptr) {
  awdecomposition(*result.complex, result.generators, result.pi, result.incl, result.reduced.get(),
                  display, verify, diagonal, each, keeprestricted, pool);
}

// The results of all 2-dimensional generators at once, in the order of the generators.
template <class cell>
std::vector<awresult<cell>> awdecomposition(homologyresult<cell>& result, bool display, bool verify,
                                            awdiagonalof<cell> diagonal) {
  std::vector<awresult<cell>> results;
  awdecomposition(result, display, verify, diagonal,
                  [&](const awresult<cell>& r) { results.push_back(r); });
  return results;
}

}  // namespace quarn::homology
