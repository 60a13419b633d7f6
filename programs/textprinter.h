#pragma once
// The text output of a run, written to `textout` from the results of the driver, the
// verification and the A-W step. What each line says is here; when it is written, the run of
// programs/homologyrun.h decides.

#include <cstdint>

#include "aw/awdecomposition.h"
#include "homology/driver.h"
#include "homology/gridrun.h"
#include "homology/numbermap.h"
#include "homology/verify.h"
#include "support/teestream.h"
#include "tight/tightblock.h"

namespace quarn::homology {

class textprinter {
 public:
  explicit textprinter(teestream& to) : to(to), block(to) {}

  // The reading line, in two parts: before the cells are read and after.
  void reading(const char* filename) { to << "Reading '" << filename << "'... "; }
  void read(int cells) { to << cells << " cells read.\n"; }
  // The boundaries line, in two parts around the closure.
  void closing() { to << "Adding boundaries... "; }
  void closed(int cells) { to << cells << " cells total.\n"; }

  // The maps asked for, each after its title, always in the order pi, incl, phi.
  template <class cell>
  void maps(const homologyresult<cell>& r, bool pi, bool incl, bool phi) {
    const numberedcomplex<cell>& N = *r.complex;
    if (pi) to << "The projection map pi:\n" << written(N, r.pi);
    if (incl) to << "The inclusion map incl:\n" << written(N, r.incl);
    if (phi) to << "The homology gradient vector field phi:\n" << written(N, r.phi);
  }

  // The title and one gen_k line per generator, in printed order.
  template <class cell>
  void generators(const homologyresult<cell>& r) {
    const numberedcomplex<cell>& N = *r.complex;
    to << "Homology representants (ordered by dimension):\n";
    const std::vector<std::uint32_t> order = printorder(N, r.generators);
    for (std::size_t k = 0; k < order.size(); ++k)
      block << "gen_" << static_cast<int>(k) << ": " << N.cell(static_cast<int>(order[k])) << "\n";
    block.flush();
  }

  // The block of the tight representatives.
  template <class complex>
  void tight(const complex& K, const tightresult& R) {
    writetightblock(block, K, R);
    block.flush();
  }

  // One verification line.
  void check(const identitycheck& c) {
    if (c.holds)
      to << "Verified: '" << c.identity << "'.\n";
    else
      to << "Failed to verify that '" << c.failedtext << "'.\n";
  }

  // The lines of one 2-dimensional generator. They collect in a block until `flush`, since a run
  // may decompose many generators.
  template <class cell>
  void decomposition(const numberedcomplex<cell>& K, const awresult<cell>& r) {
    const cell& h = generatorcell(K, r);
    if (r.displayed) {
      block << "A-W diagonal of the cycle corresponding to " << h << ":\n";
      for (const auto& [x, diagonal] : r.cycle)
        block << K.cell(static_cast<int>(x)) << " -> " << diagonal << "\n";
      block << "restricted to 1-dim:\n" << pairtext<cell>{K, r.restricted} << "\n";
      if (r.checked) block << "its boundary: " << pairtext<cell>{K, r.boundary} << "\n";
    }
    if (r.checked) {
      if (r.verified())
        block << "Verified: bd AW " << h << " = 0.\n";
      else
        block << "Failed to verify that bd AW " << h << " = 0.\n";
    }
    block << "A-W decomp of " << h << ": " << pairtext<cell>{K, r.decomposition} << "\n";
  }

  // The counts of the reading and boundaries lines of an image, which may pass 2^31.
  void gridread(std::int64_t voxels) { to << voxels << " cells read.\n"; }
  void gridclosed(std::int64_t cells) { to << cells << " cells total.\n"; }

  // The maps of an image asked for, as `maps` prints them, the cells named by their places.
  void gridmaps(const gridresult& r, bool pi, bool incl, bool phi) {
    if (pi) writegridmap("The projection map pi:\n", r, r.pi);
    if (incl) writegridmap("The inclusion map incl:\n", r, r.incl);
    if (phi) writegridmap("The homology gradient vector field phi:\n", r, r.phi);
  }

  // The generators of an image, as `generators` prints them.
  void gridgenerators(const gridresult& r) {
    to << "Homology representants (ordered by dimension):\n";
    // The order of printorder(), a pass a dimension: a sorted copy would add to the peak.
    const gridcomplex& G = r.grid();
    long long k = 0;
    for (int q = 0; q <= G.dimension(); ++q)
      for (const std::uint64_t g : r.generators)
        if (G.dim(g) == q) block << "gen_" << k++ << ": " << gridinputcell{&r, g} << "\n";
    block.flush();
  }

  // Writes what is still in the block.
  void flush() { block.flush(); }

 private:
  void writegridmap(const char* title, const gridresult& r, const gridmap& m) {
    to << title;
    for (const auto& [x, image] : m) {
      block << gridinputcell{&r, x} << " -> ";
      for (std::size_t k = 0; k < image.size(); ++k)
        block << (k ? "+" : "") << gridinputcell{&r, image[k]};
      block << "\n";
    }
    block.flush();
  }

  teestream& to;
  blockwriter block;  // flushed when the printer goes, on an error too
};

}  // namespace quarn::homology
