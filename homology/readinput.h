#pragma once
// Reading the list of cells: the file (or standard input for the name "-"), the reading loop, and
// where the list stopped. The list ends at the end of the input or at the first item that is not
// a cell, and the rest is ignored, as stored files may hold notes after their cells; but when
// that item is not the end of the input, one warning on the standard error names its line,
// column and text, so that a mistyped cell no longer shortens the list unnoticed. A UTF-8 byte
// order mark at the start is skipped.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "cells/cell.h"
#include "homology/filteredcomplex.h"
#include "support/errortext.h"
#include "support/stopcheck.h"

namespace quarn::homology {

// A read-only stream buffer over another one that knows the line and column of a marked
// position, for the reading loop's warning. It reads the source in large chunks (so an unbuffered
// file is read straight into its buffer, without a second copy) and keeps the bytes from the last
// mark on when it refills, as long as they are few, so that the text at the mark can still be
// shown after the cell reader has looked at it. Lines and columns count from 1; a column counts
// characters, a UTF-8 sequence as one. A UTF-8 byte order mark at the very start is skipped and
// takes no column.
class trackingbuf : public std::streambuf {
 public:
  explicit trackingbuf(std::streambuf* source) : source(source), buffer(chunk + keep) {
    setg(buffer.data(), buffer.data(), buffer.data());
  }

  // Marks the current position as the start of an item and notes its line and column. Costs a
  // scan of the bytes since the previous mark.
  void mark() {
    scanto(gptr());
    markoffset = at(gptr());
    marked = true;
    markline = newlines + 1;
    markcolumn = markoffset - linestart - continuations + 1;
  }
  long long line() const { return markline; }
  long long column() const { return markcolumn; }

  // Up to `characters` characters from the mark, cut at the end of the line; control characters
  // other than a tab, and bytes that are not valid UTF-8, are shown as "?", so that the text is
  // safe to print on a terminal. Reads on past the current position (the caller is done with the
  // input); if the mark is no longer held, the text starts at the current position.
  std::string textatmark(int characters) {
    if (marked && markoffset >= base) setg(eback(), eback() + (markoffset - base), egptr());
    std::string raw;
    int count = 0;
    for (int c = sgetc(); c != traits_type::eof(); c = snextc()) {
      if (c == '\n' || c == '\r') break;
      if ((c & 0xC0) != 0x80 && count++ == characters) break;
      raw += static_cast<char>(c);
    }
    std::string text;
    for (std::size_t i = 0; i < raw.size();) {
      const unsigned char c = static_cast<unsigned char>(raw[i]);
      const std::size_t length = c < 0x80                ? 1
                                 : c >= 0xC2 && c < 0xE0 ? 2
                                 : c >= 0xE0 && c < 0xF0 ? 3
                                 : c >= 0xF0 && c < 0xF5 ? 4
                                                         : 0;
      bool valid = length > 0 && i + length <= raw.size();
      for (std::size_t k = 1; valid && k < length; ++k) valid = (raw[i + k] & 0xC0) == 0x80;
      if (!valid || (c < 0x20 && c != '\t') || c == 0x7f) {
        text += '?';
        ++i;
      } else {
        text.append(raw, i, length);
        i += length;
      }
    }
    return text;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!source || ended) return traits_type::eof();
    scanto(egptr());
    char* from = egptr();
    if (marked && markoffset >= base && at(egptr()) - markoffset <= keep)
      from = eback() + (markoffset - base);
    const std::size_t kept = egptr() - from;
    base = at(from);
    std::memmove(buffer.data(), from, kept);
    const std::streamsize n = source->sgetn(buffer.data() + kept, chunk);
    char* start = buffer.data() + kept;
    char* end = start + std::max<std::streamsize>(n, 0);
    if (n <= 0) ended = true;
    if (base == 0 && kept == 0 && end - start >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) {
      start += 3;  // the byte order mark: not part of the text, and not of line 1's columns
      counted = linestart = 3;
    }
    setg(buffer.data(), start, end);
    return start < end ? traits_type::to_int_type(*start) : traits_type::eof();
  }

 private:
  static constexpr std::size_t chunk = 1 << 16;
  static constexpr long long keep = 256;

