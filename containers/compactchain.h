#pragma once
// A chain over Z_2 of cell numbers (or of pairs of them, packed in 64 bits): the elements in one
// contiguous array in element order, and, from 30 elements on, a hash index over them, so that a
// toggle is one probe into a small table of 16- or 32-bit positions.
//
// Toggling rule, the same as that of `hashset`, on which every printed order rests: an absent
// element is appended; removing element n gives the former last element the number n and changes
// no other number.
//
// The index is open addressing with linear probing over a table of element positions + 1 (0 marks
// an empty slot), 16-bit while the chain is short enough, else 32-bit. The table size is any
// number (the home slot is the hash scaled to it), so that it follows the chain closely: built at
// 9/4 times the elements, rebuilt at a load of 3/4 and when the load falls below 1/4. Removals
// shift the following entries back, so no removed marks pile up. The index is built when the
// chain reaches 30 elements and dropped when it falls to 14. The array gives back its spare room
// when a chain falls below 5/8 of it, since chains that toggle much rise and fall.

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
    std::swap(nslots, other.nslots);
    std::swap(wide, other.wide);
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
    const std::uint32_t v =
        wide ? findin(table<std::uint32_t>(), x) : findin(table<std::uint16_t>(), x);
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
    if (wide)
      toggleindexed(table<std::uint32_t>(), x);
    else
      toggleindexed(table<std::uint16_t>(), x);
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
    resize(count);
  }

  // Whether the hash index is in use, for tests.
  bool hashed() const { return slots != nullptr; }

 private:
  static constexpr std::uint32_t indexfrom = 30;
  static constexpr std::uint32_t indexto = 14;
  static constexpr std::uint32_t narrowlimit = 0xFFFF;  // the most elements of a 16-bit index

  template <class S>
  S* table() const {
    return static_cast<S*>(slots);
  }

  // The home slot of x: its hash scaled to the table size.
  std::uint32_t home(T x) const {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(compacthash(x)) * nslots) >> 32);
  }

  // The slot of x, or the empty slot where its probe sequence ends.
  template <class S>
  std::uint32_t locate(const S* t, T x) const {
    std::uint32_t s = home(x);
    for (;;) {
      const std::uint32_t v = t[s];
      if (v == 0 || items[v - 1] == x) return s;
      if (++s == nslots) s = 0;
    }
  }
  template <class S>
  std::uint32_t findin(const S* t, T x) const {
    return t[locate(t, x)];
  }

  template <class S>
  void toggleindexed(S* t, T x) {
    const std::uint32_t s = locate(t, x);
    const std::uint32_t v = t[s];
    if (v != 0) {
      removeslot(t, s);
      const std::uint32_t n = v - 1;
      --count;
      if (n != count) {
        const T last = items[count];
        t[locate(t, last)] = static_cast<S>(n + 1);
        items[n] = last;
      }
      if (count <= indexto) {
        dropindex();
      } else if (count * 4 < nslots) {
        buildindex(count);
      }
      if (capacity > 64 && count < capacity / 8 * 5) resize(count + count / 4);
      return;
    }
    append(x);
    if (static_cast<std::uint64_t>(count) * 4 > static_cast<std::uint64_t>(nslots) * 3 ||
        (!wide && count > narrowlimit)) {
      buildindex(count);  // keeps the load at or below three quarters
      return;
    }
    t[s] = static_cast<S>(count);
  }

  // Empties slot s and moves back every entry behind it that would otherwise be cut off from its
  // home slot.
  template <class S>
  void removeslot(S* t, std::uint32_t s) {
    const std::uint32_t n = nslots;
    std::uint32_t hole = s;
    std::uint32_t at = s;
    for (;;) {
      if (++at == n) at = 0;
      const std::uint32_t v = t[at];
      if (v == 0) break;
      const std::uint32_t h = home(items[v - 1]);
      // The entry may move into the hole unless its home lies cyclically in (hole, at].
      const std::uint32_t fromhome = at >= h ? at - h : at + n - h;
      const std::uint32_t fromhole = at >= hole ? at - hole : at + n - hole;
      if (fromhome >= fromhole) {
        t[hole] = static_cast<S>(v);
        hole = at;
      }
    }
    t[hole] = 0;
  }

  void append(T x) {
    if (count == capacity) grow();
    items[count++] = x;
  }

  void grow() {
    const std::uint64_t wanted = capacity < 4 ? 4 : static_cast<std::uint64_t>(capacity) * 5 / 4;
    if (wanted > 0x7FFFFFFFu) throw "Too many elements in a chain.";
    resize(static_cast<std::uint32_t>(wanted));
  }

  // Sets the capacity to n >= count.
  void resize(std::uint32_t n) {
    T* fresh = static_cast<T*>(std::realloc(items, static_cast<std::size_t>(n) * sizeof(T)));
    if (!fresh) {
      if (n < capacity) return;  // a failed shrink keeps the larger array, which is just as good
      throw "Not enough memory for a chain.";
    }
    items = fresh;
    capacity = n;
  }

  // A fresh index for n elements, with 9/4 times as many slots (at least 64).
  void buildindex(std::uint32_t n) {
    const std::uint64_t size = std::max<std::uint64_t>(64, static_cast<std::uint64_t>(n) * 9 / 4);
    if (size > 0xFFFFFFFFu) throw "Too many elements in a chain.";
    const bool w = size * 3 / 4 > narrowlimit;
    void* fresh = std::calloc(size, w ? sizeof(std::uint32_t) : sizeof(std::uint16_t));
    if (!fresh) throw "Not enough memory for a chain.";
    std::free(slots);
    slots = fresh;
    nslots = static_cast<std::uint32_t>(size);
    wide = w;
    if (wide)
      fill(table<std::uint32_t>());
    else
      fill(table<std::uint16_t>());
  }
  template <class S>
  void fill(S* t) {
    for (std::uint32_t k = 0; k < count; ++k) t[locate(t, items[k])] = static_cast<S>(k + 1);
  }

  void dropindex() {
    std::free(slots);
    slots = nullptr;
    nslots = 0;
    wide = false;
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
  void* slots = nullptr;  // the index, nslots entries of 16 or 32 bits, or none
  std::uint32_t nslots = 0;
  bool wide = false;
};

// The chains of the algorithms: cell numbers, and pairs of them for the A-W step.
using numberchain = compactchain<std::uint32_t>;
using pairchain = compactchain<std::uint64_t>;

}  // namespace quarn::homology
