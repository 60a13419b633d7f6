#pragma once
// Linear maps between chains of numbered cells over Z_2, stored column by column: the domain in
// the order in which entries were created, the image of each as a `numberchain`, and for every
// cell number the number of its entry, so that finding an entry is one indexed load. A cell
// outside the domain has the empty image; an entry may hold an empty image, and every operation
// treats it like an absent cell. Removing an entry gives the last entry (cell and image) its
// number, as with `chainmap`.
//
// Images are stored in one growing array: a reference to an image stays valid until an entry is
// created or removed.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "containers/compactchain.h"
#include "support/stopcheck.h"

namespace quarn::homology {

class numbermap {
 public:
  // Number of entries, empty images included.
  int size() const { return static_cast<int>(cells.size()); }
  std::uint32_t entrycell(int k) const { return cells[static_cast<std::size_t>(k)]; }
  const numberchain& entryimage(int k) const { return images[static_cast<std::size_t>(k)]; }

  // The entry number of cell c, or -1.
  int find(std::uint32_t c) const { return c < entryof.size() ? entryof[c] : -1; }

  // The image of c, read in place; the empty chain if c has no entry.
  const numberchain& imageof(std::uint32_t c) const {
    static const numberchain none;
    const int k = find(c);
    return k < 0 ? none : images[static_cast<std::size_t>(k)];
  }

  // The writable image of c, creating an empty entry for c if it has none.
  numberchain& image(std::uint32_t c) { return images[static_cast<std::size_t>(entry(c))]; }

  // image(c) += ch; c gets an entry if it has none. ch may be an image of this map.
  void add(std::uint32_t c, const numberchain& ch) {
    if (find(c) < 0 && within(ch)) {
      const numberchain copy(ch);  // creating the entry may move the images
      image(c).add(copy);
      return;
    }
    image(c).add(ch);
  }
  // image(c) += d.
  void add(std::uint32_t c, std::uint32_t d) { image(c).toggle(d); }
  // this += m, entry by entry in m's order, skipping m's empty images.
  void add(const numbermap& m) {
    if (&m == this) {  // m + m = 0
      for (numberchain& x : images) x.clear();
      return;
    }
    for (int k = 0; k < m.size(); ++k)
      if (!m.entryimage(k).empty()) add(m.entrycell(k), m.entryimage(k));
  }

  // Drops the entry of c (if any); the last entry moves into its number.
  void remove(std::uint32_t c) {
    const int k = find(c);
    if (k < 0) return;
    const std::size_t last = cells.size() - 1;
    const std::size_t at = static_cast<std::size_t>(k);
    if (at != last) {
      cells[at] = cells[last];
      entryof[cells[at]] = k;
      images[at].swap(images[last]);
    }
    cells.pop_back();
    images.pop_back();
    entryof[c] = -1;
  }

  // result += the images of the cells of `chain` (any range of cell numbers), in its order.
  template <class range>
  void applyto(const range& chain, numberchain& result) const {
    for (const std::uint32_t x : chain) {
      const int k = find(x);
      if (k >= 0) result.add(images[static_cast<std::size_t>(k)]);
    }
  }
  // The image of a chain: the sum of the images of its cells, in the chain's order.
  template <class range>
  numberchain apply(const range& chain) const {
    numberchain result;
    applyto(chain, result);
    return result;
  }

  // this += the identity on the cells 0 .. n - 1, in this order.
  void addidentity(int n) {
    for (int c = 0; c < n; ++c) add(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c));
  }
  // this += the identity on the cells of H, in H's order.
  void addidentity(const numberchain& H) {
    for (const std::uint32_t c : H) add(c, c);
  }

 private:
  int entry(std::uint32_t c) {
    if (c >= entryof.size()) {
      const std::size_t wanted = static_cast<std::size_t>(c) + 1;
      entryof.resize(std::max(wanted, entryof.size() + entryof.size() / 2), -1);
    }
    std::int32_t& k = entryof[c];
    if (k < 0) {
      k = static_cast<std::int32_t>(cells.size());
      cells.push_back(c);
      images.emplace_back();
    }
    return k;
  }

  bool within(const numberchain& ch) const {
    std::less<const numberchain*> before;
    return !images.empty() && !before(&ch, images.data()) &&
           before(&ch, images.data() + images.size());
  }

  std::vector<std::uint32_t> cells;   // entry k is the cell cells[k]
  std::vector<numberchain> images;    // images[k] is the image of entry k
  std::vector<std::int32_t> entryof;  // the entry of each cell number, -1 for none
};

// Equal as sets: the same size and every element of a in b; the order is ignored.
inline bool sameset(const numberchain& a, const numberchain& b) {
  if (a.size() != b.size()) return false;
  for (const std::uint32_t x : a)
    if (!b.contains(x)) return false;
  return true;
}

// The map a after b: b's entries in b's order, without those whose image a sends to 0.
inline numbermap compose(const numbermap& a, const numbermap& b) {
  numbermap result;
  numberchain r;
  for (int k = 0; k < b.size(); ++k) {
    poll();
    r.clear();
    a.applyto(b.entryimage(k), r);
    // The entry is new and r's cells are distinct, so taking r over keeps its order exactly as
    // adding it cell by cell would.
    if (!r.empty()) result.image(b.entrycell(k)).swap(r);
  }
  return result;
}

// Equality of linear maps: entries with empty images are ignored, images compare as sets.
inline bool operator==(const numbermap& a, const numbermap& b) {
  auto covered = [](const numbermap& x, const numbermap& y) {
    for (int k = 0; k < x.size(); ++k) {
      const numberchain& image = x.entryimage(k);
      if (!image.empty() && !sameset(y.imageof(x.entrycell(k)), image)) return false;
    }
    return true;
  };
  return covered(a, b) && covered(b, a);
}
inline bool operator!=(const numbermap& a, const numbermap& b) { return !(a == b); }

// The text of a chain of a complex K: the cells in element order joined by "+". Written as one
// item, so that a channel flushes once per chain.
template <class complex>
struct chaintext {
  const complex& K;
  const numberchain& chain;
};
template <class complex>
std::ostream& operator<<(std::ostream& out, const chaintext<complex>& t) {
  bool first = true;
  for (const std::uint32_t x : t.chain) {
    if (!first) out << "+";
    first = false;
    out << t.K.cell(static_cast<int>(x));
  }
  return out;
}
template <class complex>
chaintext<complex> written(const complex& K, const numberchain& chain) {
  return {K, chain};
}

// The text of a map: one line "cell -> image" per entry with a non-empty image, in entry order.
template <class complex>
struct maptext {
  const complex& K;
  const numbermap& map;
};
template <class complex>
std::ostream& operator<<(std::ostream& out, const maptext<complex>& t) {
  for (int k = 0; k < t.map.size(); ++k) {
    const numberchain& image = t.map.entryimage(k);
    if (image.empty()) continue;
    out << t.K.cell(static_cast<int>(t.map.entrycell(k))) << " -> " << written(t.K, image) << "\n";
  }
  return out;
}
template <class complex>
maptext<complex> written(const complex& K, const numbermap& map) {
  return {K, map};
}

}  // namespace quarn::homology
