#pragma once
// Reading the list of cells: the file (or standard input for the name "-"), the reading loop, and
// where the list stopped. The list ends at the end of the input or at the first item that is not
// a cell, and the rest is ignored, as stored files may hold notes after their cells; but when
// that item is not the end of the input, one warning on the standard error names its line,
// column and text, so that a mistyped cell no longer shortens the list unnoticed. A UTF-8 byte
// order mark at the start is skipped. Other warnings name what a file most likely is instead of
// what the program reads (simplices given to a cubical program, a mesh format), and a cell that
// fails to read has its place written to the standard error while the reader's own error goes
// on to the caller. Before the closure, one cell too large for the memory is refused.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "cells/cell.h"
#include "cells/cubecell.h"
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

// A warning about the cells read that does not stop the list: where it applies and what it says
// (one sentence, without the "WARNING: " that the programs put before it).
struct readnote {
  long long line = 0;
  long long column = 0;
  std::string message;
};

// Where the list of cells ended, when that was not the end of the input, and what else is worth
// a warning.
struct readstop {
  bool early = false;  // the list ended at text that is not a cell
  long long line = 0;
  long long column = 0;
  std::string text;    // up to 20 characters from there, cut at the end of the line
  std::string format;  // the mesh format that text starts, when nothing was read ("OFF", ...)
  std::vector<readnote> notes;  // warnings about the cells that were read, in input order
  // Set while a cell is being read, so that a reader's error can name the cell's place; line,
  // column and text are then those of the cell.
  bool failed = false;
};

namespace detail {
// The mesh format whose first line `text` starts, or "": lists of vertices and faces that no
// reader takes for cells, which otherwise read as an empty complex.
inline std::string meshformat(const std::string& text) {
  const auto starts = [&](const char* word) {
    const std::size_t n = std::strlen(word);
    return text.compare(0, n, word) == 0 && (text.size() == n || text[n] == ' ' || text[n] == '\t');
  };
  if (starts("OFF") || starts("COFF") || starts("NOFF") || starts("STOFF") || starts("4OFF"))
    return "OFF";
  if (starts("ply")) return "PLY";
  if (starts("solid")) return "STL";
  for (const char* word : {"v", "vn", "vt", "f", "o", "g", "mtllib", "usemtl"})
    if (starts(word)) return "OBJ";
  return "";
}

// What the cubical reader makes of a simplex: a full cube, by the same parentheses. A list whose
// cells all came in that form with increasing numbers (and one of more than one number) is most
// likely a list of simplices given to a cubical program.
struct cubicalchecks {
  bool simplexlike = true;
  bool longone = false;  // a cell of more than one number was seen
  int spacedim = 0;      // the first cell's space dimension
  bool mixed = false;
  readnote first;  // the first cell's place and text
};

// Notes one more cell read by a cubical reader, given as a full cube if `fullcube`, at the
// place `line`, `column`.
inline void checkcubical(cubicalchecks& checks, const cubecell& c, bool fullcube, long long line,
                         long long column, readstop& stop) {
  const auto written = [&c] {
    std::ostringstream text;
    text << c;
    return text.str();
  };
  const int n = c.spacedim();
  if (checks.spacedim == 0) {
    checks.spacedim = n;
    checks.first = readnote{line, column, written()};
  } else if (n != checks.spacedim && !checks.mixed) {
    checks.mixed = true;
    stop.notes.push_back({line, column,
                          "The cell " + written() + " at line " + std::to_string(line) +
                              ", column " + std::to_string(column) + " has " + std::to_string(n) +
                              " coordinates, the first cell " + std::to_string(checks.spacedim) +
                              "; cells of different space dimensions share no faces."});
  }
  if (!checks.simplexlike) return;
  if (!fullcube) {
    checks.simplexlike = false;
    return;
  }
  if (n > 1) checks.longone = true;
  const int* corner = c.leftcorner();
  for (int i = 1; i < n && checks.simplexlike; ++i) checks.simplexlike = corner[i] > corner[i - 1];
}

// After the last cell: the note on a list that reads as simplices comes first, and replaces the
// one on space dimensions, which follows from it.
inline void finishcubical(const cubicalchecks& checks, readstop& stop) {
  if (!checks.simplexlike || !checks.longone) return;
  const readnote& first = checks.first;
  stop.notes.clear();
  stop.notes.push_back({first.line, first.column,
                        "The cells read as simplices (vertex numbers in parentheses, no "
                        "intervals), but this program reads cubical cells: each was taken as a "
                        "full cube, the first one, at line " +
                            std::to_string(first.line) + ", column " +
                            std::to_string(first.column) + ", as " + first.message + "."});
}
}  // namespace detail

// Reads cells from `in` into K until the end of the input or the first item that is not a cell;
// the rest of the input is then ignored, and `stop` tells where that item stands and what else
// deserves a warning. A cell already present is not added again. `progress`, if given, is called
// with the number of cells in K every 65536 cells read. Reads ahead of what it uses: `in` is spent
// afterwards. A read error of the underlying buffer ends the list as the end of the input would,
// and leaves `in` bad, so that the caller can tell the two apart. An error while a cell is read
// passes on unchanged, with `stop.failed` set and the cell's place in `stop`.
template <class cell>
void readcells(std::istream& in, filteredcomplex<cell>& K, readstop& stop,
               void (*progress)(int) = nullptr) {
  trackingbuf buffer(in.rdbuf());
  std::istream tracked(&buffer);
  stop = readstop();
  detail::cubicalchecks checks;
  for (long long count = 1;; ++count) {
    skipblanks(tracked);
    const int open = tracked.peek();
    if (open == std::char_traits<char>::eof()) break;
    buffer.mark();
    cell c;
    try {
      tracked >> c;
      if (c.dim() >= 0) K.add(c);
    } catch (...) {
      stop.failed = true;
      stop.line = buffer.line();
      stop.column = buffer.column();
      stop.text = buffer.textatmark(20);
      throw;
    }
    if (c.dim() < 0) {
      stop.early = true;
      stop.line = buffer.line();
      stop.column = buffer.column();
      stop.text = buffer.textatmark(20);
      if (K.empty()) stop.format = detail::meshformat(stop.text);
      break;
    }
    if ((count & 0xFF) == 0) poll();
    if constexpr (std::is_same<cell, cubecell>::value)
      detail::checkcubical(checks, c, open == '(', buffer.line(), buffer.column(), stop);
    if (progress && (count & 0xFFFF) == 0) progress(K.size());
  }
  if constexpr (std::is_same<cell, cubecell>::value) detail::finishcubical(checks, stop);
  if (tracked.bad()) in.setstate(std::ios::badbit);
}

