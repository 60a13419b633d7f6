// Fuzz target: the TIFF reader on the input as a whole file, through libtiff's client interface
// over memory. Every input either fails with a text or reads under four thresholds into images
// that agree (imagecheck.h).

#include <cstddef>
#include <cstdint>

#include "images/tiffreader.h"
#include "tests/fuzz/imagecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  fuzzing::checkimagereads(
      [&](const threshold& rule) { return readtiff(data, size, rule, "fuzz.tif"); });
  return 0;
}
