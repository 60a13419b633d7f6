#pragma once
// Shared by the homology and A-W tests: complexes from text, computed by the programs' own steps
// (homology/driver.h) on the numbered complex, silenced channels, the texts of numbered results
// and the outcomes of the seven identities.

#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/numbermap.h"
#include "homology/verify.h"
#include "support/reporter.h"
#include "support/teestream.h"

namespace quarn::homology::testing {

// Silences a channel for the lifetime of the object.
class silence {
 public:
  explicit silence(teestream& channel) : channel(channel), show(channel.show) {
    channel.show = false;
  }
  ~silence() { channel.show = show; }

 private:
  teestream& channel;
  bool show;
};

// The result of one run of the driver's steps on one complex.
template <class cell>
using gvf = homologyresult<cell>;

// The complex of the cells written in `text`, closed under faces.
template <class cell>
void readcomplex(const std::string& text, filteredcomplex<cell>& K) {
  std::istringstream in(text);
  readcells(in, K);
  K.addboundaries();
}

// The same into r.cells (expected fresh), by the programs' steps.
template <class cell>
void readcomplex(const std::string& text, gvf<cell>& r) {
  std::istringstream in(text);
  readcells(in, r.cells);
  closecomplex(r, nullptr);
}

// Runs algorithm `algorithm` (optionally after the reduction) on the closed complex of r, as the
// programs do, with every map of K spelled out.
template <class cell>
void compute(gvf<cell>& r, int algorithm, const reporter& report = reporter(),
             bool reduce = false) {
  homologyrequest request;
  request.algorithm = algorithm;
  request.reduce = reduce;
  computefield(r, request, report);
}

// Numbers the closed complex of r without computing a field, for maps made by hand.
template <class cell>
const numberedcomplex<cell>& numbered(gvf<cell>& r) {
  if (!r.complex) r.complex.emplace(r.cells);
  return *r.complex;
}

// A text form of a value, for exact comparisons of order.
template <class T>
std::string text(const T& x) {
  std::ostringstream out;
  out << x;
  return out.str();
}

// A numbered map of r as the programs print it.
template <class cell>
std::string text(const gvf<cell>& r, const numbermap& m) {
  return text(written(*r.complex, m));
}
template <class cell>
std::string text(const gvf<cell>& r, const numberchain& c) {
  return text(written(*r.complex, c));
}

// The generators of r in their order, each followed by a blank.
template <class cell>
std::string generatortexts(const gvf<cell>& r) {
  std::string out;
  for (const std::uint32_t g : r.generators)
    out += text(r.complex->cell(static_cast<int>(g))) + " ";
  return out;
}

// The number of the cell c in the complex of r.
template <class cell>
std::uint32_t numberof(const gvf<cell>& r, const cell& c) {
  const int n = r.cells.number(c);
  if (n < 0) throw "The cell is not in the complex.";
  return static_cast<std::uint32_t>(n);
}

// Whether each of the seven identities holds for the field of r, in the check's order.
template <class cell>
std::vector<bool> verification(const gvf<cell>& r) {
  std::vector<bool> holds;
  for (const identitycheck& c : verifygvf(*r.complex, r.generators, r.pi, r.incl, r.phi))
    holds.push_back(c.holds);
  return holds;
}

inline const std::vector<bool> allverified(7, true);

// Generators per dimension.
template <class cell>
std::vector<int> countbydimension(const gvf<cell>& r) {
  std::vector<int> counts;
  for (const std::uint32_t g : r.generators) {
    const int d = r.complex->dim(static_cast<int>(g));
    if (d >= static_cast<int>(counts.size())) counts.resize(d + 1);
    ++counts[d];
  }
  return counts;
}

}  // namespace quarn::homology::testing
