#pragma once
// A list of (non-owned) sparse matrices to which a matrix forwards its elementary operations.
// The array of pointers fits exactly, as the arrays of a chain do: lists are short and filled once
// when a chain complex is built. Besides indexed access the list has a built-in cursor (`next`)
// for one traversal at a time; the matrix itself walks its lists by index, so an error thrown in
// the middle of a forwarded operation leaves no traversal half done.

namespace quarn::homology {

class sparsematrix;

class matrixlist {
 public:
  matrixlist() = default;
  matrixlist(const matrixlist&) = delete;
  matrixlist& operator=(const matrixlist&) = delete;
  ~matrixlist() { delete[] items; }

  // Appends m, reallocating the array to the new count. O(count). A failed allocation is the
  // runtime's std::bad_alloc: the lists are set up once, before any large allocation.
  void append(sparsematrix* m) {
    sparsematrix** fresh = new sparsematrix*[count + 1];
    for (int i = 0; i < count; ++i) fresh[i] = items[i];
    fresh[count] = m;
    delete[] items;
    items = fresh;
    ++count;
  }

  // The item at the cursor, advancing it; at the end nullptr, and the cursor goes back to 0.
  sparsematrix* next() {
    if (cursor >= count) {
      cursor = 0;
      return nullptr;
    }
    return items[cursor++];
  }

  // The number of items.
  int size() const { return count; }

  // Item i; i must be in 0 .. size()-1.
  sparsematrix* operator[](int i) const { return items[i]; }

 private:
  int count = 0;
  int cursor = 0;
  sparsematrix** items = nullptr;
};

}  // namespace quarn::homology
