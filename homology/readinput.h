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
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "cells/cell.h"
#include "cells/computationcontext.h"
#include "cells/cubecell.h"
#include "containers/shardedset.h"
#include "homology/filteredcomplex.h"
#include "homology/voxelbox.h"
#include "support/errortext.h"
#include "support/stopcheck.h"
#include "support/threadpool.h"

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

  // Starts in the middle of the input, at offset `at` of its text: `prefix` (n bytes) is the text
  // from there on that was taken from `source` already (null: nothing follows it), and `newlines`,
  // `linestart` and `continuations` are the counts up to `at`, as `scanto` keeps them.
  trackingbuf(std::streambuf* source, const char* prefix, std::size_t n, long long at,
              long long newlines, long long linestart, long long continuations)
      : source(source),
        buffer(std::max(n, chunk) + keep),
        base(at),
        counted(at),
        newlines(newlines),
        linestart(linestart),
        continuations(continuations) {
    if (n > 0) std::memcpy(buffer.data(), prefix, n);
    setg(buffer.data(), buffer.data(), buffer.data() + n);
  }

  // Marks the current position as the start of an item and notes its line and column. Costs a
  // scan of the bytes since the previous mark.
  void mark() { markat(gptr()); }
  // The same for p, a position in the bytes at hand (`next()` to `last()`) read since then.
  void markat(const char* p) {
    scanto(p);
    markoffset = at(p);
    marked = true;
    markline = newlines + 1;
    markcolumn = markoffset - linestart - continuations + 1;
  }
  long long line() const { return markline; }
  long long column() const { return markcolumn; }

  // The bytes at hand, from the current position on, for a reader that parses them in place.
  const char* next() const { return gptr(); }
  const char* last() const { return egptr(); }
  // Takes the n bytes from the current position on (n <= last() - next()).
  void skip(std::size_t n) { gbump(static_cast<int>(n)); }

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
    return printable(raw);
  }

  // `raw` with control characters other than a tab, and bytes that are not valid UTF-8, shown as
  // "?".
  static std::string printable(const std::string& raw) {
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

// Notes one more cell read by a cubical reader, of n coordinates and left corner `corner`, given
// as a full cube if `fullcube`; `written()` gives its text and `place()` its line and column, asked
// for only where a note needs them.
template <class writtenfunction, class placefunction>
void checkcubical(cubicalchecks& checks, int n, const int* corner, bool fullcube,
                  writtenfunction written, placefunction place, readstop& stop) {
  if (checks.spacedim == 0) {
    checks.spacedim = n;
    const std::pair<long long, long long> at = place();
    checks.first = readnote{at.first, at.second, written()};
  } else if (n != checks.spacedim && !checks.mixed) {
    checks.mixed = true;
    const auto [line, column] = place();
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
  for (int i = 1; i < n && checks.simplexlike; ++i) checks.simplexlike = corner[i] > corner[i - 1];
}

// The same for the cell c.
template <class placefunction>
void checkcubical(cubicalchecks& checks, const cubecell& c, bool fullcube, placefunction place,
                  readstop& stop) {
  const auto written = [&c] {
    std::ostringstream text;
    text << c;
    return text.str();
  };
  checkcubical(checks, c.spacedim(), c.leftcorner(), fullcube, written, place, stop);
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

namespace detail {
// What a reading carries from cell to cell: the number of the next cell read (which times the
// poll points and the progress calls) and the cubical checks.
struct readstate {
  long long count = 1;
  cubicalchecks checks;
};

// The reading loop on `tracked` (over `buffer`) from its position on, until the end of the input
// or the first item that is not a cell.
template <class cell>
void readfrom(trackingbuf& buffer, std::istream& tracked, filteredcomplex<cell>& K, readstop& stop,
              readstate& state, void (*progress)(int)) {
  for (;; ++state.count) {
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
    if ((state.count & 0xFF) == 0) poll();
    if constexpr (std::is_same<cell, cubecell>::value)
      detail::checkcubical(
          state.checks, c, open == '(',
          [&] { return std::pair<long long, long long>(buffer.line(), buffer.column()); }, stop);
    if (progress && (state.count & 0xFFFF) == 0) progress(K.size());
  }
}

// The full cube written as the canonical "(c1,...,cn)" at p (with p < end and *p == '('), its
// coordinates of at most 9 digits with an optional minus, taken in place: its corner to a, its
// coordinate count to n and the position after the ")" returned. Null for anything else (blanks,
// a sign +, longer numbers, the bytes at hand ending first), which the cell reader then reads.
inline const char* canonicalcube(const char* p, const char* end, int* a, int& n) {
  ++p;
  for (int k = 0; k < maxspacedim; ++k) {
    bool negative = false;
    if (p < end && *p == '-') {
      negative = true;
      ++p;
    }
    const char* digits = p;
    int value = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - digits < 9) value = 10 * value + (*p++ - '0');
    if (p == digits || p == end) return nullptr;
    a[k] = negative ? -value : value;
    if (*p == ')') {
      n = k + 1;
      return p + 1;
    }
    if (*p++ != ',') return nullptr;
  }
  return nullptr;
}

// The reading loop of `readfrom` for a run that takes full unit cubes onto the grid: while every
// cell is a full unit cube of the first one's dimension, it goes into `box` instead of K, with the
// poll points, checks, warnings, progress calls (with the distinct cubes) and failure places the
// loop gives. The first other cell, or a cube the box cannot take, puts the cubes read so far into
// K in their order, and the loop goes on as `readfrom` from that cell on. True if the cells read
// all went into the box (none included); false if they are in K.
inline bool readcubesfrom(trackingbuf& buffer, std::istream& tracked, voxelbox& box,
                          filteredcomplex<cubecell>& K, readstop& stop, readstate& state,
                          void (*progress)(int)) {
  for (;; ++state.count) {
    // Blanks in place; a comment, or the end of the bytes at hand, by the stream.
    const char* p = buffer.next();
    while (p < buffer.last() && (*p == '\n' || *p == ' ' || *p == '\r' || *p == '\t')) ++p;
    buffer.skip(static_cast<std::size_t>(p - buffer.next()));
    if (p == buffer.last() || *p == ';') skipblanks(tracked);
    const int open = tracked.peek();
    if (open == std::char_traits<char>::eof()) break;
    const char* at = buffer.next();
    int a[maxspacedim + 1];
    int b[maxspacedim + 1];
    int n = 0;
    bool unit = true;
    const char* after = open == '(' ? canonicalcube(at, buffer.last(), a, n) : nullptr;
    if (after) {
      buffer.skip(static_cast<std::size_t>(after - at));
    } else {
      // Read against a registry of its own, so that the run's points are registered in input
      // order if the cubes go to K after all.
      buffer.mark();
      at = nullptr;
      cubecell c;
      try {
        computationcontext own;
        const computationcontext::scope installed(own);
        tracked >> c;
        n = c.spacedim();
        if (n > 0) {
          std::copy(c.leftcorner(), c.leftcorner() + n, a);
          std::copy(c.rightcorner(), c.rightcorner() + n, b);
        }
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
        if (box.empty()) stop.format = detail::meshformat(stop.text);
        break;
      }
      for (int k = 0; k < n && unit; ++k) unit = static_cast<std::int64_t>(b[k]) - a[k] == 1;
    }
    const auto place = [&] {
      if (at) buffer.markat(at);
      return std::pair<long long, long long>(buffer.line(), buffer.column());
    };
    if (box.empty() && unit) box.setdimension(n);
    if (!unit || n != box.dimension() || box.add(a) == voxelbox::added::toolarge) {
      if (at) buffer.markat(at);
      box.addto(K);
      box.clear();
      cubecell made;
      try {
        made = open == '(' ? cubecell(n, a) : cubecell(n, a, b);
        K.add(made);
      } catch (...) {
        stop.failed = true;
        stop.line = buffer.line();
        stop.column = buffer.column();
        stop.text = buffer.textatmark(20);
        throw;
      }
      if ((state.count & 0xFF) == 0) poll();
      detail::checkcubical(state.checks, made, open == '(', place, stop);
      if (progress && (state.count & 0xFFFF) == 0) progress(K.size());
      ++state.count;
      readfrom(buffer, tracked, K, stop, state, progress);
      return false;
    }
    if ((state.count & 0xFF) == 0) poll();
    const auto written = [&] {
      computationcontext own;
      const computationcontext::scope installed(own);
      std::ostringstream text;
      text << cubecell(n, a);
      return text.str();
    };
    detail::checkcubical(state.checks, n, a, open == '(', written, place, stop);
    if (progress && (state.count & 0xFFFF) == 0) progress(static_cast<int>(box.size()));
  }
  return true;
}

// A read-only stream buffer over bytes in memory, for one block of lines.
class memorybuf : public std::streambuf {
 public:
  memorybuf(const char* begin, const char* end) {
    char* b = const_cast<char*>(begin);  // never written: the buffer has no put area
    setg(b, b, const_cast<char*>(end));
  }
  // The offset of the next byte from the start.
  std::size_t position() const { return static_cast<std::size_t>(gptr() - eback()); }
};

// The cells of one block as read, to be added in order; a simplex as it is.
template <class cell>
struct blockcells {
  std::vector<cell> cells;
  void keep(const cell& c, bool) { cells.push_back(c); }
  std::size_t size() const { return cells.size(); }
  const cell& made(std::size_t k) const { return cells[k]; }
  bool fullcube(std::size_t) const { return false; }
};

// A cubical cell by its corners' coordinates: the block was read against a point registry of its
// own, and the cell is made again against the run's registry when it is added, so that the
// points are numbered in input order as one reader would number them.
template <>
struct blockcells<cubecell> {
  std::vector<int> coords;             // left corner, then right corner, cell after cell
  std::vector<std::uint32_t> ends{0};  // cell k's coordinates: coords[ends[k] .. ends[k + 1])
  std::vector<bool> full;
  void keep(const cubecell& c, bool fullcube) {
    const int n = c.spacedim();
    coords.insert(coords.end(), c.leftcorner(), c.leftcorner() + n);
    coords.insert(coords.end(), c.rightcorner(), c.rightcorner() + n);
    ends.push_back(static_cast<std::uint32_t>(coords.size()));
    full.push_back(fullcube);
  }
  std::size_t size() const { return full.size(); }
  cubecell made(std::size_t k) const {
    const int n = static_cast<int>((ends[k + 1] - ends[k]) / 2);
    const int* a = coords.data() + ends[k];
    return cubecell(n, a, a + n);  // registers the left corner, then the right one, as the reader
  }
  bool fullcube(std::size_t k) const { return full[k]; }
};

// How a block's reading ended.
enum class blockend {
  done,    // at its end
  failed,  // a cell failed to read
  early,   // an item that is not a cell
  spilled  // a cell ran past the block's end: the rest is read in one stream
};

template <class cell>
struct readblock {
  blockcells<cell> cells;
  std::vector<std::size_t> starts;  // each cell's offset in the round
  blockend end = blockend::done;
  std::size_t at = 0;  // the offset of the cell or item at which it ended
  bool text = false;   // the failure was a thrown text, copied here
  std::string copy;
  std::exception_ptr error;
};

// Reads the cells of the whole lines [begin, end) of a round that starts at `round`; `last` if
// the input ends with them, so that a cell may meet the end. Throws nothing: its failure is
// kept.
template <class cell>
void readblockcells(const char* round, const char* begin, const char* end, bool last,
                    readblock<cell>& out) {
  memorybuf bytes(begin, end);
  std::istream in(&bytes);
  const std::size_t first = static_cast<std::size_t>(begin - round);
  try {
    // The points of the block's cubical cells, dropped with the block.
    std::optional<computationcontext> own;
    std::optional<computationcontext::scope> installed;
    if constexpr (std::is_same<cell, cubecell>::value) installed.emplace(own.emplace());
    for (;;) {
      skipblanks(in);
      const int open = in.peek();
      if (open == std::char_traits<char>::eof()) return;
      out.at = first + bytes.position();
      cell c;
      try {
        in >> c;
      } catch (const char* text) {
        out.end = !last && in.eof() ? blockend::spilled : blockend::failed;
        out.text = true;
        out.copy = text ? text : "";
        return;
      }
      // Having looked past the block's last line end, the reader would have read on.
      if (!last && in.eof()) {
        out.end = blockend::spilled;
        return;
      }
      if (c.dim() < 0) {
        out.end = blockend::early;
        return;
      }
      out.cells.keep(c, open == '(');
      out.starts.push_back(out.at);
    }
  } catch (...) {
    out.end = blockend::failed;
    out.text = false;
    out.error = std::current_exception();
  }
}

// The text of the input held in memory for a parallel reading: whole lines from `offset` on,
// then the start of a line; with the line and UTF-8 counts a place needs.
struct roundtext {
  std::string data;
  long long offset = 0;    // the offset of data[0] in the text (a byte order mark not counted)
  long long newlines = 0;  // line ends before data[0]

  // The line and column of the byte at p (data[0] starts a line).
  std::pair<long long, long long> place(std::size_t p) const {
    const char* d = data.data();
    const long long line = newlines + std::count(d, d + p, '\n') + 1;
    std::size_t start = p;
    while (start > 0 && d[start - 1] != '\n') --start;
    const long long continuations =
        std::count_if(d + start, d + p, [](char c) { return (c & 0xC0) == 0x80; });
    return {line, static_cast<long long>(p - start) - continuations + 1};
  }
  // Up to `characters` characters from p, cut at the end of the line, made printable.
  std::string textat(std::size_t p, int characters) const {
    std::string raw;
    int count = 0;
    for (std::size_t i = p; i < data.size(); ++i) {
      const char c = data[i];
      if (c == '\n' || c == '\r') break;
      if ((c & 0xC0) != 0x80 && count++ == characters) break;
      raw += c;
    }
    return trackingbuf::printable(raw);
  }
  // The counts up to p, for a tracking buffer that starts there.
  trackingbuf resume(std::streambuf* source, std::size_t p) const {
    const char* d = data.data();
    std::size_t start = p;
    while (start > 0 && d[start - 1] != '\n') --start;
    const long long continuations =
        std::count_if(d + start, d + p, [](char c) { return (c & 0xC0) == 0x80; });
    return trackingbuf(source, d + p, data.size() - p, offset + static_cast<long long>(p),
                       newlines + std::count(d, d + p, '\n'),
                       offset + static_cast<long long>(start), continuations);
  }
};

// The reading loop in parallel: the input is taken in rounds of whole lines, each cut into
// blocks at line ends that the pool reads at once, and the cells of the blocks are added in
// order, with the poll points, checks, warnings, progress calls and failure places of the loop
// above. A cell that runs past its block's end (a cell over two lines) hands the rest of the
// input to that loop.
template <class cell>
void readparallel(std::istream& in, filteredcomplex<cell>& K, readstop& stop, readstate& state,
                  void (*progress)(int), threadpool& pool, std::size_t blockbytes) {
  std::streambuf* source = in.rdbuf();
  roundtext text;
  // Cells other than cubical ones are told apart on the pool, so that only the first occurrences
  // reach this thread, which appends them without a search. Cubical cells are made against the
  // run's point registry, in order, and added one by one; so are cells read into a complex that
  // holds cells already.
  constexpr bool cubical = std::is_same<cell, cubecell>::value;
  const bool dedupe = !cubical && K.empty();
  shardedset<cell> seen;
  const std::size_t roundbytes = blockbytes * static_cast<std::size_t>(pool.size()) * 2;
  bool ended = false;
  bool bad = false;
  bool started = false;
  const auto placeof = [&](std::size_t p) {
    const auto [line, column] = text.place(p);
    stop.line = line;
    stop.column = column;
    stop.text = text.textat(p, 20);
  };
  for (;;) {
    std::size_t scanned = 0;  // no line end before this in data
    for (;;) {
      if (ended) break;
      const std::size_t newline = text.data.find('\n', scanned);
      if (newline != std::string::npos && text.data.size() >= roundbytes) break;
      scanned = text.data.size();
      const std::size_t old = text.data.size();
      // In steps of at most 1 MiB, so that a short input takes no more memory than it needs.
      const std::size_t step = std::min(roundbytes, std::size_t{1} << 20);
      text.data.resize(old + step);
      std::streamsize n = 0;
      try {
        n = source->sgetn(&text.data[old], static_cast<std::streamsize>(step));
      } catch (...) {  // as the stream would take it: a bad stream, and the end of the input
        bad = true;
      }
      text.data.resize(old + static_cast<std::size_t>(std::max<std::streamsize>(n, 0)));
      if (n <= 0) ended = true;
      if (!started && n >= 3 && text.data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.data.erase(0, 3);  // the byte order mark: not part of the text
      started = true;
    }
    const std::size_t whole = ended ? text.data.size() : text.data.rfind('\n') + 1;
    if (whole == 0) break;
    // A short input is shared among the threads as well, in blocks of at least 256 bytes.
    const std::size_t share = whole / (2 * static_cast<std::size_t>(pool.size()));
    const std::size_t block =
        std::min(blockbytes, std::max(share, std::min<std::size_t>(256, blockbytes)));
    std::vector<std::size_t> cuts{0};
    while (cuts.back() < whole) {
      const std::size_t p = cuts.back() + block;
      const std::size_t newline = p >= whole ? std::string::npos : text.data.find('\n', p - 1);
      cuts.push_back(newline == std::string::npos || newline + 1 > whole ? whole : newline + 1);
    }
    const std::size_t blocks = cuts.size() - 1;
    std::vector<readblock<cell>> read(blocks);
    const char* d = text.data.data();
    pool.parallelfor(0, static_cast<long long>(blocks), 1, [&](long long b, long long e) {
      for (long long k = b; k < e; ++k) {
        const std::size_t j = static_cast<std::size_t>(k);
        readblockcells(d, d + cuts[j], d + cuts[j + 1], ended && j + 1 == blocks, read[j]);
      }
    });
    // Which cells are new, told on the pool, for the blocks up to the first that ends the list.
    std::vector<char> fresh;
    std::vector<std::size_t> firstof;  // the place in `fresh` of each block's first cell
    if constexpr (!cubical) {
      if (dedupe) {
        std::size_t upto = 0;
        while (upto < blocks && read[upto].end == blockend::done) ++upto;
        upto = std::min(upto + 1, blocks);
        std::vector<typename shardedset<cell>::part> parts;
        firstof.assign(upto + 1, 0);
        for (std::size_t j = 0; j < upto; ++j) {
          parts.push_back({read[j].cells.cells.data(), read[j].cells.size()});
          firstof[j + 1] = firstof[j] + read[j].cells.size();
        }
        const auto stored = [&K](std::uint32_t k) -> const cell& {
          return K.hashedelement(static_cast<int>(k));
        };
        seen.add(parts, stored, fresh, pool);
      }
    }
    for (std::size_t j = 0; j < blocks; ++j) {
      readblock<cell>& block = read[j];
      for (std::size_t k = 0; k < block.cells.size(); ++k, ++state.count) {
        const std::size_t at = block.starts[k];
        cubecell made;  // the cubical cell, for its checks
        try {
          if constexpr (cubical) {
            made = block.cells.made(k);
            K.add(made);
          } else if (dedupe) {
            if (fresh[firstof[j] + k]) K.adddistinct(std::move(block.cells.cells[k]));
          } else {
            K.add(block.cells.made(k));
          }
        } catch (...) {
          stop.failed = true;
          placeof(at);
          throw;
        }
        if ((state.count & 0xFF) == 0) poll();
        if constexpr (std::is_same<cell, cubecell>::value)
          checkcubical(
              state.checks, made, block.cells.fullcube(k), [&] { return text.place(at); }, stop);
        if (progress && (state.count & 0xFFFF) == 0) progress(K.size());
      }
      if (block.end == blockend::failed) {
        stop.failed = true;
        placeof(block.at);
        if (block.text) throw errortext(block.copy);
        std::rethrow_exception(block.error);
      }
      if (block.end == blockend::early) {
        stop.early = true;
        placeof(block.at);
        if (K.empty()) stop.format = meshformat(stop.text);
        if (bad) in.setstate(std::ios::badbit);
        return;
      }
      if (block.end == blockend::spilled) {
        trackingbuf rest = text.resume(ended ? nullptr : source, block.at);
        std::istream tracked(&rest);
        readfrom(rest, tracked, K, stop, state, progress);
        if (bad || tracked.bad()) in.setstate(std::ios::badbit);
        return;
      }
    }
    text.newlines += std::count(d, d + whole, '\n');
    text.offset += static_cast<long long>(whole);
    text.data.erase(0, whole);
    if (ended && text.data.empty()) break;
  }
  if (bad) in.setstate(std::ios::badbit);
}
}  // namespace detail

// Reads cells from `in` into K until the end of the input or the first item that is not a cell;
// the rest of the input is then ignored, and `stop` tells where that item stands and what else
// deserves a warning. A cell already present is not added again. `progress`, if given, is called
// with the number of cells in K every 65536 cells read. Reads ahead of what it uses: `in` is spent
// afterwards. A read error of the underlying buffer ends the list as the end of the input would,
// and leaves `in` bad, so that the caller can tell the two apart. An error while a cell is read
// passes on unchanged, with `stop.failed` set and the cell's place in `stop`.
//
// With a pool of more than one thread, blocks of lines of about `blockbytes` bytes are read at
// once, with the same cells, order, warnings, failure and stop as one thread gives.
template <class cell>
void readcells(std::istream& in, filteredcomplex<cell>& K, readstop& stop,
               void (*progress)(int) = nullptr, threadpool* pool = nullptr,
               std::size_t blockbytes = std::size_t{1} << 20) {
  stop = readstop();
  detail::readstate state;
  if (pool && pool->size() > 1) {
    detail::readparallel(in, K, stop, state, progress, *pool, std::max<std::size_t>(blockbytes, 1));
  } else {
    trackingbuf buffer(in.rdbuf());
    std::istream tracked(&buffer);
    detail::readfrom(buffer, tracked, K, stop, state, progress);
    if (tracked.bad()) in.setstate(std::ios::badbit);
  }
  if constexpr (std::is_same<cell, cubecell>::value) detail::finishcubical(state.checks, stop);
}

// `readcells` on one thread for a run that takes full unit cubes onto the grid: as long as every
// cell is a full unit cube of one dimension the cubes go into `box`, without cell objects, and
// true is returned (K stays empty); otherwise, or if no cell is read, K holds the cells as
// `readcells` would have read them, and the result is false. The same `stop`, failures and
// progress calls (with the cubes in the box while they are there) as `readcells`.
inline bool readcubes(std::istream& in, voxelbox& box, filteredcomplex<cubecell>& K, readstop& stop,
                      void (*progress)(int) = nullptr) {
  stop = readstop();
  detail::readstate state;
  trackingbuf buffer(in.rdbuf());
  std::istream tracked(&buffer);
  const bool cubes = detail::readcubesfrom(buffer, tracked, box, K, stop, state, progress);
  if (tracked.bad()) in.setstate(std::ios::badbit);
  detail::finishcubical(state.checks, stop);
  return cubes && !box.empty();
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

// Fails, before the closure is started, when the closure of the largest cell alone (of dimension
// `dim`, `largest` cells) would take more memory than the process can have (`available` bytes, 0:
// found out here); a closure that size would otherwise run for minutes and then fail, or exhaust
// the machine. The closure of one cell is a lower bound of the whole closure, so an input that
// fits is never refused; a cell whose closure passes the most cells a complex holds is left to
// the closure's own check.
template <class cell>
void checkclosurememory(long long largest, int dim, long long available = 0) {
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

// The same for the largest cell of K.
template <class cell>
void checkclosurememory(const filteredcomplex<cell>& K, long long available = 0) {
  long long largest = 0;
  int dim = -1;
  for (int n = 0; n < K.size(); ++n) {
    const auto& c = K.cell(n);
    const long long size = closuresize(c);
    if (size > largest) {
      largest = size;
      dim = c.dim();
    }
  }
  checkclosurememory<cell>(largest, dim, available);
}

// Whether every cell of K is a full unit cube of its space's dimension, one dimension for all
// (an interval [a,a+1] on every axis: the voxels of an image), and then their box: per axis the
// least left end in `low` and the greatest right end in `high`. False for any other list, an
// empty one included.
inline bool fullcubebox(const filteredcomplex<cubecell>& K, std::vector<std::int64_t>& low,
                        std::vector<std::int64_t>& high) {
  if (K.empty()) return false;
  const int n = K.cell(0).spacedim();
  if (n <= 0) return false;
  low.assign(static_cast<std::size_t>(n), 0);
  high.assign(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < K.size(); ++k) {
    const cubecell& c = K.cell(k);
    if (c.spacedim() != n || c.dim() != n) return false;
    const int* a = c.leftcorner();
    const int* b = c.rightcorner();
    for (int i = 0; i < n; ++i) {
      if (static_cast<std::int64_t>(b[i]) - a[i] != 1) return false;
      const auto j = static_cast<std::size_t>(i);
      if (k == 0 || a[i] < low[j]) low[j] = a[i];
      if (k == 0 || b[i] > high[j]) high[j] = b[i];
    }
  }
  return true;
}

namespace detail {
// Opens the file `filename` ("-": standard input) into `file` and returns its buffer; throws
// "Cannot open the file 'NAME'." if it cannot be opened (a directory included: it opens on POSIX
// systems but reads nothing).
inline std::streambuf* openinput(const char* filename, std::filebuf& file) {
  if (std::strcmp(filename, "-") == 0) return std::cin.rdbuf();
  std::error_code error;
  file.pubsetbuf(nullptr, 0);  // the tracking buffer reads in chunks of its own
  if (!std::filesystem::is_directory(filename, error)) file.open(filename, std::ios::in);
  if (!file.is_open()) {
    throw errortext(std::string("Cannot ") + "open" + " the file '" + filename + "'.");
  }
  return &file;
}

// Runs `read` on the input stream `in` over the file `filename` into `stop`, with the warnings
// and failures of `readinput`.
template <class readfunction>
void readwarned(const char* filename, std::istream& in, readstop& stop, std::ostream& warnings,
                readfunction read) {
  try {
    read();
  } catch (...) {
    if (stop.failed) warnings << readerrorplace(stop) << std::flush;
    throw;
  }
  if (in.bad()) {
    throw errortext(std::string("Cannot ") + "read" + " the file '" + filename + "'.");
  }
  warnings << readwarnings(stop) << std::flush;
}
}  // namespace detail

// Reads the cells of the file `filename` ("-": standard input) into K, with `progress` as in
// `readcells`. Throws "Cannot open the file 'NAME'." if the file cannot be opened (a directory
// included: it opens on POSIX systems but reads nothing) and "Cannot read the file 'NAME'." if
// reading it fails midway, rather than go on with the cells before the failure; writes the
// warnings of the reading to `warnings`, and there as well the place of a cell whose reading
// failed, while the reader's error passes on unchanged. Ends with `checkclosurememory`. Reads
// with `pool`'s threads if one is given (see `readcells`).
template <class cell>
void readinput(const char* filename, filteredcomplex<cell>& K, void (*progress)(int) = nullptr,
               std::ostream& warnings = std::cerr, threadpool* pool = nullptr) {
  std::filebuf file;
  std::istream in(detail::openinput(filename, file));
  readstop stop;
  detail::readwarned(filename, in, stop, warnings, [&] { readcells(in, K, stop, progress, pool); });
  checkclosurememory(K);
}

// `readinput` for a run that takes full unit cubes onto the grid: the same warnings, failures and
// progress calls, but as long as every cell is a full unit cube of one dimension the cubes are
// kept in `box`, without cell objects, and true is returned (K stays empty). Otherwise, or if no
// cell is read, K holds the cells as `readinput` would have read them, and the result is false.
// Reads on one thread: the cubes are taken in place, faster than the pool reads cells.
inline bool readinputcubes(const char* filename, voxelbox& box, filteredcomplex<cubecell>& K,
                           void (*progress)(int) = nullptr, std::ostream& warnings = std::cerr) {
  std::filebuf file;
  std::istream in(detail::openinput(filename, file));
  readstop stop;
  bool cubes = false;
  detail::readwarned(filename, in, stop, warnings,
                     [&] { cubes = readcubes(in, box, K, stop, progress); });
  if (!cubes) {
    checkclosurememory(K);
    return false;
  }
  long long closure = 1;  // 3^n cells, as `closuresize` counts them for a full n-cube
  for (int k = 0; k < box.dimension(); ++k) closure *= 3;
  checkclosurememory<cubecell>(closure, box.dimension());
  return true;
}

}  // namespace quarn::homology
