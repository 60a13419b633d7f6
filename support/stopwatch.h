#pragma once
// Time measurement. A stopwatch reads processor time and wall-clock time when it starts and
// prints both, measured anew for every stream, in one format: the processor seconds with 2, 1 or
// 0 decimals (below 10, below 100, from 100 on) and the same time in minutes (below an hour) or
// hours with one decimal more; then, only when the wall time exceeds the processor time by more
// than a second, " out of " and the wall time in whole seconds and in minutes or hours with one
// decimal. Example: "2.00 sec (0.033 min) out of 130 sec (2.2 min)".
//
// Processor time comes from std::clock() and is negative when that clock fails; the stopwatch
// then falls back to wall time for its decisions. Wall time is read from std::chrono's steady
// clock, which, unlike calendar time, neither jumps with clock adjustments nor stops at whole
// seconds. Both clocks can be replaced, so that tests set the seconds instead of waiting.
//
// The global `programtime` measures the whole run and prints its line while the process ends,
// after the main function has returned. It is dynamically initialised here, after the constant-
// initialised channels and log file holder of teestream.h, and is therefore destroyed before
// them: its last line still reaches the log file.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <ios>
#include <iostream>
#include <ostream>
#include <string>

#include "support/teestream.h"

namespace quarn::homology {

// The two clocks a stopwatch reads, both in seconds from any fixed origin.
struct stopwatchclock {
  double (*processor)();  // processor time of the process; negative when unavailable
  double (*wall)();       // wall-clock time
};

// Processor seconds used by the process so far, or -1 if the clock is not available.
inline double processorseconds() {
  std::clock_t now = std::clock();
  if (now == static_cast<std::clock_t>(-1)) return -1;
  return static_cast<double>(now) / CLOCKS_PER_SEC;
}

// Wall-clock seconds since an arbitrary fixed origin.
inline double wallseconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline constexpr stopwatchclock systemclock{processorseconds, wallseconds};

// Writes the time format for c processor seconds and w wall seconds (see the top of this file).
// Leaves the stream's notation and precision as they were.
inline void printtime(std::ostream& out, double c, double w) {
  std::ios_base::fmtflags notation = out.flags() & std::ios_base::floatfield;
  std::streamsize precision = out.precision();
  int decimals = c < 10 ? 2 : c < 100 ? 1 : 0;
  out.setf(std::ios_base::fixed, std::ios_base::floatfield);
  out << std::setprecision(decimals) << c << " sec (" << std::setprecision(decimals + 1);
  if (c < 3600) {
    out << c / 60 << " min)";
  } else {
    out << c / 3600 << " hours)";
  }
  if (w > c + 1) {
    out << " out of " << std::setprecision(0) << w << " sec (" << std::setprecision(1);
    if (w < 3600) {
      out << w / 60 << " min)";
    } else {
      out << w / 3600 << " hours)";
    }
  }
  out.setf(notation, std::ios_base::floatfield);
  out.precision(precision);
}

class stopwatch {
 public:
  // Starts both clocks; no outputs, print mode -1. `message` (nullptr: none) is copied.
  explicit stopwatch(const char* message = nullptr) : stopwatch(message, systemclock) {}
  // The same with the given clocks (tests set the seconds through them; both function pointers
  // must be set) and the console output of the print at destruction.
  stopwatch(const char* message, const stopwatchclock& clock, std::ostream* console = nullptr)
      : clock(clock),
        processorstart(clock.processor()),
        wallstart(clock.wall()),
        consoleoutput(console) {
    setmessage(message);
  }
  stopwatch(const stopwatch&) = delete;
  stopwatch& operator=(const stopwatch&) = delete;

  // Processor seconds since the start; wall seconds instead when the processor clock failed.
  double elapsed() const {
    double now = clock.processor();
    if (processorstart < 0 || now < 0) return wallelapsed();
    return now - processorstart;
  }
  // Processor seconds since the start, as printed (meaningless when the processor clock failed).
  double processorelapsed() const { return clock.processor() - processorstart; }
  // Wall seconds since the start.
  double wallelapsed() const { return clock.wall() - wallstart; }

  // Writes the message (the given one, else the stopwatch's, else "Time used:"), a blank, the
  // time, "." and a line break, and flushes. Does not stop the stopwatch.
  void print(std::ostream& out, const char* message = nullptr) const;

  // Sets the text in front of the time; nullptr: none ("Time used:" is printed). Copied.
  void setmessage(const char* message) {
    hasmessage = message != nullptr;
    text = message ? message : "";
  }
  // -1: print at destruction only if more than one second elapsed; 0: never; above 0: always.
  void setprintmode(int mode) { printmode = mode; }
  // Where the print at destruction goes, first console, then file; nullptr: nowhere.
  void setoutputs(std::ostream* console, std::ostream* file) {
    consoleoutput = console;
    fileoutput = file;
  }

  // The settings, for whoever has to put them back.
  const char* message() const { return hasmessage ? text.c_str() : nullptr; }
  int mode() const { return printmode; }
  std::ostream* console() const { return consoleoutput; }
  std::ostream* file() const { return fileoutput; }

  // The automatic print, with the stopwatch's own message, if the print mode asks for it.
  ~stopwatch() {
    if (printmode == 0 || (!consoleoutput && !fileoutput)) return;
    if (printmode < 0 && !(elapsed() > 1)) return;
    if (consoleoutput) print(*consoleoutput);
    if (fileoutput) print(*fileoutput);
  }

 private:
  stopwatchclock clock;
  double processorstart;
  double wallstart;
  std::ostream* consoleoutput = nullptr;
  std::ostream* fileoutput = nullptr;
  std::string text;
  bool hasmessage = false;
  int printmode = -1;
};

// Writes the time format of s, measured now; the stopwatch runs on.
inline std::ostream& operator<<(std::ostream& out, const stopwatch& s) {
  printtime(out, s.processorelapsed(), s.wallelapsed());
  return out;
}

inline void stopwatch::print(std::ostream& out, const char* message) const {
  out << (message ? message : hasmessage ? text.c_str() : "Time used:") << ' ' << *this << ".\n";
  out.flush();
}

// The stopwatch of the whole run: starts before the main function, prints on the standard output
// stream when the process ends. The main function and `setupstreams` change its settings.
inline stopwatch programtime(nullptr, systemclock, &std::cout);

// The date and time t in the C library's asctime form, e.g. "Mon Apr  4 12:30:05 2011\n".
// Fields out of their ranges give "???" for the weekday or month rather than reading past a table.
inline std::string asctimetext(const std::tm& t) {
  static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* weekday = t.tm_wday >= 0 && t.tm_wday < 7 ? weekdays[t.tm_wday] : "???";
  const char* month = t.tm_mon >= 0 && t.tm_mon < 12 ? months[t.tm_mon] : "???";
  char line[80];
  std::snprintf(line, sizeof line, "%s %s %2d %02d:%02d:%02d %lld\n", weekday, month, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, 1900LL + t.tm_year);
  return line;
}

// The current local date and time in asctime form, ended by a line break. Not thread-safe (it
// uses std::localtime); "unknown time\n" if the local time cannot be had.
inline std::string currenttimetext() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (!local) return "unknown time\n";
  return asctimetext(*local);
}

}  // namespace quarn::homology
