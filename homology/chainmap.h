#pragma once
// Linear maps between chains over Z_2, stored column by column: a domain set of cells, in the
// order in which their entries were created, and the image chain of each. A cell outside the
// domain has the empty image; an entry may hold an empty image, and every operation treats such
// an entry exactly like an absent cell. Removing an entry mirrors the hashset rule: the last
// entry (cell and image) takes the freed number.

#include <ostream>
#include <utility>

#include "containers/hashset.h"
#include "containers/multitable.h"
#include "homology/cellchain.h"
#include "homology/filteredcomplex.h"

namespace quarn::homology {

template <class cell>
class chainmap {
 public:
  chainmap() : domain(1000), images(256) {}

  // image(c) += ch; c gets an entry if it has none.
  void add(const cell& c, const hashset<cell>& ch) { addchain(image(c), ch); }
  // image(c) += d.
  void add(const cell& c, const cell& d) { togglecell(image(c), d); }
  // this += m, entry by entry in m's order, skipping m's empty images.
  void add(const chainmap& m) {
    for (int k = 0; k < m.size(); ++k)
      if (!m.entryimage(k).empty()) add(m.entrycell(k), m.entryimage(k));
  }

  // Drops the entry of c (if any); the last entry moves into its number.
  void remove(const cell& c) {
    const int k = domain.find(c);
    if (k < 0) return;
    domain.erasenumber(k);
    images[k] = cellchain<cell>();
    const int last = domain.size();
    if (k != last) images[k].swap(images[last]);
  }

  // The writable image of c, creating an empty entry for c if it has none. The reference stays
  // valid while the map grows.
  cellchain<cell>& image(const cell& c) { return images[domain.insert(c)]; }

  // The image of c, read in place (valid while the map is not changed); empty if c has no
  // entry. A caller that needs a copy takes one.
  const cellchain<cell>& imageof(const cell& c) const {
    static const cellchain<cell> none;
    const int k = domain.find(c);
    if (k < 0) return none;
    return readimages()[k];
  }

  // The image of a chain: the sum of the images of its cells, in the chain's order.
  cellchain<cell> apply(const hashset<cell>& ch) const {
    cellchain<cell> result;
    for (int i = 0; i < ch.size(); ++i) {
      const int k = domain.find(ch.element(i));
      if (k >= 0) addchain(result, readimages()[k]);
    }
    return result;
  }

  // Number of entries, empty images included.
  int size() const { return domain.size(); }
  const cell& entrycell(int k) const { return domain.element(k); }
  const cellchain<cell>& entryimage(int k) const {
    (void)domain.element(k);  // range check
    return readimages()[k];
  }

  // this += the identity on every cell of K, in filter order.
  void addidentity(const filteredcomplex<cell>& K) {
    for (int n = 0; n < K.size(); ++n) add(K.cell(n), K.cell(n));
  }
  // this += the identity on the cells of H, in H's order.
  void addidentity(const hashset<cell>& H) {
    for (int n = 0; n < H.size(); ++n) add(H.element(n), H.element(n));
  }

 private:
  const multitable<cellchain<cell>>& readimages() const { return images; }

  hashset<cell> domain;
  multitable<cellchain<cell>> images;  // images[k] is the image of domain cell k; empty beyond
};

// The map a after b: b's entries in b's order, without those whose image a sends to 0.
template <class cell>
chainmap<cell> compose(const chainmap<cell>& a, const chainmap<cell>& b) {
  chainmap<cell> result;
  for (int k = 0; k < b.size(); ++k) {
    cellchain<cell> r = a.apply(b.entryimage(k));
    // The entry is new and b's cells are distinct, so taking r over keeps r's order exactly as
    // adding it cell by cell would.
    if (!r.empty()) result.image(b.entrycell(k)).swap(r);
  }
  return result;
}

// Equality of linear maps: entries with empty images are ignored, images compare as sets.
template <class cell>
bool operator==(const chainmap<cell>& a, const chainmap<cell>& b) {
  auto covered = [](const chainmap<cell>& x, const chainmap<cell>& y) {
    for (int k = 0; k < x.size(); ++k) {
      const cellchain<cell>& image = x.entryimage(k);
      if (image.empty()) continue;
      if (y.imageof(x.entrycell(k)) != image) return false;
    }
    return true;
  };
  return covered(a, b) && covered(b, a);
}

template <class cell>
bool operator!=(const chainmap<cell>& a, const chainmap<cell>& b) {
  return !(a == b);
}

// One line "cell -> image" per entry with a non-empty image, in entry order.
template <class cell>
std::ostream& operator<<(std::ostream& out, const chainmap<cell>& m) {
  for (int k = 0; k < m.size(); ++k) {
    const cellchain<cell>& image = m.entryimage(k);
    if (image.empty()) continue;
    out << m.entrycell(k) << " -> " << image << "\n";
  }
  return out;
}

// bd += the boundary map of K: every cell of positive dimension, in increasing filter order, maps
// to its faces in face order. A worklist catches faces that were not processed before their cell
// (it stays empty on a complex whose filter puts faces first).
template <class cell>
void boundarymap(const filteredcomplex<cell>& K, chainmap<cell>& bd) {
  hashset<cell> worklist(0);
  const int n = K.size();
  int i = 0;
  for (;;) {
    const bool fromcomplex = i < n;
    if (!fromcomplex && worklist.empty()) break;
    const int w = worklist.size() - 1;
    // Items of a hashset never move while it grows, so the reference survives the appends.
    const cell& s = fromcomplex ? K.cell(i) : worklist.element(w);
    const int faces = s.facecount();
    for (int j = 0; j < faces; ++j) {
      cell r = s.face(j);
      if (r.facecount() > 0 && bd.image(r).empty()) worklist.insert(r);
      bd.add(s, r);
    }
    if (fromcomplex)
      ++i;
    else
      worklist.erasenumber(w);
  }
}

}  // namespace quarn::homology
