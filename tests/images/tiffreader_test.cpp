/*
 * Checks readtiff by writing images with known samples and comparing the shape and voxels that
 * come back, from a path and from a buffer in memory. Expected voxels are computed from the same
 * values that were written, so a slip in byte order, sign, strips, tiles or page order shows as a
 * mismatch. The remaining tests build images that must be refused, by libtiff calls or byte by
 * byte, and compare the messages.
 */
#include "images/tiffreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "capture.h"
#include "imagefiles.h"

namespace quarn::homology {
namespace {

using testing::thrown;
using testing::tifflayout;
using testing::voxelsof;
using testing::writetiff;

const testing::scratch folder;

// Repeats 0, 2, 4, 1, 3, or with negatives -2, 0, 2, -1, 1. The values are small whole numbers so
// that each sample type in the table holds them exactly, and one sample in five is zero, so both
// voxel values occur.
std::vector<double> pattern(std::size_t n, bool negatives) {
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i)
    v.push_back(static_cast<double>((i * 7) % 5) - (negatives ? 2 : 0));
  return v;
}

// The voxels the default threshold should give. It does not serve for NaN, which compares unequal
// to 0 here but reads as an unset voxel.
std::vector<bool> nonzero(const std::vector<double>& v) {
  std::vector<bool> b;
  for (const double x : v) b.push_back(x != 0);
  return b;
}

TEST(Tiffreader, SampleTypesPagesAndLayouts) {
  struct tiffcase {
    const char* what;
    int pages, width, length;
    tifflayout layout;
  };
  // Sizes are chosen to leave partial blocks: 37 x 20 pixels in tiles of 16 need 3 x 2 tiles, the
  // last column using 5 pixels and the last row 4. With tiles of 32, 50 x 33 leaves 18 and 1.
  const std::vector<tiffcase> cases = {
      {"8-bit unsigned, one page", 1, 37, 20, {8, SAMPLEFORMAT_UINT}},
      {"8-bit signed, a stack", 3, 9, 5, {8, SAMPLEFORMAT_INT}},
      {"16-bit unsigned, big-endian",
       2,
       13,
       7,
       {16, SAMPLEFORMAT_UINT, COMPRESSION_NONE, 0, 2, true}},
      {"16-bit signed", 1, 13, 7, {16, SAMPLEFORMAT_INT}},
      {"16-bit float", 2, 11, 6, {16, SAMPLEFORMAT_IEEEFP}},
      {"32-bit unsigned, one strip", 1, 70, 3, {32, SAMPLEFORMAT_UINT, COMPRESSION_NONE, 0, 3}},
      {"32-bit signed, big-endian", 4, 5, 5, {32, SAMPLEFORMAT_INT, COMPRESSION_NONE, 0, 1, true}},
      {"32-bit float, a stack", 3, 17, 9, {32, SAMPLEFORMAT_IEEEFP}},
      {"64-bit float, big-endian",
       2,
       8,
       8,
       {64, SAMPLEFORMAT_IEEEFP, COMPRESSION_NONE, 0, 3, true}},
      {"8-bit, packbits", 2, 40, 10, {8, SAMPLEFORMAT_UINT, COMPRESSION_PACKBITS}},
      {"16-bit, LZW", 2, 40, 10, {16, SAMPLEFORMAT_UINT, COMPRESSION_LZW}},
      {"32-bit float, deflate", 2, 40, 10, {32, SAMPLEFORMAT_IEEEFP, COMPRESSION_ADOBE_DEFLATE}},
      {"8-bit, tiles cut at both edges", 2, 37, 20, {8, SAMPLEFORMAT_UINT, COMPRESSION_NONE, 16}},
      {"32-bit float, deflate tiles",
       1,
       50,
       33,
       {32, SAMPLEFORMAT_IEEEFP, COMPRESSION_ADOBE_DEFLATE, 32}},
  };
  for (const tiffcase& c : cases) {
    // libtiff can be built without some codecs; such a case is skipped because the test could not
    // even write its file.
    if (!TIFFIsCODECConfigured(static_cast<std::uint16_t>(c.layout.compression))) continue;
    const std::size_t n = static_cast<std::size_t>(c.pages) * c.width * c.length;
    // Unsigned samples cannot hold the negative values, so only the signed and float cases get
    // them.
    const std::vector<double> v = pattern(n, c.layout.format != SAMPLEFORMAT_UINT);
    const std::string path = folder.path("case.tif");
    writetiff(path, c.pages, c.width, c.length, v, c.layout);
    const bitimage image = readtiff(path, threshold());
    // One page gives a two-dimensional image, without a leading 1; only a stack has the page axis,
    // and it comes first.
    const std::vector<std::int64_t> shape =
        c.pages > 1 ? std::vector<std::int64_t>{c.pages, c.length, c.width}
                    : std::vector<std::int64_t>{c.length, c.width};
    EXPECT_EQ(image.shape, shape) << c.what;
    EXPECT_EQ(voxelsof(image), nonzero(v)) << c.what;
    // The same bytes from memory.
    const std::string bytes = testing::readbytes(path);
    const bitimage again = readtiff(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size(), threshold(), "memory");
    // Compares the stored bits themselves, so both ways of reading must pack the voxels alike.
    EXPECT_EQ(again.bits, image.bits) << c.what;
  }
}

TEST(Tiffreader, Thresholds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN is unset under all three thresholds, even the default one, where -1 counts as set for
  // being nonzero. Both bounds are inclusive: 1 passes atleast(1) and 0.5 passes atmost(0.5).
  const std::vector<double> v = {0, 0.5, 1, 2, -1, nan};
  const std::string path = folder.path("threshold.tif");
  writetiff(path, 1, 6, 1, v, {32, SAMPLEFORMAT_IEEEFP});
  EXPECT_EQ(voxelsof(readtiff(path, threshold())),
            (std::vector<bool>{false, true, true, true, true, false}));
  EXPECT_EQ(voxelsof(readtiff(path, threshold::atleast(1))),
            (std::vector<bool>{false, false, true, true, false, false}));
  EXPECT_EQ(voxelsof(readtiff(path, threshold::atmost(0.5))),
            (std::vector<bool>{true, true, false, false, true, false}));
  const std::string bytes = folder.path("u16.tif");
  // 40000 and 65535 lie above 32767, so reading them as signed would make them negative and fail
  // the threshold.
  writetiff(bytes, 1, 4, 1, {0, 1000, 40000, 65535}, {16, SAMPLEFORMAT_UINT});
  EXPECT_EQ(voxelsof(readtiff(bytes, threshold::atleast(40000))),
            (std::vector<bool>{false, false, true, true}));
}

TEST(Tiffreader, UnsupportedAndMalformedFiles) {
  const std::string rgb = folder.path("rgb.tif");
  {
    TIFF* tif = TIFFOpen(rgb.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Two pixels of three interleaved samples fill the six bytes of the single row.
    const unsigned char row[6] = {1, 2, 3, 4, 5, 6};
    TIFFWriteScanline(tif, const_cast<unsigned char*>(row), 0, 0);
    TIFFClose(tif);
  }
  EXPECT_EQ(thrown([&] { readtiff(rgb, threshold()); }),
            "Page 1 of the TIFF file '" + rgb +
                "' has 3 samples per pixel; images of one sample per pixel are read.");

  const std::string bilevel = folder.path("bilevel.tif");
  {
    TIFF* tif = TIFFOpen(bilevel.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // Eight one-bit pixels share this single byte.
    const unsigned char row[1] = {0x5A};
    TIFFWriteScanline(tif, const_cast<unsigned char*>(row), 0, 0);
    TIFFClose(tif);
  }
  EXPECT_EQ(thrown([&] { readtiff(bilevel, threshold()); }),
            "Page 1 of the TIFF file '" + bilevel +
                "' has samples of 1 bits; 8, 16, 32 and 64-bit samples are read.");

  const std::string complexint = folder.path("complex.tif");
  // The 32-bit width is one that is read, so the refusal can only come from the sample format,
  // whose libtiff constant is the 5 in the message.
  writetiff(complexint, 1, 2, 2, {0, 1, 2, 3}, {32, SAMPLEFORMAT_COMPLEXINT});
  EXPECT_EQ(thrown([&] { readtiff(complexint, threshold()); }),
            "Page 1 of the TIFF file '" + complexint +
                "' has samples of format 5; unsigned, signed and IEEE float samples are read.");

  // A stack whose second page is smaller.
  const std::string uneven = folder.path("uneven.tif");
  {
    TIFF* tif = TIFFOpen(uneven.c_str(), "w");
    for (int p = 0; p < 2; ++p) {
      // Page 1 is 4 pixels wide and page 2 is 3, so the second page takes only the first three
      // bytes of the row. The fields are set again for each page because TIFFWriteDirectory closes
      // one and starts the next blank.
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4 - p);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      unsigned char row[4] = {1, 0, 1, 0};
      for (std::uint32_t r = 0; r < 2; ++r) TIFFWriteScanline(tif, row, r, 0);
      TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
  }
  EXPECT_EQ(thrown([&] { readtiff(uneven, threshold()); }),
            "Page 2 of the TIFF file '" + uneven +
                "' is 3 x 2 pixels of 8-bit unsigned integers where page 1 is 4 x 2 pixels of "
                "8-bit unsigned integers: the pages of a stack must be alike.");

  // Cut files: every prefix of a small stack fails cleanly, or reads (a prefix that keeps what
  // libtiff needs), but never crashes or reads other bits.
  const std::string whole = folder.path("whole.tif");
  const std::vector<double> v = pattern(2 * 9 * 6, false);
  writetiff(whole, 2, 9, 6, v, {8, SAMPLEFORMAT_UINT});
  const std::string bytes = testing::readbytes(whole);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    const std::string text = thrown([&] {
      const bitimage image = readtiff(reinterpret_cast<const unsigned char*>(bytes.data()), cut,
                                      threshold(), "cut.tif");
      // Reached only when readtiff returned, so a prefix that is accepted must still give both
      // pages in full.
      EXPECT_EQ(voxelsof(image), nonzero(v)) << "cut at " << cut;
    });
    if (!text.empty()) {
      // Searching from position 0 backwards makes this a prefix test; the rest of the message may
      // vary with the place of the cut.
      EXPECT_EQ(text.rfind("The TIFF file 'cut.tif' ", 0), 0u) << text;
    }
  }
  EXPECT_EQ(thrown([] { readtiff(folder.path("none.tif"), threshold()); }),
            "Cannot open the file '" + folder.path("none.tif") + "'.");
}

TEST(Tiffreader, HeaderThatLiesAboutTheSize) {
  // A little-endian TIFF of 8 bytes of header and one directory: 65535 x 65535 8-bit pixels in a
  // single strip of 4 bytes.
  std::string t = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
  const auto u16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  const auto u32 = [&](unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  // Each entry is 12 bytes with a count of one. Type 3 is a 16-bit value, padded with two zero
  // bytes to fill the four-byte value field.
  const auto entry = [&](unsigned tag, unsigned type, unsigned value) {
    return u16(tag) + u16(type) + u32(1) + (type == 3 ? u16(value) + u16(0) : u32(value));
  };
  // Header 8, entry count 2, eight entries 96 and the closing zero offset 4 put the pixel bytes at
  // 110, and the whole file at 114. Adding an entry means changing the 8 here and in u16(8) below.
  const unsigned data = 8 + 2 + 8 * 12 + 4;
  t += u16(8) + entry(256, 4, 65535) + entry(257, 4, 65535) + entry(258, 3, 8) + entry(259, 3, 1) +
       entry(262, 3, 1) + entry(273, 4, data) + entry(278, 4, 65535) + entry(279, 4, 4) + u32(0) +
       "\1\2\3\4";
  // The header asks for 65535 * 65535 = 4294836225 pixels from 114 bytes.
  const std::string text = thrown([&] {
    readtiff(reinterpret_cast<const unsigned char*>(t.data()), t.size(), threshold(), "lie.tif");
  });
  EXPECT_EQ(text,
            "The TIFF file 'lie.tif' claims 65535 x 65535 pixels of 8-bit unsigned integers "
            "in " +
                std::to_string(t.size()) + " bytes, more than any compression gives.");
}

}  // namespace
}  // namespace quarn::homology
