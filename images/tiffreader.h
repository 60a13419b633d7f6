#pragma once
// Reads a TIFF file into a bit image with libtiff: a single page gives a 2-D image (rows, then
// columns), a stack of pages a 3-D one (pages, rows, columns). Samples are one per pixel, of 8,
// 16, 32 or 64 bits, unsigned, signed or IEEE float (16-bit floats included); strips and tiles,
// and every compression the system's libtiff decodes. The pages are decoded a strip or a tile at
// a time, so only the bits of the whole stack are kept.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "images/bitimage.h"
#include "images/bitwriter.h"
#include "images/imageerror.h"
#include "images/imageshape.h"
#include "images/sampletype.h"
#include "images/threshold.h"

namespace quarn::homology {

namespace detail {

// libtiff reports through handlers; the first error of a file is kept for the thrown text and
// warnings (tags it does not know, for one) are dropped, so that nothing reaches the console.
struct tiffcontext {
  std::string error;
};

inline int tifferror(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* context = static_cast<tiffcontext*>(user);
  if (context->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    context->error =
        printable(std::string(module && *module ? std::string(module) + ": " : "") + text, 300);
    while (!context->error.empty() &&
           (context->error.back() == '.' || context->error.back() == '\n'))
      context->error.pop_back();
  }
  return 1;
}

inline int tiffwarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A TIFF file held in memory, for libtiff's client interface.
struct tiffmemory {
  const unsigned char* data;
  std::uint64_t size;
  std::uint64_t at = 0;

  static tsize_t read(thandle_t h, tdata_t into, tsize_t n) {
    auto* m = static_cast<tiffmemory*>(h);
    const std::uint64_t left = m->at < m->size ? m->size - m->at : 0;
    const std::uint64_t take = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(n));
    if (take) std::memcpy(into, m->data + m->at, static_cast<std::size_t>(take));
    m->at += take;
    return static_cast<tsize_t>(take);
  }
  static tsize_t write(thandle_t, tdata_t, tsize_t) { return -1; }
  static toff_t seek(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<tiffmemory*>(h);
    const std::uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
    m->at = base + offset;
    return m->at;
  }
  static int close(thandle_t) { return 0; }
  static toff_t length(thandle_t h) { return static_cast<tiffmemory*>(h)->size; }
  static int map(thandle_t, tdata_t*, toff_t*) { return 0; }
  static void unmap(thandle_t, tdata_t, toff_t) {}
};

struct tiffcloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct tiffoptionsfree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// The geometry and sample type of one page.
struct tiffpage {
  std::uint32_t width = 0, length = 0;
  std::uint16_t bits = 0, format = SAMPLEFORMAT_UINT;
  sampletype sample;

  std::string text() const {
    return std::to_string(width) + " x " + std::to_string(length) + " pixels of " + sample.name();
  }
  bool operator==(const tiffpage& o) const {
    return width == o.width && length == o.length && bits == o.bits && format == o.format;
  }
};

// The decoder over an open file of `filesize` bytes.
class tiffdecoder {
 public:
  // The samples of the whole file may take this many times the bytes of the file; more is not a
  // compression that the codecs give (deflate, the strongest of the common ones, stays near
  // 1032:1), and the bound keeps a few bytes of a lying header from asking for gigabytes.
  static constexpr std::uint64_t expansion = 4096;

  tiffdecoder(TIFF* tif, tiffcontext& context, std::uint64_t filesize, const std::string& name)
      : tif(tif), context(context), filesize(filesize), name(name) {}

