#pragma once
// Makers of small image files for the reader tests: .npy files of any dtype, order and version
// written byte by byte, TIFF files written with libtiff, and a scratch folder to hold them.

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images/bitimage.h"

namespace quarn::homology::testing {

// A folder of its own per test program, removed at the end.
class scratch {
 public:
  scratch()
      : root(std::filesystem::temp_directory_path() /
             ("quarn_images_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(root);
  }
  ~scratch() {
    std::error_code e;
    std::filesystem::remove_all(root, e);
  }
  std::string path(const std::string& name) const { return (root / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }

 private:
  std::filesystem::path root;
};

// The bytes of one value in the dtype `descr` ('<' or '>' or '|', then b, i, u or f and the
// size). Half floats are given by a table of the values the tests use.
inline std::string npyvalue(const std::string& descr, double v) {
  const char kind = descr[1];
  const int bytes = std::stoi(descr.substr(2));
  unsigned char b[16] = {};
  if (kind == 'b') {
    b[0] = v != 0;
  } else if (kind == 'i' || kind == 'u') {
    const std::int64_t i = static_cast<std::int64_t>(v);
    for (int k = 0; k < bytes; ++k)
      b[k] = static_cast<unsigned char>(static_cast<std::uint64_t>(i) >> (8 * k));
  } else if (bytes == 2) {
    std::uint16_t h;
    if (std::isnan(v))
      h = 0x7E00;
    else if (v == 0)
      h = std::signbit(v) ? 0x8000 : 0;
    else if (v == 1)
      h = 0x3C00;
    else if (v == -2)
      h = 0xC000;
    else if (v == 0.5)
      h = 0x3800;
    else if (v == 2)
      h = 0x4000;
    else if (v == -1)
      h = 0xBC00;
    else if (std::isinf(v))
      h = v > 0 ? 0x7C00 : 0xFC00;
    else if (v == std::ldexp(1.0, -24))
      h = 0x0001;  // the least subnormal
    else
      throw "a half float the tests do not know";
    b[0] = h & 0xFF;
    b[1] = h >> 8;
  } else if (bytes == 4) {
    const float f = static_cast<float>(v);
    std::memcpy(b, &f, 4);
  } else if (bytes == 8) {
    std::memcpy(b, &v, 8);
  } else {
    static_assert(LDBL_MANT_DIG == 64, "the tests write 'f16' as this machine's long double");
    const long double x = v;
    std::memcpy(b, &x, 10);
  }
  std::string s(reinterpret_cast<const char*>(b), static_cast<std::size_t>(bytes));
  if (descr[0] == '>') s.assign(s.rbegin(), s.rend());
  return s;
}

// The C-order index of the voxel at Fortran-order position p.
inline std::int64_t corderindex(const std::vector<std::int64_t>& shape, std::int64_t p) {
  std::int64_t c = 0, stride = 1;
  std::vector<std::int64_t> index(shape.size());
  for (std::size_t k = 0; k < shape.size(); ++k) {
    index[k] = p % shape[k];
    p /= shape[k];
  }
  for (std::size_t k = shape.size(); k-- > 0;) {
    c += index[k] * stride;
    stride *= shape[k];
  }
  return c;
}

// A header text for `shape`, as NumPy writes it.
inline std::string npyshape(const std::vector<std::int64_t>& shape) {
  std::string s = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + (shape.size() == 1 ? ",)" : ")");
}

// A whole .npy file: the header `dict` padded to a multiple of 64 bytes, then `data`.
inline std::string npyfile(const std::string& dict, const std::string& data, int version = 1) {
  const std::size_t lead = version == 1 ? 10 : 12;
  std::string text = dict;
  while ((lead + text.size() + 1) % 64) text += ' ';
  text += '\n';
  std::string out = "\x93NUMPY";
  out += static_cast<char>(version);
  out += '\0';
  const std::size_t n = text.size();
  out += static_cast<char>(n & 0xFF);
  out += static_cast<char>((n >> 8) & 0xFF);
  if (version > 1) {
    out += static_cast<char>((n >> 16) & 0xFF);
    out += static_cast<char>((n >> 24) & 0xFF);
  }
  return out + text + data;
}

// A .npy file of the values (given in C order) in `descr`, in C or Fortran order.
inline std::string npyarray(const std::string& descr, const std::vector<std::int64_t>& shape,
                            const std::vector<double>& values, bool fortran = false,
                            int version = 1) {
  std::string data;
  for (std::size_t p = 0; p < values.size(); ++p)
    data += npyvalue(
        descr,
        values[static_cast<std::size_t>(fortran ? corderindex(shape, static_cast<std::int64_t>(p))
                                                : static_cast<std::int64_t>(p))]);
  return npyfile("{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") +
                     ", 'shape': " + npyshape(shape) + ", }",
                 data, version);
}

// The voxels of an image, present or not, in C order.
inline std::vector<bool> voxelsof(const bitimage& image) {
  std::vector<bool> v;
  for (std::int64_t i = 0; i < image.voxels(); ++i) v.push_back(image.at(i));
  return v;
}

// How a TIFF test file is laid out.
struct tifflayout {
  int bits = 8;
  int format = SAMPLEFORMAT_UINT;
  int compression = COMPRESSION_NONE;
  int tile = 0;  // tile side (a multiple of 16), 0 for strips
  int rowsperstrip = 3;
  bool bigendian = false;
};

// Writes `pages` pages of width x length samples with libtiff; values are in C order (page, row,
// column) and are stored as the layout's sample type.
inline void writetiff(const std::string& path, int pages, int width, int length,
                      const std::vector<double>& values, const tifflayout& layout) {
  TIFF* tif = TIFFOpen(path.c_str(), layout.bigendian ? "wb" : "wl");
  if (!tif) throw "cannot write a TIFF file";
  const int bytes = layout.bits / 8;
  std::size_t at = 0;
  for (int p = 0; p < pages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    if (pages > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, p, pages);
    }
    std::vector<unsigned char> page(static_cast<std::size_t>(width) * length * bytes);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * length; ++i, ++at) {
      const double v = values[at];
      unsigned char* b = page.data() + i * bytes;
      if (layout.format == SAMPLEFORMAT_IEEEFP) {
        if (bytes == 4) {
          const float f = static_cast<float>(v);
          std::memcpy(b, &f, 4);
        } else if (bytes == 8) {
          std::memcpy(b, &v, 8);
        } else {
          const std::string h = npyvalue("<f2", v);
          std::memcpy(b, h.data(), 2);
        }
      } else {
        const std::uint64_t u = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
        std::memcpy(b, &u, static_cast<std::size_t>(bytes));  // this machine is little-endian
      }
    }
    if (layout.tile) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tile);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, layout.tile);
      std::vector<unsigned char> tile(static_cast<std::size_t>(layout.tile) * layout.tile * bytes);
      for (int y = 0; y < length; y += layout.tile) {
        for (int x = 0; x < width; x += layout.tile) {
          std::fill(tile.begin(), tile.end(), 0);
          for (int r = 0; r < layout.tile && y + r < length; ++r)
            for (int c = 0; c < layout.tile && x + c < width; ++c)
              std::memcpy(tile.data() + (static_cast<std::size_t>(r) * layout.tile + c) * bytes,
                          page.data() + (static_cast<std::size_t>(y + r) * width + x + c) * bytes,
                          static_cast<std::size_t>(bytes));
          TIFFWriteTile(tif, tile.data(), static_cast<std::uint32_t>(x),
                        static_cast<std::uint32_t>(y), 0, 0);
        }
      }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rowsperstrip);
      for (int row = 0; row < length; ++row)
        TIFFWriteScanline(tif, page.data() + static_cast<std::size_t>(row) * width * bytes,
                          static_cast<std::uint32_t>(row), 0);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

inline std::string readbytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quarn::homology::testing
