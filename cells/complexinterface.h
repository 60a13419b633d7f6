#pragma once
// The complex interface: a complex as the homology algorithms, the reduction and the A-W step read
// it. Cells are numbered 0 .. size() - 1 in filter order (every face before its cells); each has a
// dimension and a boundary given as cell numbers in face order. A model provides:
//
//   using celltype = ...;                 the cell type, for printing
//   int size() const;                     the number of cells
//   int dim(int i) const;                 the dimension of cell i
//   facerange boundary(int i) const;      the numbers of the faces of cell i, in face order;
//                                         each lower than i
//   const celltype& cell(int i) const;    cell i itself; used only to print it (a model may
//                                         return it by value)
//
// Models: `numberedcomplex` (the view of a closed filtered complex) and `morsecomplex` (the
// critical cells of an acyclic matching of another model). `iscomplexmodel<K>` checks the members
// at compile time, so a wrong type fails at the algorithm's entry, not deep inside it.

#include <cstdint>
#include <type_traits>
#include <utility>

namespace quarn::homology {

// The numbers of the faces of one cell, in face order. Valid while the complex it came from is.
struct facerange {
  const std::uint32_t* first = nullptr;
  const std::uint32_t* last = nullptr;
  const std::uint32_t* begin() const { return first; }
  const std::uint32_t* end() const { return last; }
  int size() const { return static_cast<int>(last - first); }
  bool empty() const { return first == last; }
  std::uint32_t operator[](int k) const { return first[k]; }
};

namespace detail {
template <class K, class = void>
struct complexmodel : std::false_type {};
template <class K>
struct complexmodel<K,
                    std::void_t<typename K::celltype, decltype(std::declval<const K&>().cell(0))>>
    : std::bool_constant<
          std::is_convertible_v<decltype(std::declval<const K&>().size()), int> &&
          std::is_convertible_v<decltype(std::declval<const K&>().dim(0)), int> &&
          std::is_same_v<decltype(std::declval<const K&>().boundary(0)), facerange>> {};
}  // namespace detail

// Whether K has the members of the complex interface with the right types.
template <class K>
inline constexpr bool iscomplexmodel = detail::complexmodel<K>::value;

}  // namespace quarn::homology
