#pragma once
// A chain over Z_2 of cell numbers (or of pairs of them, packed in 64 bits): the elements in one
// contiguous array in element order, and, from 30 elements on, a hash index over them, so that a
// toggle is one probe into a small table of 32-bit positions.
//
// Toggling rule, the same as that of `hashset`, on which every printed order rests: an absent
// element is appended; removing element n gives the former last element the number n and changes
// no other number.
//
// The index is open addressing with linear probing over a power-of-two table of element
// positions + 1 (0 marks an empty slot); removals shift the following entries back, so no removed
// marks pile up. It is built when the chain reaches 30 elements and dropped when it falls to 14.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace quarn::homology {

// The hash of an element, all of whose bits count: Fibonacci hashing, the top bits of the product
// with 2^32 or 2^64 over the golden ratio. For a pair (a << 32 | b) the two numbers enter
// asymmetrically, so (a, b) and (b, a) differ.
inline std::uint32_t compacthash(std::uint32_t x) { return x * 0x9E3779B9u; }
inline std::uint32_t compacthash(std::uint64_t x) {
  x ^= x >> 31;
  return static_cast<std::uint32_t>((x * 0x9E3779B97F4A7C15ull) >> 32);
}

template <class T>
class compactchain {
  static_assert(std::is_same<T, std::uint32_t>::value || std::is_same<T, std::uint64_t>::value,
                "a compact chain holds cell numbers or pairs of them");

 public:
  compactchain() = default;
  // The chain holding the one element x.
  explicit compactchain(T x) { toggle(x); }
  compactchain(const compactchain& other) { copyfrom(other); }
  compactchain(compactchain&& other) noexcept { swap(other); }
  compactchain& operator=(const compactchain& other) {
    if (this != &other) {
      if (other.count <= capacity && other.count < indexfrom) {
        // Reuses the array: copies into scratch chains allocate nothing once they are big enough.
        dropindex();
        std::copy(other.items, other.items + other.count, items);
        count = other.count;
      } else {
        compactchain copy(other);
        swap(copy);
      }
    }
    return *this;
  }
  compactchain& operator=(compactchain&& other) noexcept {
    if (this != &other) {
      compactchain gone(std::move(*this));
      swap(other);
    }
    return *this;
  }
  ~compactchain() {
    std::free(items);
    std::free(slots);
  }

  void swap(compactchain& other) noexcept {
    std::swap(items, other.items);
    std::swap(count, other.count);
    std::swap(capacity, other.capacity);
    std::swap(slots, other.slots);
    std::swap(bits, other.bits);
  }

  int size() const { return static_cast<int>(count); }
  bool empty() const { return count == 0; }
  // Element number k, 0 <= k < size() (unchecked).
  T operator[](int k) const { return items[k]; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }

  // The number of x, or -1 if x is absent.
  int find(T x) const {
    if (!slots) {
      for (std::uint32_t k = 0; k < count; ++k)
        if (items[k] == x) return static_cast<int>(k);
      return -1;
    }
    const std::uint32_t v = slots[locate(x)];
    return static_cast<int>(v) - 1;
  }
  bool contains(T x) const { return find(x) >= 0; }

  // Adds x modulo 2: removes it if present (the last element takes its number), appends it
  // otherwise. One search.
  void toggle(T x) {
    if (!slots) {
      for (std::uint32_t k = 0; k < count; ++k) {
        if (items[k] == x) {
          items[k] = items[--count];
          if (count == 0 && capacity > 64) release();  // an emptied large chain frees its array
          return;
        }
      }
      append(x);
      if (count >= indexfrom) buildindex(count);
      return;
    }
    const std::uint32_t s = locate(x);
    const std::uint32_t v = slots[s];
    if (v != 0) {
      removeslot(s);
      const std::uint32_t n = v - 1;
      --count;
      if (n != count) {
        const T last = items[count];
        slots[locate(last)] = n + 1;
        items[n] = last;
      }
      if (count <= indexto) dropindex();
      return;
    }
    if ((count + 1) * 2 > (1u << bits)) {  // keeps the load at or below one half
      append(x);
      buildindex(count);
      return;
    }
    append(x);
    slots[s] = count;
  }