  long long at(const char* p) const { return base + (p - eback()); }

  // Counts the line ends and the UTF-8 continuation bytes of the line from the last counted byte
  // up to p, a position in the buffer at or after it.
  void scanto(const char* p) {
    for (const char* q = eback() + (counted - base); q < p; ++q) {
      if (*q == '\n') {
        ++newlines;
        linestart = at(q) + 1;
        continuations = 0;
      } else if ((*q & 0xC0) == 0x80) {
        ++continuations;
      }
    }
    if (at(p) > counted) counted = at(p);
  }

  std::streambuf* source;
  std::vector<char> buffer;
  bool ended = false;
  long long base = 0;     // the offset in the input of the buffer's first byte
  long long counted = 0;  // the offset up to which lines and continuations are counted
  long long newlines = 0;
  long long linestart = 0;  // the offset of the first byte of the current line
  long long continuations = 0;
  bool marked = false;
  long long markoffset = 0;
  long long markline = 0;
  long long markcolumn = 0;
};

// Where the list of cells ended, when that was not the end of the input.
struct readstop {
  bool early = false;  // the list ended at text that is not a cell
  long long line = 0;
  long long column = 0;
  std::string text;  // up to 20 characters from there, cut at the end of the line
};

// Reads cells from `in` into K until the end of the input or the first item that is not a cell;
// the rest of the input is then ignored, and the result tells where that item stands. A cell
// already present is not added again. `progress`, if given, is called with the number of cells
// in K every 65536 cells read. Reads ahead of what it uses: `in` is spent afterwards. A read error
// of the underlying buffer ends the list as the end of the input would, and leaves `in` bad, so
// that the caller can tell the two apart.
template <class cell>
readstop readcells(std::istream& in, filteredcomplex<cell>& K, void (*progress)(int) = nullptr) {
  trackingbuf buffer(in.rdbuf());
  std::istream tracked(&buffer);
  readstop stop;
  for (long long count = 1;; ++count) {
    skipblanks(tracked);
    if (tracked.peek() == std::char_traits<char>::eof()) break;
    buffer.mark();
    cell c;
    tracked >> c;
    if (c.dim() < 0) {
      stop.early = true;
      stop.line = buffer.line();
      stop.column = buffer.column();
      stop.text = buffer.textatmark(20);
      break;
    }
    K.add(c);
    if ((count & 0xFF) == 0) poll();
    if (progress && (count & 0xFFFF) == 0) progress(K.size());
  }
  if (tracked.bad()) in.setstate(std::ios::badbit);
  return stop;
}

// The warning for a list that ended early, one line.
inline std::string readstopwarning(const readstop& stop) {
  return "WARNING: Reading stopped at line " + std::to_string(stop.line) + ", column " +
         std::to_string(stop.column) + ": '" + stop.text +
         "' is not a cell; the rest of the file was ignored.\n";
}

// Reads the cells of the file `filename` ("-": standard input) into K, with `progress` as in
// `readcells`. Throws "Cannot open the file 'NAME'." if the file cannot be opened (a directory
// included: it opens on POSIX systems but reads nothing) and "Cannot read the file 'NAME'." if
// reading it fails midway, rather than go on with the cells before the failure; writes the
// warning of a list that ended early to `warnings`.
template <class cell>
void readinput(const char* filename, filteredcomplex<cell>& K, void (*progress)(int) = nullptr,
               std::ostream& warnings = std::cerr) {
  std::filebuf file;
  std::streambuf* source = std::cin.rdbuf();
  if (std::strcmp(filename, "-") != 0) {
    std::error_code error;
    file.pubsetbuf(nullptr, 0);  // the tracking buffer reads in chunks of its own
    if (!std::filesystem::is_directory(filename, error)) file.open(filename, std::ios::in);
    if (!file.is_open()) {
      throw errortext(std::string("Cannot ") + "open" + " the file '" + filename + "'.");
    }
    source = &file;
  }
  std::istream in(source);
  const readstop stop = readcells(in, K, progress);
  if (in.bad()) {
    throw errortext(std::string("Cannot ") + "read" + " the file '" + filename + "'.");
  }
  if (stop.early) warnings << readstopwarning(stop) << std::flush;
}

}  // namespace quarn::homology
