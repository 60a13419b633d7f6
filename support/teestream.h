#pragma once
// Output channels. Every text the programs print goes through one of a few global channels; a
// channel sends each item to the console, to a log file, to both or to neither, so no other part
// of the code knows where its text ends up. The command-line options only change the switches.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

namespace quarn::homology {

class teestream {
 public:
  constexpr teestream(bool show, bool log, bool flush) : show(show), log(log), flush(flush) {}
  teestream(const teestream&) = delete;
  teestream& operator=(const teestream&) = delete;
  ~teestream() {
    if (file && !borrowed) delete file;
  }

  // Writes one item with the type's own text format, to the console first, then to the file.
  // Adds no line breaks or prefixes of its own.
  template <class T>
  teestream& operator<<(const T& item) {
    if (show) {
      *console << item;
      if (flush) console->flush();
    }
    if (log && file) {
      *file << item;
      if (flush) file->flush();
    }
    return *this;
  }

  bool show;
  bool log;
  bool flush;
  std::ostream* console = &std::cout;
  std::ofstream* file = nullptr;
  bool borrowed = false;  // the file belongs to another channel and is never closed by this one
};

// Text for a channel gathered in blocks of about 64 KiB, for long listings (the generators, the
// A-W lines): the channel flushes after every item, which costs a write per item, where a block
// costs one. The same text reaches the channel in the same order; the rest is written when the
// object goes (also when an error unwinds past it, so the error line still comes after it).
class blockwriter {
 public:
  explicit blockwriter(teestream& to) : to(to) {}
  blockwriter(const blockwriter&) = delete;
  blockwriter& operator=(const blockwriter&) = delete;
  ~blockwriter() { flush(); }

  template <class T>
  blockwriter& operator<<(const T& item) {
    text << item;
    if (text.tellp() >= static_cast<std::streamoff>(blockbytes)) flush();
    return *this;
  }

  void flush() {
    const std::string block = text.str();
    if (block.empty()) return;
    to << block;
    text.str(std::string());
  }

 private:
  static constexpr std::size_t blockbytes = std::size_t{1} << 16;
  teestream& to;
  std::ostringstream text;
};

// Closes an output file at the very end of the process. A file that could not be written
// completely (a full disk, a write error) does not hold the results it should: the process then
// ends with an ERROR line, on the standard output unless it is silenced and on the standard error,
// and the status 255, whatever the run's status was.
struct checkedclose {
  const char* what = "log";    // the kind of file, for the message
  const char* name = nullptr;  // its name, which must stay valid to the end of the process
  bool console = true;         // whether the ERROR line goes to the standard output as well

  void operator()(std::ofstream* file) const {
    bool failed = !file->good();
    file->close();
    failed = failed || file->fail();
    delete file;
    if (!failed) return;
    const std::string line = std::string("ERROR: Cannot write the ") + what + " file '" +
                             (name ? name : "") + "' completely.\n";
    if (console) std::cout << line << std::flush;
    std::cerr << line << std::flush;
    std::fflush(nullptr);
    std::_Exit(255);  // the process is ending already; nothing is left to run
  }
};

// The log file is shared by several channels and must outlive the program stopwatch, which writes
// the last line into it while the process ends; this holder, constructed before every dynamically
// initialised global, closes it after all of them.
inline std::unique_ptr<std::ofstream, checkedclose> logfileholder;

inline teestream progressout(true, false, true);  // progress indicators, never logged
inline teestream textout(true, false, true);      // results and messages
inline teestream logonlyout(false, false, true);  // the log header; opens and holds the log file
inline teestream debugout(false, false, true);    // diagnostic traces, shown only with --debug
inline teestream seqout(false, false, false);     // the --seq file; nothing writes to it

// Creates (or truncates) the file `name` for the channel. If it cannot be created, a warning goes
// straight to the channel's console, even when the channel is silenced, and to `alsoto` if given
// (the standard error under --quiet, where the console may be silent); the channel stays without
// a file.
inline void openlogfile(teestream& channel, const char* name, std::ostream* alsoto = nullptr) {
  if (channel.file && !channel.borrowed) delete channel.file;
  channel.file = nullptr;
  channel.borrowed = false;
  auto* f = new std::ofstream(name, std::ios::out | std::ios::trunc);
  if (!f->is_open()) {
    delete f;
    for (std::ostream* out : {channel.console, alsoto}) {
      if (!out) continue;
      *out << "WARNING: Can't create '" << name << "'. Logging to a file has been turned off.\n";
      out->flush();
    }
    return;
  }
  channel.file = f;
  channel.log = true;
}

// Makes the channel write to the source channel's file (if any) without owning it.
inline void sharelogfile(teestream& channel, const teestream& source) {
  if (channel.file && !channel.borrowed) delete channel.file;
  channel.file = source.file;
  channel.borrowed = false;
  if (channel.file) {
    channel.borrowed = true;
    channel.log = true;
  }
}

}  // namespace quarn::homology
