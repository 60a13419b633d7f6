#pragma once
// Shared by the homology and A-W tests: complexes from text, captured channels, the seven
// identities.

#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "homology/chainmap.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/verify.h"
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

// The complex of the cells written in `text`, closed under faces.
template <class cell>
void readcomplex(const std::string& text, filteredcomplex<cell>& K) {
  std::istringstream in(text);
  readcells(in, K);
  K.addboundaries();
}

// The result of one homology algorithm on one complex.
template <class cell>
struct gvf {
  hashset<cell> H;
  chainmap<cell> pi, incl, phi;
};

template <class cell>
void compute(const filteredcomplex<cell>& K, int algorithm, gvf<cell>& out) {
  silence text(textout), progress(progressout);
  homologygvf(K, out.H, out.pi, out.incl, out.phi, algorithm);
}

// The lines of the verification, as printed.
template <class cell>
std::string verification(const filteredcomplex<cell>& K, const gvf<cell>& g) {
  capture text(textout);
  chainmap<cell> bd;
  verifygvf(K, g.H, g.pi, g.incl, g.phi, bd);
  return text.str();
}

inline const char* allverified =
    "Verified: 'phi bd phi = phi'.\n"
    "Verified: 'bd phi bd = bd'.\n"
    "Verified: 'phi phi = 0'.\n"
    "Verified: 'i pi = id - bd phi - phi bd'.\n"
    "Verified: 'pi i = id_H'.\n"
    "Verified: 'pi phi = 0'.\n"
    "Verified: 'phi i = 0'.\n";

// Generators per dimension.
template <class cell>
std::vector<int> countbydimension(const hashset<cell>& H) {
  std::vector<int> counts;
  for (int k = 0; k < H.size(); ++k) {
    const int d = H.element(k).dim();
    if (d >= static_cast<int>(counts.size())) counts.resize(d + 1);
    ++counts[d];
  }
  return counts;
}

// A text form of a map or chain, for exact comparisons of order.
template <class T>
std::string text(const T& x) {
  std::ostringstream out;
  out << x;
  return out.str();
}

}  // namespace quarn::homology::testing
