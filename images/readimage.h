#pragma once
// The entry of the image readers: a file is taken for an image by its first bytes (the .npy
// magic "\x93NUMPY", or a TIFF byte order mark "II" or "MM" followed by 42, or by 43 for
// BigTIFF), never by its name, so that a text file of cells goes the old way whatever it is
// called.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "images/bitimage.h"
#include "images/imageerror.h"
#include "images/npyreader.h"
#include "images/threshold.h"
#include "images/tiffreader.h"

namespace quarn::homology {

namespace detail {

enum class imagekind { none, npy, tiff };

// The kind of image whose first bytes are the n bytes at `lead`.
inline imagekind sniffimage(const unsigned char* lead, std::size_t n) {
  if (n >= 6 && std::memcmp(lead, "\x93NUMPY", 6) == 0) return imagekind::npy;
  if (n >= 4 &&
      ((lead[0] == 'I' && lead[1] == 'I' && (lead[2] == 42 || lead[2] == 43) && lead[3] == 0) ||
       (lead[0] == 'M' && lead[1] == 'M' && lead[2] == 0 && (lead[3] == 42 || lead[3] == 43))))
    return imagekind::tiff;
  return imagekind::none;
}

// The kind of the regular file `path` by its first bytes (none if it cannot be read).
inline imagekind sniffimage(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return imagekind::none;
  std::ifstream in(path, std::ios::binary);
  unsigned char lead[8] = {};
  in.read(reinterpret_cast<char*>(lead), sizeof lead);
  return sniffimage(lead, static_cast<std::size_t>(in.gcount()));
}

}  // namespace detail

// Whether `path` names a regular file that begins like a .npy or a TIFF image. The standard
// input ("-") is never sniffed: it stays a text of cells.
inline bool isimagefile(const std::string& path) {
  return path != "-" && detail::sniffimage(path) != detail::imagekind::none;
}

// Reads the image file `path` (.npy or TIFF, told by its content) into a bit image under `rule`;
// throws "Cannot open the file 'NAME'." if it cannot be opened, and a text that names the file
// and says what is wrong if it is not an image or a bad one.
inline bitimage readimage(const std::string& path, const threshold& rule = threshold()) {
  std::error_code error;
  const bool regular = std::filesystem::is_regular_file(path, error);
  std::ifstream in;
  if (regular) in.open(path, std::ios::binary);
  if (!in.is_open()) imageerror("Cannot open the file '" + path + "'.");
  switch (detail::sniffimage(path)) {
    case detail::imagekind::npy: {
      const std::uintmax_t size = std::filesystem::file_size(path, error);
      if (error) imageerror("Cannot read the file '" + path + "'.");
      return readnpy(in, static_cast<std::int64_t>(size), rule, path);
    }
    case detail::imagekind::tiff:
      in.close();
      return readtiff(path, rule);
    case detail::imagekind::none:
      break;
  }
  imageerror("The file '" + path + "' is neither a .npy nor a TIFF image.");
}

}  // namespace quarn::homology
