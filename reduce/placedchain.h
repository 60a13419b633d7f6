#pragma once
// A chain over Z_2 of numbers below a known bound, toggled in constant time through a dense table
// of places: an absent number is appended; removing one gives the last element its place. The
// reduction sums its projections and flows with it; clearing costs the length of the chain, not
// the bound, so one table serves many short sums.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::homology {

class placedchain {
 public:
  // Numbers from now on lie below n; the chain must be empty. Remakes the table only when the
  // bound changes.
  void bound(std::size_t n) {
    if (place.size() != n) place.assign(n, -1);
  }

  void toggle(std::uint32_t m) {
    std::int32_t& at = place[m];
    if (at < 0) {
      at = static_cast<std::int32_t>(items.size());
      items.push_back(m);
    } else {
      const std::uint32_t last = items.back();
      items[static_cast<std::size_t>(at)] = last;
      place[last] = at;
      items.pop_back();
      at = -1;
    }
  }

  // Empties the chain, in time proportional to its length.
  void clear() {
    for (const std::uint32_t m : items) place[m] = -1;
    items.clear();
  }

  // Gives back the table and the chain; the next `bound` makes the table again.
  void release() {
    std::vector<std::uint32_t>().swap(items);
    std::vector<std::int32_t>().swap(place);
  }

  const std::vector<std::uint32_t>& elements() const { return items; }
  std::size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  const std::uint32_t* data() const { return items.data(); }
  std::vector<std::uint32_t>::const_iterator begin() const { return items.begin(); }
  std::vector<std::uint32_t>::const_iterator end() const { return items.end(); }

 private:
  std::vector<std::uint32_t> items;  // in element order
  std::vector<std::int32_t> place;   // the place of each number in `items`, or -1
};

}  // namespace quarn::homology
