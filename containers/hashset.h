#pragma once
// The set type of the whole system: elements kept in insertion order in a multitable, each with a
// number (its position). Small sets are searched linearly; from 30 elements on an open-addressing
// table with double hashing, whose entries are element numbers, finds them.
//
// Numbering rule, relied upon everywhere (filter numbers, the order of printed chains, which
// generator an algorithm kills): elements keep the numbers `insert` gave them until a removal;
// removing element n gives the former last element the number n and changes no other number.
//
// The element type supplies equality and the free functions `hashvalue` and `hashstep` (found by
// argument-dependent lookup), both 32-bit ints.

#include <climits>
#include <cstdint>
#include <utility>

#include "containers/multitable.h"
#include "containers/primes.h"
#include "containers/slottable.h"

namespace quarn::homology {

// The hash functions of a plain integer, from which the cells build theirs.
inline int hashvalue(int x) { return x; }
inline int hashstep(int x) {
  return static_cast<int>((static_cast<std::uint32_t>(x) ^ 0xFA5A75A7u) << 8);
}

template <class T>
class hashset {
 public:
  // The most elements a set holds: its table keeps half as many free slots again, and a table
  // has at most INT_MAX slots. Appending beyond fails with "Too many elements in a set.".
  static constexpr int maxsize = (INT_MAX - 20) / 3 * 2;

  // An empty set; s sizes the pieces of the element table (30 if s <= 0). The hash table is made
  // by the first rebuild, when the set reaches 30 elements.
  explicit hashset(int s = 0) : items(s > 0 ? s : 30), slots(s + (s >> 2) + 137) {}

  // Exchanges all fields of the two sets in constant time.
  void swap(hashset& other) noexcept {
    std::swap(count, other.count);
    items.swap(other.items);
    std::swap(hashing, other.hashing);
    std::swap(slots, other.slots);
    std::swap(tombstones, other.tombstones);
    table.swap(other.table);
  }

  // The number of e, after appending it if it was absent. Constant time once hashing is on.
  int insert(const T& e) {
    if (hashing) {
      if (slots - tombstones < count + (count >> 1) + 19) rebuild();
      int removed = -1;
      int s = locate(e, &removed);
      int v = table[s];
      if (v >= 0) return v;
      if (count >= maxsize) throw "Too many elements in a set.";
      if (removed >= 0) s = removed;  // reusing a removed mark leaves `tombstones` unchanged
      table[s] = count;
      items[count] = e;
      return count++;
    }
    for (int i = 0; i < count; ++i)
      if (items[i] == e) return i;
    items[count] = e;
    ++count;
    if (count >= 30) {
      hashing = true;
      rebuild();
    }
    return count - 1;
  }

  // Appends e, which must not be present, without a search: for a caller that has told the new
  // elements apart itself. The hash table is left behind (hashing off) until `reindex` makes it
  // again; until then a search is linear.
  void appenddistinct(T&& e) {
    if (count >= maxsize) throw "Too many elements in a set.";
    items[count] = std::move(e);
    ++count;
    hashing = false;
  }

  // Makes the hash table afresh if the set has 30 elements or more and no table (after
  // `appenddistinct`); otherwise does nothing.
  void reindex() {
    if (hashing || count < 30) return;
    hashing = true;
    rebuild();
  }

  // Hands the elements over to `to` in constant time, element n as item n, and leaves this set
  // empty, without a table; `to`'s former items come here, as spare storage.
  void moveitems(multitable<T>& to) noexcept {
    items.swap(to);
    count = 0;
    hashing = false;
    tombstones = 0;
    slottable().swap(table);
  }

  // Adds e modulo 2: removes it if present (the last element takes its number), appends it
  // otherwise. The same as `find` followed by `erasenumber` or `insert`, with one search.
  void toggle(const T& e) {
    if (!hashing) {
      for (int i = 0; i < count; ++i) {
        if (items[i] == e) {
          removenumber(i);
          return;
        }
      }
      insert(e);
      return;
    }
    int removed = -1;
    int s = locate(e, &removed);
    const int v = table[s];
    if (v >= 0) {
      removefound(s, v);
      return;
    }
    if (slots - tombstones < count + (count >> 1) + 19) {
      insert(e);  // rebuilds first, then searches the new table
      return;
    }
    if (count >= maxsize) throw "Too many elements in a set.";
    if (removed >= 0) s = removed;
    table[s] = count;
    items[count] = e;
    ++count;
  }

  // The number of e, or -1 if e is absent.
  int find(const T& e) const {
    if (hashing) return readtable()[locate(e, nullptr)];
    for (int i = 0; i < count; ++i)
      if (readitems()[i] == e) return i;
    return -1;
  }

  bool contains(const T& e) const { return find(e) >= 0; }

  // A hint that e will be searched for soon: asks the processor to load the slot where its search
  // starts and, if that slot already names an element, the element. Changes nothing; lets a
  // caller with many searches ahead (closing a complex) overlap their memory accesses.
  void prefetch(const T& e) const {
    if (!hashing) return;
    const int s = startslot(e);
    const int v = readtable()[s];
    if (v < 0) return;
    prefetchaddress(&readitems()[v]);
    // The start slot is taken: should it hold another element, the search goes on to the next
    // slot of e's sequence, which is fetched too.
    int t = hashstep(e);
    if (t < 0) t = -(t + 1);
    const int next = s + t % (slots - 1) + 1;
    prefetchaddress(readtable().data() + (next >= slots ? next - slots : next));
  }
  void prefetchslot(const T& e) const {
    if (hashing) prefetchaddress(readtable().data() + startslot(e));
  }

