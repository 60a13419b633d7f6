// Fuzz target: the .npy reader on the input as a whole file, header and data. Every input either
// fails with a text or reads under four thresholds into images that agree (imagecheck.h).

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "images/npyreader.h"
#include "tests/fuzz/imagecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzzing::checkimagereads([&](const threshold& rule) {
    std::istringstream in(bytes);
    return readnpy(in, static_cast<std::int64_t>(size), rule, "fuzz.npy");
  });
  return 0;
}
