#pragma once
// Applies the four stream options of the command line to the global channels and the program
// stopwatch, once, right after parsing.
//
// --debug shows `debugout`; --quiet then silences `textout`, `progressout` and `debugout` on the
// console (so quiet wins over debug). --log opens the log file on `logonlyout` and shares it with
// `textout` (and with `debugout` under --debug). No channel owns the log file: `logfileholder`
// does, and closes it at the very end of the process, after `programtime` has written the
// total-time line into it. --seq opens the sequence file on `seqout`, which owns it. A file that
// cannot be created gets a warning on the console (and, under --quiet, on the standard error as
// well) and the run goes on without it; a log that cannot be written completely ends the process
// with an ERROR and the status 255 (`checkedclose`; nothing is written to the sequence file, so
// it cannot fail that way). A closed standard input, output or error gets the null device first,
// so that no file opened here takes its descriptor.
//
// The progress indicators overwrite themselves with carriage returns and backspaces, which only a
// terminal makes sense of: when the console is not one (output redirected to a file or a pipe),
// `progressout` stays silent, so that such output holds the results alone.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <ostream>
#include <system_error>

#include "support/stopwatch.h"
#include "support/teestream.h"

namespace quarn::homology {

// Whether the standard output is a terminal. The standard library has no direct question for it;
// a terminal is a character device, and so is the null device, where progress does no harm.
// Where /dev/stdout does not exist the answer is no.
inline bool consoleisterminal() {
  std::error_code error;
  return std::filesystem::is_character_file("/dev/stdout", error);
}

// Opens the null device on each of the standard input, output and error that is closed, before
// any file is opened: a file opened later would otherwise take that descriptor, and the log or
// the sequence file would receive every console line.
inline void openstandarddescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {  // a lower one was taken meanwhile: move it into place
      dup2(opened, fd);
      close(opened);
    }
  }
}

// Sets up the channels for the log file name, the sequence file name (nullptr: none for either),
// quiet and debug, and points `programtime` at the console and the file of `textout`. Without
// `terminal` the progress indicators are silenced; under quiet the warnings about files that
// cannot be created go to `errors` as well.
inline void setupstreams(const char* logname, const char* seqname, bool quiet, bool debug,
                         bool terminal = true, std::ostream& errors = std::cerr) {
  openstandarddescriptors();
  if (debug) debugout.show = true;
  if (!terminal) progressout.show = false;
  if (quiet) {
    textout.show = false;
    progressout.show = false;
    debugout.show = false;
  }
  if (logname) {
    // Called a second time, the new log replaces the old one: every channel still pointing at
    // the old file lets go of it before the holder closes it, so none is left dangling (the
    // stopwatch is pointed anew below).
    if (logfileholder) {
      for (teestream* channel : {&progressout, &textout, &logonlyout, &debugout, &seqout}) {
        if (channel->file == logfileholder.get()) {
          channel->file = nullptr;
          channel->borrowed = false;
        }
      }
      delete logfileholder.release();  // replaced, not finished: no check
    }
    openlogfile(logonlyout, logname, quiet ? &errors : nullptr);
    if (logonlyout.file) {
      logonlyout.borrowed = true;
      logfileholder.reset(logonlyout.file);
      logfileholder.get_deleter() = checkedclose{"log", logname, !quiet};
    }
    sharelogfile(textout, logonlyout);
    if (debug) sharelogfile(debugout, logonlyout);
  }
  if (seqname) openlogfile(seqout, seqname, quiet ? &errors : nullptr);
  programtime.setoutputs(textout.show ? textout.console : nullptr,
                         textout.log ? textout.file : nullptr);
}

}  // namespace quarn::homology
