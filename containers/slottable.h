#pragma once
// The hash table of a `hashset`: one flat array of ints, since it is rebuilt as a whole and hands
// out no references, so it needs none of the paged table's guarantees; a search then reads a slot
// with a single indexed load.

#include <algorithm>
#include <new>
#include <utility>

namespace quarn::homology {

class slottable {
 public:
  slottable() = default;
  slottable(const slottable& other) { copyfrom(other); }
  slottable(slottable&& other) noexcept { swap(other); }
  slottable& operator=(const slottable& other) {
    if (this != &other) {
      slottable copy(other);
      swap(copy);
    }
    return *this;
  }
  slottable& operator=(slottable&& other) noexcept {
    if (this != &other) {
      slottable gone(std::move(*this));
      swap(other);
    }
    return *this;
  }
  ~slottable() { delete[] slots; }

  // Makes the table n entries of `value`, reusing the array when it has that length already.
  void reset(int n, int value) {
    if (n != length) {
      int* fresh = n > 0 ? new (std::nothrow) int[n] : nullptr;
      if (n > 0 && !fresh) throw "Too little mem for a piece.";
      delete[] slots;
      slots = fresh;
      length = n;
    }
    std::fill(slots, slots + length, value);
  }

  // Entry i, for 0 <= i < size() (unchecked).
  int& operator[](int i) { return slots[i]; }
  int operator[](int i) const { return slots[i]; }
  int size() const { return length; }
  // The entries as an array (nullptr while the table is empty).
  const int* data() const { return slots; }

  void swap(slottable& other) noexcept {
    std::swap(slots, other.slots);
    std::swap(length, other.length);
  }

 private:
  void copyfrom(const slottable& other) {
    if (other.length == 0) return;
    slots = new (std::nothrow) int[other.length];
    if (!slots) throw "Too little mem for a piece.";
    length = other.length;
    std::copy(other.slots, other.slots + length, slots);
  }

  int* slots = nullptr;
  int length = 0;
};

}  // namespace quarn::homology
