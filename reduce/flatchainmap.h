#pragma once
// A map from cell numbers to chains of cell numbers, kept flat: the entries in the order they were
// added, and their images one after the other in one array. It carries the results of a homology
// algorithm on a Morse complex into the composition back to the complex, and the composed maps
// out of it, without one heap object per cell.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cells/complexinterface.h"
#include "reduce/compactoffsets.h"

namespace quarn::homology {

class flatchainmap {
 public:
  // Appends the entry `cell` with the image [first, last); an entry added twice is kept twice
  // (the callers add every cell once).
  template <class iterator>
  void add(std::uint32_t cell, iterator first, iterator last) {
    if (starts.size() == 0) starts.push_back(0);
    entries.push_back(cell);
    elements.insert(elements.end(), first, last);
    starts.push_back(elements.size());
  }
  void add(std::uint32_t cell, const std::vector<std::uint32_t>& image) {
    add(cell, image.begin(), image.end());
  }

  // Room for `n` more entries with `images` more elements in all (one each if not given), so that
  // a known size takes no growth spare.
  void reserve(int n) { reserve(n, static_cast<std::size_t>(n)); }
  void reserve(int n, std::size_t images) {
    const auto more = static_cast<std::size_t>(n);
    entries.reserve(entries.size() + more);
    starts.reserve((starts.size() == 0 ? 1 : starts.size()) + more);
    elements.reserve(elements.size() + images);
  }

  // Gives back the room beyond the entries held, for a map that is complete.
  void shrink() {
    entries.shrink_to_fit();
    starts.shrink();
    elements.shrink_to_fit();
  }

  // The number of entries, the cell of entry k and its image.
  int size() const { return static_cast<int>(entries.size()); }
  std::uint32_t entry(int k) const { return entries[static_cast<std::size_t>(k)]; }
  facerange image(int k) const {
    const std::uint32_t* base = elements.data();
    return {base + starts[static_cast<std::size_t>(k)],
            base + starts[static_cast<std::size_t>(k) + 1]};
  }

 private:
  std::vector<std::uint32_t> entries;
  compactoffsets starts;  // image of entry k: elements[starts[k] .. starts[k + 1])
  std::vector<std::uint32_t> elements;
};

// A homology gradient vector field in cell numbers: the generators in their order, and the maps
// pi, incl and phi (a cell without an entry has the empty image).
struct flatfield {
  std::vector<std::uint32_t> H;
  flatchainmap pi, incl, phi;
};

}  // namespace quarn::homology
