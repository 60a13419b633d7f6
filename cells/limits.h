#pragma once
// The limits of the cubical cell encoding. A cell is two 32-bit words: the top 6 bits of the
// first word hold the space dimension, the top 6 bits of the second the cell dimension, and the
// low 26 bits of each a point number in the registry of that space dimension. The limits follow
// from that layout and are checked where values enter: the cell readers, the cell constructors
// and the point registry.

#include <cstdint>

namespace quarn::homology {

// Highest space dimension of a cubical cell (number of intervals), and of a registered point.
inline constexpr int maxspacedim = 25;

// Bits of a point number in a cell word; the registry of one dimension holds fewer than
// 2^pointbits points.
inline constexpr int pointbits = 26;
inline constexpr int maxpointcount = 1 << pointbits;
inline constexpr std::uint32_t pointmask = (std::uint32_t{1} << pointbits) - 1;

// Points per block and requested initial size of every pointset the registry creates.
inline constexpr int registryblocksize = 1024;

}  // namespace quarn::homology
