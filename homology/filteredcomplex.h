#pragma once
// The finite cell complex on which the homology algorithms work: the cells read from the input,
// completed by all their faces, in one linear order (the filter) in which every face comes before
// each cell of which it is a face.
//
// The cells live in a hashset in insertion order. A cell's filter number is derived from its
// element number: with `size` cells, element k has filter number size - 1 - k, so the cell
// appended last has filter number 0 and the first cell of the input file the highest. The
// algorithms read the complex in increasing filter order, the reverse of the insertion order.
//
// Once `addboundaries` has returned: the complex is closed under faces, every face of a cell has
// a lower filter number than the cell, and no cell occurs twice.

#include "containers/hashset.h"

namespace quarn::homology {

template <class celltype>
class filteredcomplex {
 public:
  filteredcomplex() : cells(1024) {}

  int size() const { return cells.size(); }
  bool empty() const { return cells.empty(); }

  // Appends c unless it is present; returns its element number (not its filter number).
  int add(const celltype& c) { return cells.insert(c); }

  // The cell with filter number n. The reference stays valid while cells are appended.
  const celltype& cell(int n) const {
    if (n >= cells.size()) throw "Wrong number of a cell in a filtered complex.";
    return cells.element(cells.size() - 1 - n);
  }

  // The filter number of c, or -1 if c is not in the complex. One hashed lookup.
  int number(const celltype& c) const {
    const int k = cells.find(c);
    return k < 0 ? -1 : cells.size() - 1 - k;
  }

  // Closes the complex under faces, breadth first: missing faces are appended behind everything
  // present, in face order, and processed in their turn. A face already present with a lower
  // element number than its cell would come after the cell in the filter: that input is
  // rejected. Costs one hashed lookup per face. `progress`, if given, is called with the number
  // of cells processed every 65536 cells.
  void addboundaries(void (*progress)(int) = nullptr) {
    for (int i = 0; i < cells.size(); ++i) {
      if (progress && i > 0 && (i & 0xFFFF) == 0) progress(i);
      const celltype& c = cells.element(i);  // items never move, so this survives the appends
      const int faces = c.facecount();
      for (int j = 0; j < faces; ++j)
        if (cells.insert(c.face(j)) < i) throw "Boundary cell appears too early in the filter.";
    }
  }

 private:
  hashset<celltype> cells;
};

}  // namespace quarn::homology