  bitimage decode(const threshold& rule) {
    const tdir_t pages = TIFFNumberOfDirectories(tif);
    if (!context.error.empty() || pages == 0) fail();
    if (!TIFFSetDirectory(tif, 0)) fail();
    const tiffpage first = page(1);
    bitimage image;
    if (pages > 1) image.shape.push_back(pages);
    image.shape.push_back(first.length);
    image.shape.push_back(first.width);
    checkimageshape(image.shape, name);
    const std::uint64_t limit =
        filesize > UINT64_MAX / expansion ? UINT64_MAX : filesize * expansion;
    if (static_cast<std::uint64_t>(image.voxels()) >
        limit / static_cast<std::uint64_t>(first.sample.bytes()))
      imageerror("The TIFF file '" + name + "' claims " +
                 (pages > 1 ? std::to_string(pages) + " pages of " : std::string()) + first.text() +
                 " in " + std::to_string(filesize) + " bytes, more than any compression gives.");
    image.clear();
    const std::int64_t pagevoxels = static_cast<std::int64_t>(first.width) * first.length;
    for (tdir_t p = 0; p < pages; ++p) {
      if (p > 0) {
        if (!TIFFReadDirectory(tif)) fail();
        const tiffpage next = page(p + 1);
        if (!(next == first))
          imageerror("Page " + std::to_string(p + 1) + " of the TIFF file '" + name + "' is " +
                     next.text() + " where page 1 is " + first.text() +
                     ": the pages of a stack must be alike.");
      }
      if (TIFFIsTiled(tif)) {
        tiles(image, p * pagevoxels, first, rule);
      } else {
        strips(image, p * pagevoxels, first, rule);
      }
    }
    return image;
  }

 private:
  [[noreturn]] void fail() const {
    imageerror("The TIFF file '" + name + "' cannot be read: " +
               (context.error.empty() ? std::string("libtiff gave no reason") : context.error) +
               ".");
  }

  // The geometry of the current page, number `number` (from 1) for messages.
  tiffpage page(tdir_t number) const {
    tiffpage g;
    std::uint16_t samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &g.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &g.length);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &g.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &g.format);
    const std::string where = "Page " + std::to_string(number) + " of the TIFF file '" + name + "'";
    if (samples != 1)
      imageerror(where + " has " + std::to_string(samples) +
                 " samples per pixel; images of one sample per pixel are read.");
    if (g.bits != 8 && g.bits != 16 && g.bits != 32 && g.bits != 64)
      imageerror(where + " has samples of " + std::to_string(g.bits) +
                 " bits; 8, 16, 32 and 64-bit samples are read.");
    sampletype::kind kind;
    switch (g.format) {
      case SAMPLEFORMAT_UINT:
        kind = sampletype::kind::unsignedint;
        break;
      case SAMPLEFORMAT_INT:
        kind = sampletype::kind::signedint;
        break;
      case SAMPLEFORMAT_IEEEFP:
        kind = sampletype::kind::floating;
        break;
      default:
        imageerror(where + " has samples of format " + std::to_string(g.format) +
                   "; unsigned, signed and IEEE float samples are read.");
    }
    // libtiff hands the decoded samples over in this machine's byte order.
    g.sample = sampletype(kind, g.bits / 8, false);
    if (!g.sample.supported())
      imageerror(where + " has samples of " + g.sample.name() + ", which are not read.");
    if (g.width == 0 || g.length == 0)
      imageerror(where + " has no pixels: it is " + std::to_string(g.width) + " x " +
                 std::to_string(g.length) + ".");
    return g;
  }

  // A decoding buffer of `bytes` for a strip or a tile, within the bound on the whole file.
  void buffer(tmsize_t bytes) {
    if (bytes <= 0) fail();
    if (static_cast<std::uint64_t>(bytes) / expansion > filesize)
      imageerror("The TIFF file '" + name + "' has strips or tiles of " + std::to_string(bytes) +
                 " bytes in " + std::to_string(filesize) +
                 " bytes, more than any compression gives.");
    data.resize(static_cast<std::size_t>(bytes));
  }

  void strips(bitimage& image, std::int64_t first, const tiffpage& g, const threshold& rule) {
    std::uint32_t rows = g.length;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    rows = std::max<std::uint32_t>(1, std::min(rows, g.length));
    const std::size_t rowbytes = static_cast<std::size_t>(g.width) * g.sample.bytes();
    buffer(static_cast<tmsize_t>(rowbytes * rows));
    flags.resize(static_cast<std::size_t>(g.width) * rows);
    for (std::uint32_t top = 0, strip = 0; top < g.length; top += rows, ++strip) {
      const std::uint32_t here = std::min(rows, g.length - top);
      const tmsize_t want = static_cast<tmsize_t>(rowbytes * here);
      const tmsize_t got = TIFFReadEncodedStrip(tif, strip, data.data(), want);
      if (got < 0 || !context.error.empty()) fail();
      if (got < want)
        imageerror("Strip " + std::to_string(strip) + " of the TIFF file '" + name + "' holds " +
                   std::to_string(got) + " bytes where " + std::to_string(want) + " are needed.");
      const std::size_t n = static_cast<std::size_t>(g.width) * here;
      g.sample.classify(rule, data.data(), n, flags.data());
      bitwriter::putrun(image, first + static_cast<std::int64_t>(top) * g.width, flags.data(), n);
    }
  }

  void tiles(bitimage& image, std::int64_t first, const tiffpage& g, const threshold& rule) {
    std::uint32_t tw = 0, tl = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
    if (tw == 0 || tl == 0) fail();
    const tmsize_t size = TIFFTileSize(tif);
    buffer(size);
    const std::size_t n = static_cast<std::size_t>(tw) * tl;
    if (static_cast<std::uint64_t>(size) < n * g.sample.bytes()) fail();
    flags.resize(n);
    for (std::uint32_t y = 0; y < g.length; y += tl) {
      for (std::uint32_t x = 0; x < g.width; x += tw) {
        const ttile_t tile = TIFFComputeTile(tif, x, y, 0, 0);
        const tmsize_t got = TIFFReadEncodedTile(tif, tile, data.data(), size);
        if (got < 0 || !context.error.empty()) fail();
        if (got < size)
          imageerror("Tile " + std::to_string(tile) + " of the TIFF file '" + name + "' holds " +
                     std::to_string(got) + " bytes where " + std::to_string(size) + " are needed.");
        g.sample.classify(rule, data.data(), n, flags.data());
        // Tiles at the right and bottom edges reach past the image; their rows are cut there.
        const std::uint32_t across = std::min(tw, g.width - x);
        for (std::uint32_t r = 0; r < tl && y + r < g.length; ++r)
          bitwriter::putrun(image, first + static_cast<std::int64_t>(y + r) * g.width + x,
                            flags.data() + static_cast<std::size_t>(r) * tw, across);
      }
    }
  }

  TIFF* tif;
  tiffcontext& context;
  std::uint64_t filesize;
  const std::string& name;
  std::vector<unsigned char> data;
  std::vector<unsigned char> flags;
};

