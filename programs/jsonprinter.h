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
#include "homology/driver.h"
#include "homology/gridrun.h"
#include "homology/jsonresults.h"
#include "homology/numbermap.h"
#include "homology/verify.h"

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

  // The same results of a run on an image.
  void gridread(std::int64_t voxels) { document.cellsread = voxels; }
  void gridclosed(std::int64_t cells) { document.cellstotal = cells; }
  void gridmaps(const gridresult& r, bool pi, bool incl, bool phi) {
    if (pi) addgridmap("pi", r, r.pi);
    if (incl) addgridmap("incl", r, r.incl);
    if (phi) addgridmap("phi", r, r.phi);
  }
  void gridgenerators(const gridresult& r) {
    for (const std::uint64_t g : r.printorder())
      document.addgenerator(text(gridcell{&r.grid(), g}), r.grid().dim(g));
  }

  void check(const identitycheck& c) { document.addcheck(c.identity, c.holds); }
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

  void addgridmap(const char* name, const gridresult& r, const gridmap& m) {
    jsonresults::map recorded{name, {}};
    for (const auto& [x, image] : m) {
      jsonresults::mapentry entry{text(gridcell{&r.grid(), x}), {}};
      entry.image.reserve(image.size());
      for (const std::uint64_t y : image) entry.image.push_back(text(gridcell{&r.grid(), y}));
      recorded.entries.push_back(std::move(entry));
    }
    document.maps.push_back(std::move(recorded));
  }

  jsonresults& document;
};

}  // namespace quarn::homology
