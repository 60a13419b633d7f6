#pragma once
// A growing list of non-decreasing offsets into a flat array of chains, 4 bytes an offset while
// they fit in 32 bits and 8 bytes from then on: the reduction keeps one offset per cell or per
// removal step, and on 10^8 cells the narrow form saves 4 bytes a cell.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace quarn::homology {

class compactoffsets {
 public:
  // Room for n offsets; may throw std::bad_alloc.
  void reserve(std::size_t n) {
    if (wide.empty())
      narrow.reserve(n);
    else
      wide.reserve(n);
  }

  // Appends an offset; the first one beyond 32 bits moves the list to 8 bytes an offset, once.
  void push_back(std::uint64_t offset) {
    if (wide.empty() && offset <= std::numeric_limits<std::uint32_t>::max()) {
      narrow.push_back(static_cast<std::uint32_t>(offset));
      return;
    }
    if (wide.empty()) {
      wide.reserve(narrow.capacity() + 1);
      wide.assign(narrow.begin(), narrow.end());
      std::vector<std::uint32_t>().swap(narrow);
    }
    wide.push_back(offset);
  }

  // Gives back the room beyond the offsets held.
  void shrink() {
    narrow.shrink_to_fit();
    wide.shrink_to_fit();
  }

  std::uint64_t operator[](std::size_t i) const { return wide.empty() ? narrow[i] : wide[i]; }
  std::size_t size() const { return wide.empty() ? narrow.size() : wide.size(); }
  // Bytes held, for the memory figures.
  std::size_t bytes() const { return narrow.capacity() * 4 + wide.capacity() * 8; }

 private:
  std::vector<std::uint32_t> narrow;  // used until an offset needs more than 32 bits
  std::vector<std::uint64_t> wide;    // then all offsets, copied over once
};

}  // namespace quarn::homology