  // this += other, toggling other's elements in their order; x + x = 0.
  void add(const compactchain& other) {
    if (&other == this) {
      clear();
      return;
    }
    for (std::uint32_t k = 0; k < other.count; ++k) toggle(other.items[k]);
  }

  // Empties the chain; a small array is kept for reuse.
  void clear() {
    count = 0;
    dropindex();
    if (capacity > 64) release();
  }

  // Frees the index and the spare capacity: for a chain that from now on is only read. Changes
  // nothing else; a later toggle rebuilds what it needs.
  void shrink() {
    dropindex();
    if (count == capacity) return;
    if (count == 0) {
      release();
      return;
    }
    T* fresh = static_cast<T*>(std::realloc(items, count * sizeof(T)));
    if (fresh) {  // a failed shrink keeps the larger array, which is just as good
      items = fresh;
      capacity = count;
    }
  }

  // Whether the hash index is in use, for tests.
  bool hashed() const { return slots != nullptr; }

 private:
  static constexpr std::uint32_t indexfrom = 30;
  static constexpr std::uint32_t indexto = 14;

  // The slot of x, or the empty slot where its probe sequence ends.
  std::uint32_t locate(T x) const {
    const std::uint32_t mask = (1u << bits) - 1;
    std::uint32_t s = compacthash(x) >> (32 - bits);
    for (;;) {
      const std::uint32_t v = slots[s];
      if (v == 0 || items[v - 1] == x) return s;
      s = (s + 1) & mask;
    }
  }

  // Empties slot s and moves back every entry behind it that would otherwise be cut off from its
  // home slot.
  void removeslot(std::uint32_t s) {
    const std::uint32_t mask = (1u << bits) - 1;
    std::uint32_t hole = s;
    std::uint32_t t = s;
    for (;;) {
      t = (t + 1) & mask;
      const std::uint32_t v = slots[t];
      if (v == 0) break;
      const std::uint32_t home = compacthash(items[v - 1]) >> (32 - bits);
      // The entry may move into the hole unless its home lies cyclically in (hole, t].
      if (((t - home) & mask) >= ((t - hole) & mask)) {
        slots[hole] = v;
        hole = t;
      }
    }
    slots[hole] = 0;
  }

  void append(T x) {
    if (count == capacity) grow();
    items[count++] = x;
  }

  void grow() {
    const std::uint64_t wanted = capacity < 4 ? 4 : static_cast<std::uint64_t>(capacity) * 3 / 2;
    if (wanted > 0x7FFFFFFFu) throw "Too many elements in a chain.";
    T* fresh = static_cast<T*>(std::realloc(items, wanted * sizeof(T)));
    if (!fresh) throw "Not enough memory for a chain.";
    items = fresh;
    capacity = static_cast<std::uint32_t>(wanted);
  }

  // A fresh index for n elements, with at least twice as many slots.
  void buildindex(std::uint32_t n) {
    int b = 6;
    while ((1u << b) < 2 * n) ++b;
    if (b > 31) throw "Too many elements in a chain.";
    std::uint32_t* fresh = static_cast<std::uint32_t*>(std::calloc(1u << b, sizeof(std::uint32_t)));
    if (!fresh) throw "Not enough memory for a chain.";
    std::free(slots);
    slots = fresh;
    bits = b;
    for (std::uint32_t k = 0; k < count; ++k) slots[locate(items[k])] = k + 1;
  }

  void dropindex() {
    std::free(slots);
    slots = nullptr;
    bits = 0;
  }

  void release() {
    std::free(items);
    items = nullptr;
    capacity = 0;
  }

  void copyfrom(const compactchain& other) {
    if (other.count == 0) return;
    items = static_cast<T*>(std::malloc(other.count * sizeof(T)));
    if (!items) throw "Not enough memory for a chain.";
    std::memcpy(items, other.items, other.count * sizeof(T));
    count = capacity = other.count;
    if (other.slots) buildindex(count);
  }

  T* items = nullptr;
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
  std::uint32_t* slots = nullptr;  // the index, 2^bits slots, or none
  int bits = 0;
};

// The chains of the algorithms: cell numbers, and pairs of them for the A-W step.
using numberchain = compactchain<std::uint32_t>;
using pairchain = compactchain<std::uint64_t>;

}  // namespace quarn::homology