// The same, returning where the list stopped.
template <class cell>
readstop readcells(std::istream& in, filteredcomplex<cell>& K, void (*progress)(int) = nullptr) {
  readstop stop;
  readcells(in, K, stop, progress);
  return stop;
}

// The warning for a list that ended early, one line; for a mesh format, with how to convert it.
inline std::string readstopwarning(const readstop& stop) {
  std::string line = "WARNING: Reading stopped at line " + std::to_string(stop.line) + ", column " +
                     std::to_string(stop.column) + ": '" + stop.text +
                     "' is not a cell; the rest of the file was ignored.";
  if (!stop.format.empty())
    line += " This looks like a mesh in the " + stop.format +
            " format, not a list of cells: write each face as a simplex of its vertex numbers in "
            "increasing order, e.g. (0,1,2), and read the list with a simplicial program.";
  return line + "\n";
}

// All warnings of a reading, one line each: the notes, then the early stop.
inline std::string readwarnings(const readstop& stop) {
  std::string lines;
  for (const readnote& note : stop.notes) lines += "WARNING: " + note.message + "\n";
  if (stop.early) lines += readstopwarning(stop);
  return lines;
}

// The place of the cell whose reading failed, one line, for the standard error.
inline std::string readerrorplace(const readstop& stop) {
  return "ERROR at line " + std::to_string(stop.line) + ", column " + std::to_string(stop.column) +
         ": '" + stop.text + "' could not be read as a cell.\n";
}

namespace detail {
// The least memory a closure takes per cell, measured on closures of single large cells (the
// whole run to the end of the closure, peak resident size less that of a one-cell run, divided by
// the cells): about 136 to 144 bytes for simplices of 20 to 24 vertices, 67 to 98 for cubes of
// dimension 12 to 15. Rounded down, so that an estimate never exceeds what a closure takes.
template <class cell>
constexpr long long closurebytespercell = std::is_same<cell, cubecell>::value ? 64 : 128;

// The memory this process can have: the limit on its address space if there is one, and never
// more than the physical memory. 0 if neither is known.
inline long long memoryavailable(const char** what) {
  long long bytes = 0;
  *what = "";
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pagesize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pagesize > 0) {
    bytes = static_cast<long long>(pages) * pagesize;
    *what = "the physical memory";
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      (bytes == 0 || static_cast<long long>(limit.rlim_cur) < bytes)) {
    bytes = static_cast<long long>(limit.rlim_cur);
    *what = "the limit on its address space";
  }
  return bytes;
}
}  // namespace detail

// Fails, before the closure is started, when the closure of the largest cell in K alone would take
// more memory than the process can have (`available` bytes, 0: found out here); a closure that
// size would otherwise run for minutes and then fail, or exhaust the machine. The closure of one
// cell is a lower bound of the whole closure, so an input that fits is never refused; a cell
// whose closure passes the most cells a complex holds is left to the closure's own check.
template <class cell>
void checkclosurememory(const filteredcomplex<cell>& K, long long available = 0) {
  long long largest = 0;
  int dim = -1;
  for (int n = 0; n < K.size(); ++n) {
    const long long size = closuresize(K.cell(n));
    if (size > largest) {
      largest = size;
      dim = K.cell(n).dim();
    }
  }
  if (largest > filteredcomplex<cell>::maxcells) return;
  const long long needed = largest * detail::closurebytespercell<cell>;
  const char* what = "the given limit";
  if (available <= 0) available = detail::memoryavailable(&what);
  if (available <= 0 || needed <= available) return;
  const std::string text = "Not enough memory for the closure: the " + std::to_string(largest) +
                           " faces of a cell of dimension " + std::to_string(dim) +
                           " need at least " + std::to_string(needed) + " bytes, more than the " +
                           std::to_string(available) + " bytes this process can have (" + what +
                           ").";
  throw errortext(text);
}

// Reads the cells of the file `filename` ("-": standard input) into K, with `progress` as in
// `readcells`. Throws "Cannot open the file 'NAME'." if the file cannot be opened (a directory
// included: it opens on POSIX systems but reads nothing) and "Cannot read the file 'NAME'." if
// reading it fails midway, rather than go on with the cells before the failure; writes the
// warnings of the reading to `warnings`, and there as well the place of a cell whose reading
// failed, while the reader's error passes on unchanged. Ends with `checkclosurememory`.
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
  readstop stop;
  try {
    readcells(in, K, stop, progress);
  } catch (...) {
    if (stop.failed) warnings << readerrorplace(stop) << std::flush;
    throw;
  }
  if (in.bad()) {
    throw errortext(std::string("Cannot ") + "read" + " the file '" + filename + "'.");
  }
  warnings << readwarnings(stop) << std::flush;
  checkclosurememory(K);
}

}  // namespace quarn::homology