  // Removes e (the last element takes its number); 0 if e was removed, -1 if it was absent.
  int erase(const T& e) {
    if (hashing) {
      int s = locate(e, nullptr);
      int n = table[s];
      if (n < 0) return -1;
      removefound(s, n);
      return 0;
    }
    for (int i = 0; i < count; ++i) {
      if (items[i] == e) {
        removenumber(i);
        return 0;
      }
    }
    return -1;
  }

  // Removes element number n (the last element takes its number); -1 if n is out of range.
  int erasenumber(int n) {
    if (n < 0 || n >= count) return -1;
    if (hashing)
      removefound(locate(items[n], nullptr), n);
    else
      removenumber(n);
    return 0;
  }

  // Element number n, read only; n must lie in 0 .. size() - 1.
  const T& element(int n) const {
    if (n < 0 || n >= count) throw "Trying to get an element out of range.";
    return readitems()[n];
  }

  int size() const { return count; }
  bool empty() const { return count == 0; }

  // The state of the hash table, for diagnostics and tests.
  bool hashed() const { return hashing; }
  int slotcount() const { return slots; }
  int tombstonecount() const { return tombstones; }
  // The removed marks now in the table (`tombstones` counts the marks made since the last
  // rebuild, including those reused since); 0 while hashing is off. Reads the whole table.
  int removedmarkcount() const {
    if (!hashing) return 0;
    int marks = 0;
    for (int s = 0; s < slots; ++s) marks += readtable()[s] == -2;
    return marks;
  }

 private:
  const multitable<T>& readitems() const { return items; }
  const slottable& readtable() const { return table; }

  static void prefetchaddress(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
  }

  // The first slot of e's probe sequence.
  int startslot(const T& e) const {
    int h = hashvalue(e);
    if (h < 0) h = -(h + 1);
    return h % slots;
  }

  // The slot that holds e, or the empty slot where the probe sequence of e ends. With `removed`
  // given, reports there the first removed mark met (-1 if none).
  int locate(const T& e, int* removed) const {
    if (!hashing) throw "Hashing is turned off.";
    int s = startslot(e);
    if (removed) *removed = -1;
    int step = 0;
    for (;;) {
      int v = readtable()[s];
      if (v == -1 || (v >= 0 && readitems()[v] == e)) return s;
      if (removed && *removed < 0 && v == -2) *removed = s;
      if (step == 0) {
        int t = hashstep(e);
        if (t < 0) t = -(t + 1);
        step = t % (slots - 1) + 1;
      }
      s += step;
      if (s >= slots) s -= slots;
    }
  }

  // A fresh hash table for the current elements, sized to the prime at or above 3 x count + 137,
  // or INT_MAX slots (a prime) if that is more; with at most `maxsize` elements, half as many
  // free slots again remain.
  void rebuild() {
    const long long wanted = 3LL * count + 137;
    slots = wanted > INT_MAX ? INT_MAX : primeatleast(static_cast<int>(wanted));
    tombstones = 0;
    table.reset(slots, -1);
    // The elements are distinct, so each goes into the first empty slot of its probe sequence
    // without being compared; their start slots are fetched a batch ahead, since on a large set
    // each one misses the cache.
    constexpr int ahead = 32;
    for (int i = 0; i < count && i < ahead; ++i)
      prefetchaddress(readtable().data() + startslot(readitems()[i]));
    for (int i = 0; i < count; ++i) {
      if (i + ahead < count)
        prefetchaddress(readtable().data() + startslot(readitems()[i + ahead]));
      placenew(readitems()[i], i);
    }
  }

  // Writes element number n into the first empty slot of e's probe sequence; e is not in the
  // table (the elements of a set are distinct by construction), which holds no removed marks.
  void placenew(const T& e, int n) {
    int s = startslot(e);
    if (table[s] != -1) {
      int t = hashstep(e);
      if (t < 0) t = -(t + 1);
      const int step = t % (slots - 1) + 1;
      do {
        s += step;
        if (s >= slots) s -= slots;
      } while (table[s] != -1);
    }
    table[s] = n;
  }

  // With hashing on: element n stands in slot s; the last element moves into its number.
  void removefound(int s, int n) {
    table[s] = -2;
    --count;
    ++tombstones;
    if (n != count) {
      table[locate(readitems()[count], nullptr)] = n;
      items[n] = std::move(items[count]);
    }
    if (count <= 14)
      hashing = false;  // the table stays allocated but is no longer maintained
    else if (tombstones > count + 19)
      rebuild();
  }

  // With hashing off: the last element moves into number n.
  void removenumber(int n) {
    --count;
    if (n != count) items[n] = std::move(items[count]);
  }

  int count = 0;
  multitable<T> items;
  bool hashing = false;
  int slots;
  int tombstones = 0;
  slottable table;  // -1 empty, -2 removed mark, otherwise an element number
};

}  // namespace quarn::homology
