#pragma once
// The results of a run for the JSON document (--json), filled from the same results as the text
// output and at the same moments, so that a run that fails midway leaves what it had reached. The
// document itself, and its writer, are plain data in homology/jsonresults.h.

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "aw/awdecomposition.h"
#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/driver.h"
#include "homology/gridrun.h"
#include "homology/jsonresults.h"
#include "homology/numbermap.h"
#include "homology/verify.h"
#include "tight/tightresult.h"

namespace quarn::homology {

// A cell's integer coordinates for the document: the vertices of a simplex; the left and right
// end of each interval of a cubical cell, in turn.
inline jsonresults::coordinates jsoncoordinates(const simplex& s) {
  jsonresults::coordinates at;
  at.reserve(static_cast<std::size_t>(s.dim() + 1));
  for (int i = 0; i <= s.dim(); ++i) at.push_back(s[i]);
  return at;
}
inline jsonresults::coordinates jsoncoordinates(const cubecell& c) {
  jsonresults::coordinates at;
  const int n = c.spacedim();
  if (n <= 0) return at;
  at.reserve(2 * static_cast<std::size_t>(n));
  const int* L = c.leftcorner();
  const int* R = c.rightcorner();
  for (int i = 0; i < n; ++i) {
    at.push_back(L[i]);
    at.push_back(R[i]);
  }
  return at;
}
// A cell of an image's result as the intervals of its cubical form, in the input's coordinates.
inline jsonresults::coordinates jsoncoordinates(const gridinputcell& c) {
  std::int64_t a[maxspacedim], b[maxspacedim];
  c.result->intervals(c.place, a, b);
  const int n = c.result->grid().dimension();
  jsonresults::coordinates at;
  at.reserve(2 * static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    at.push_back(static_cast<int>(a[k]));
    at.push_back(static_cast<int>(b[k]));
  }
  return at;
}
// Whether the coordinates of a cell type are interval ends, written in pairs.
inline bool jsonintervals(const simplex*) { return false; }
inline bool jsonintervals(const cubecell*) { return true; }
inline bool jsonintervals(const gridinputcell*) { return true; }

class jsonprinter {
 public:
  explicit jsonprinter(jsonresults& document) : document(document) {}

  // The counts of the reading and boundaries lines; the document has no place for the rest.
  void reading(const char*) {}
  void read(int cells) { document.cellsread = cells; }
  void closing() {}
  void closed(int cells) { document.cellstotal = cells; }

  // The maps asked for, in the order pi, incl, phi, one entry per printed line.
  template <class cell>
  void maps(const homologyresult<cell>& r, bool pi, bool incl, bool phi) {
    const numberedcomplex<cell>& N = *r.complex;
    if (pi) addmap("pi", N, r.pi);
    if (incl) addmap("incl", N, r.incl);
    if (phi) addmap("phi", N, r.phi);
  }

  // The generators in printed order, and the complex's dimension, to which the Betti numbers run.
  template <class cell>
  void generators(const homologyresult<cell>& r) {
    const numberedcomplex<cell>& N = *r.complex;
    document.intervals = jsonintervals(static_cast<const cell*>(nullptr));
    int top = -1;
    for (int i = 0; i < N.size(); ++i) top = std::max(top, N.dim(i));
    document.dimension = top;
    for (const std::uint32_t g : printorder(N, r.generators)) {
      const cell& c = N.cell(static_cast<int>(g));
      document.addgenerator(text(c), N.dim(static_cast<int>(g)), jsoncoordinates(c));
    }
  }

  // The same results of a run on an image.
  void gridread(std::int64_t voxels) { document.cellsread = voxels; }
  void gridclosed(std::int64_t cells) { document.cellstotal = cells; }
  void gridmaps(const gridresult& r, bool pi, bool incl, bool phi) {
    if (pi) addgridmap("pi", r, r.pi);
    if (incl) addgridmap("incl", r, r.incl);
    if (phi) addgridmap("phi", r, r.phi);
  }
  void gridgenerators(const gridresult& r) {
    document.intervals = true;
    int top = -1;
    for (const std::int64_t count : r.grid().cellcounts())
      if (count > 0) ++top;
    document.dimension = top;
    for (const std::uint64_t g : r.printorder())
      document.addgenerator(text(gridinputcell{&r, g}), r.grid().dim(g), gridcoordinates(r, g));
  }

