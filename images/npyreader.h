#pragma once
// Reads a NumPy .npy file into a bit image, streaming its data a slice at a time: the values are
// classified by the threshold as they come and only the bits are kept, so a 1024^3 volume of
// float32 (4 GiB of values) takes the 128 MiB of its bits.

#include <algorithm>
#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <vector>

#include "images/bitimage.h"
#include "images/bitwriter.h"
#include "images/imageerror.h"
#include "images/imageshape.h"
#include "images/npyheader.h"
#include "images/threshold.h"

namespace quarn::homology {

// Reads the .npy file of `size` bytes from `in` into a bit image under `rule`; throws, naming
// `name`, for a bad header, an unsupported dtype or shape, and data that is shorter or longer
// than the header promises. The size is checked before the bits are allocated, so a header that
// lies about the shape cannot ask for more memory than the file justifies.
inline bitimage readnpy(std::istream& in, std::int64_t size, const threshold& rule,
                        const std::string& name) {
  const npyheader h = npyheader::read(in, name);
  checkimageshape(h.shape, name);
  bitimage image;
  image.shape = h.shape;
  const std::int64_t voxels = image.voxels();
  const int bytes = h.sample.bytes();
  // The shape check bounds the voxels below 2^63; the bytes may still pass it.
  const bool fits = voxels <= std::numeric_limits<std::int64_t>::max() / bytes;
  const std::int64_t promised = fits ? voxels * bytes : std::numeric_limits<std::int64_t>::max();
  const std::string promise = " its header promises " + (fits ? std::to_string(promised) : "more") +
                              " (shape " + shapetext(h.shape) + " of " + h.sample.name() + ")";
  const auto wrongsize = [&](const std::string& found) {
    imageerror("The .npy file '" + name + "' holds " + found + " bytes of data where" + promise +
               ".");
  };
  if (size - h.dataoffset != promised) wrongsize(std::to_string(size - h.dataoffset));
  image.clear();
  bitwriter out(image, h.fortran);
  const std::int64_t chunk = std::max<std::int64_t>(1, (1 << 16) / bytes);
  std::vector<char> buffer(static_cast<std::size_t>(chunk * bytes));
  std::vector<unsigned char> flags(static_cast<std::size_t>(chunk));
  for (std::int64_t done = 0; done < voxels;) {
    const std::int64_t n = std::min(chunk, voxels - done);
    in.read(buffer.data(), n * bytes);
    if (in.gcount() != n * bytes) {
      if (in.bad()) imageerror("Cannot read the file '" + name + "'.");
      wrongsize(std::to_string(done * bytes + in.gcount()));
    }
    h.sample.classify(rule, reinterpret_cast<const unsigned char*>(buffer.data()),
                      static_cast<std::size_t>(n), flags.data());
    out.append(flags.data(), static_cast<std::size_t>(n));
    done += n;
  }
  return image;
}

}  // namespace quarn::homology
