#pragma once
// The results of a run for the JSON document (--json), filled from the same results as the text
// output and at the same moments, so that a run that fails midway leaves what it had reached. The
// document itself, and its writer, are plain data in homology/jsonresults.h.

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
#include "homology/jsonresults.h"
#include "homology/numbermap.h"
#include "homology/verify.h"
#include "tight/tightresult.h"

namespace quarn::homology {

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

  template <class cell>
  void generators(const homologyresult<cell>& r) {
    const numberedcomplex<cell>& N = *r.complex;
    for (const std::uint32_t g : printorder(N, r.generators)) {
      document.addgenerator(text(N.cell(static_cast<int>(g))), N.dim(static_cast<int>(g)));
    }
  }

  void check(const identitycheck& c) { document.addcheck(c.identity, c.holds); }

  // The tight representatives, one entry per tight_k line.
  template <class cell>
  void tight(const numberedcomplex<cell>& K, const tightresult& R) {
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
    const std::string h = text(K.cell(static_cast<int>(r.generator)));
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

  // A cubical cell as its two corners, [[left...], [right...]]; a simplex as its vertices.
  static std::string coordinates(const cubecell& c) {
    std::string out = "[[";
    for (int side = 0; side < 2; ++side) {
      const int* corner = side ? c.rightcorner() : c.leftcorner();
      for (int j = 0; j < c.spacedim(); ++j) out += (j ? ", " : "") + std::to_string(corner[j]);
      out += side ? "]]" : "], [";
    }
    return out;
  }
  static std::string coordinates(const simplex& s) {
    std::string out = "[";
    for (int i = 0; i <= s.dim(); ++i) out += (i ? ", " : "") + std::to_string(s[i]);
    return out + "]";
  }

  template <class complex>
  void addmap(const char* name, const complex& K, const numbermap& m) {
    jsonresults::map recorded{name, {}};
    for (int k = 0; k < m.size(); ++k) {
      const numberchain& image = m.entryimage(k);
      if (image.empty()) continue;
      jsonresults::mapentry entry{text(K.cell(static_cast<int>(m.entrycell(k)))), {}};
      entry.image.reserve(static_cast<std::size_t>(image.size()));
      for (const std::uint32_t x : image) entry.image.push_back(text(K.cell(static_cast<int>(x))));
      recorded.entries.push_back(std::move(entry));
    }
    document.maps.push_back(std::move(recorded));
  }

  jsonresults& document;
};

}  // namespace quarn::homology