inline std::unique_ptr<TIFFOpenOptions, tiffoptionsfree> tiffoptions(tiffcontext& context) {
  std::unique_ptr<TIFFOpenOptions, tiffoptionsfree> options(TIFFOpenOptionsAlloc());
  if (!options) imageerror("Cannot allocate the options of the TIFF reader.");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tifferror, &context);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffwarning, &context);
  return options;
}

}  // namespace detail

// Reads the TIFF file `path` into a bit image under `rule`; throws, naming the file, if it cannot
// be opened or decoded, its pages differ, or its samples are not of one of the types read.
inline bitimage readtiff(const std::string& path, const threshold& rule) {
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  if (error || std::filesystem::is_directory(path, error))
    imageerror("Cannot open the file '" + path + "'.");
  detail::tiffcontext context;
  const auto options = detail::tiffoptions(context);
  // "m": read, not map, so that the pages of a big stack do not stay resident as they are decoded.
  std::unique_ptr<TIFF, detail::tiffcloser> tif(TIFFOpenExt(path.c_str(), "rm", options.get()));
  if (!tif)
    imageerror("The TIFF file '" + path + "' cannot be read: " +
               (context.error.empty() ? std::string("libtiff gave no reason") : context.error) +
               ".");
  return detail::tiffdecoder(tif.get(), context, size, path).decode(rule);
}

// Reads a TIFF file held in memory (`size` bytes at `data`), as `readtiff` reads a file; `name`
// stands for the file in messages.
inline bitimage readtiff(const unsigned char* data, std::size_t size, const threshold& rule,
                         const std::string& name) {
  detail::tiffcontext context;
  const auto options = detail::tiffoptions(context);
  detail::tiffmemory memory{data, size};
  std::unique_ptr<TIFF, detail::tiffcloser> tif(TIFFClientOpenExt(
      name.c_str(), "rm", &memory, detail::tiffmemory::read, detail::tiffmemory::write,
      detail::tiffmemory::seek, detail::tiffmemory::close, detail::tiffmemory::length,
      detail::tiffmemory::map, detail::tiffmemory::unmap, options.get()));
  if (!tif)
    imageerror("The TIFF file '" + name + "' cannot be read: " +
               (context.error.empty() ? std::string("libtiff gave no reason") : context.error) +
               ".");
  return detail::tiffdecoder(tif.get(), context, size, name).decode(rule);
}

}  // namespace quarn::homology