  void check(const identitycheck& c) { document.addcheck(c.identity, c.holds); }

  // The tight representatives, one entry per tight_k line.
  template <class complex>
  void tight(const complex& K, const tightresult& R) {
    for (std::size_t d = 0; d < R.cycles.size(); ++d)
      for (const tightcycle& z : R.cycles[d]) {
        jsonresults::tightentry entry{static_cast<int>(d), {}, {}, z.classes};
        entry.cells.reserve(z.cells.size());
        entry.coordinates.reserve(z.cells.size());
        for (const std::uint32_t c : z.cells) {
          entry.cells.push_back(text(K.cell(static_cast<int>(c))));
          entry.coordinates.push_back(coordinates(K.cell(static_cast<int>(c))));
        }
        document.tight.push_back(std::move(entry));
      }
    document.tightdone = true;
  }

  void flush() {}

  template <class cell>
  void decomposition(const numberedcomplex<cell>& K, const awresult<cell>& r) {
    const std::string h = text(generatorcell(K, r));
    if (r.checked) document.addcheck("bd AW " + h + " = 0", r.verified());
    std::vector<std::pair<std::string, std::string>> products;
    products.reserve(static_cast<std::size_t>(r.decomposition.size()));
    for (const std::uint64_t p : r.decomposition)
      products.emplace_back(text(K.cell(static_cast<int>(firstof(p)))),
                            text(K.cell(static_cast<int>(secondof(p)))));
    document.adddecomposition(h, products);
  }

 private:
  template <class T>
  static std::string text(const T& x) {
    std::ostringstream out;
    out << x;
    return out.str();
  }

  // A cell's coordinates as the document gives them everywhere: a simplex's vertices, a cubical
  // cell's intervals as [left, right] pairs.
  template <class cell>
  static std::string coordinates(const cell& c) {
    std::ostringstream out;
    writejsoncoordinates(out, jsoncoordinates(c), jsonintervals(static_cast<const cell*>(nullptr)));
    return out.str();
  }

  template <class cell>
  void addmap(const char* name, const numberedcomplex<cell>& K, const numbermap& m) {
    jsonresults::map recorded{name, {}};
    document.intervals = jsonintervals(static_cast<const cell*>(nullptr));
    for (int k = 0; k < m.size(); ++k) {
      const numberchain& image = m.entryimage(k);
      if (image.empty()) continue;
      const cell& c = K.cell(static_cast<int>(m.entrycell(k)));
      jsonresults::mapentry entry{text(c), {}, jsoncoordinates(c), {}};
      entry.image.reserve(static_cast<std::size_t>(image.size()));
      entry.imageat.reserve(static_cast<std::size_t>(image.size()));
      for (const std::uint32_t x : image) {
        const cell& y = K.cell(static_cast<int>(x));
        entry.image.push_back(text(y));
        entry.imageat.push_back(jsoncoordinates(y));
      }
      recorded.entries.push_back(std::move(entry));
    }
    document.maps.push_back(std::move(recorded));
  }

  static jsonresults::coordinates gridcoordinates(const gridresult& r, std::uint64_t p) {
    return jsoncoordinates(gridinputcell{&r, p});
  }

  void addgridmap(const char* name, const gridresult& r, const gridmap& m) {
    jsonresults::map recorded{name, {}};
    document.intervals = true;
    for (const auto& [x, image] : m) {
      jsonresults::mapentry entry{text(gridinputcell{&r, x}), {}, gridcoordinates(r, x), {}};
      entry.image.reserve(image.size());
      entry.imageat.reserve(image.size());
      for (const std::uint64_t y : image) {
        entry.image.push_back(text(gridinputcell{&r, y}));
        entry.imageat.push_back(gridcoordinates(r, y));
      }
      recorded.entries.push_back(std::move(entry));
    }
    document.maps.push_back(std::move(recorded));
  }

  jsonresults& document;
};

}  // namespace quarn::homology
