#pragma once
// What the two shapes of main function share: the options, the steps from the command line to the
// banner or help text, and the guarded region that turns every failure into a message and the exit
// code -1 (process status 255).
//
// Beyond the options of the help text: --version prints the program's name and version and ends;
// --json FILE writes the results as one JSON document when the run ends (programs/jsonprinter.h):
// into a temporary file beside FILE, renamed to FILE once complete, so that FILE never holds half
// a document; a device or a pipe is written in place. --json - writes the document to the
// standard output, and the console text goes to the standard error instead.
// --tight prints short representative cycles after the generators (tight/tightbasis.h).
// A log, sequence or JSON file that is the input file itself is refused before any file is opened
// for writing, since opening it would truncate the input before it is read.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <system_error>

#include "cells/computationcontext.h"
#include "homology/jsonresults.h"
#include "programs/settings.h"
#include "support/arglist.h"
#include "support/setupstreams.h"
#include "support/stopwatch.h"
#include "support/teestream.h"

namespace quarn::homology {

// The texts that make one program itself.
struct programtexts {
  const char* title;     // first banner line
  const char* about;     // first help line of a homology program (unused by the A-W shape)
  const char* fileline;  // the "filename - ..." help line
  const char* name;      // the program's own name, for --version and the JSON document
};

// The options of both shapes; each keeps its initial value when it is absent.
struct programoptions {
  char* filename = nullptr;
  int algorithm = 2;
  bool displaydiagonal = false;
  bool displaypi = false;
  bool displayincl = false;
  bool displayphi = false;
  bool verify = false;
  bool reduce = false;
  bool tight = false;             // the tight representatives after the generators
  char* thresholdtext = nullptr;  // --threshold T: a voxel of an image is present where >= T
  char* belowtext = nullptr;      // --below T: present where <= T
  char* computer = nullptr;
  char* logname = nullptr;
  char* seqname = nullptr;
  bool quiet = false;
  bool debug = false;
  char* jsonname = nullptr;
  bool version = false;
  int threads = 0;  // --threads N: the run's threads; 0, all cores the process may use
};

enum class programshape { aw, homology };

// All argument words, the program's own first, joined by single blanks.
inline std::string commandlinetext(int argc, char** argv) {
  std::string text;
  for (int i = 0; i < argc; ++i) {
    if (i) text += ' ';
    text += argv[i];
  }
  return text;
}

// The second banner line, which --version prints too.
inline std::string versionline() {
  return std::string("Version 0.01 (Apr 4, 2011). ") + settings::notice;
}

inline std::string bannertext(const programtexts& texts) {
  return std::string(texts.title) + "\n" + versionline() + "\n" + settings::licenseline;
}

inline std::string helptext(const programtexts& texts, programshape shape) {
  std::string text;
  if (shape == programshape::aw) {
    text =
        "This program computes the Alexander-Whitney diagonal for 2-dimensional\n"
        "homology generators, and represents the result in terms of 1-dimensional\n"
        "homology genrators. In other words, this program decomposes cavities\n"
        "into products of cycles.\n"
        "The ring of coefficients is set to Z_2, the integers modulo 2.\n"
        "Call with:\n";
    text += std::string(texts.fileline) + "\n";
    text +=
        "Switches and additional arguments:\n"
        "-ddiag - display the A-W diagonal of each 2D homology generator,\n"
        "-aN - homology algorithm: 0 = old (very slow), 1 = new without additional\n"
        "optimization (relatively fast), 2 = new (default), 3 = using the SNF.\n"
        "--verify - do additional verification of the computed A-W diagonal,\n";
  } else {
    text = std::string(texts.about) + "\n";
    text +=
        "The ring of coefficients is set to Z_2, the integers modulo 2.\n"
        "Call with:\n";
    text += std::string(texts.fileline) + "\n";
    text +=
        "Switches and additional arguments:\n"
        "-dpi, -dincl, -dphi - display the computed maps: pi, incl, phi,\n"
        "-aN - homology algorithm: 0 = old (very slow), 1 = new without additional\n"
        "optimization (relatively fast), 2 = new (default), 3 = using the SNF.\n"
        "--verify - do additional verification of the computed maps,\n";
  }
  text +=
      "--log filename - save the output to a file (without progress indicators),\n"
      "--quiet - suppress data output to the screen (whcih can be still logged),\n"
      "--help - display this brief help information only and exit.\n"
      "For more information please consult the accompanying documentation\n"
      "or ask the program's author at ";
  text += std::string(settings::webaddress) + ".";
  return text;
}

// The parameter of --json: a text like any other, which moreover takes a lone "-" (the standard
// output) as the next word, where other parameters take no word that begins with a dash.
class jsonnameparam : public argunit<char*> {
 public:
  jsonnameparam(const char* name, char*& variable) : argunit<char*>(name, &variable) {}
  int setvalue(char* rest, char* next) override {
    if ((!rest || !*rest) && next && std::strcmp(next, "-") == 0) {
      argunit<char*>::setvalue(next, nullptr);
      return 1;
    }
    return argunit<char*>::setvalue(rest, next);
  }
};

// The options that choose the present voxels of an image file.
inline void imageoptions(arglist& args, programoptions& o) {
  argparam(args, "-threshold", o.thresholdtext);
  argparam(args, "-below", o.belowtext);
}

// The command-line options of a program of the given shape, bound to the fields of o.
inline void declareoptions(arglist& args, programoptions& o, programshape shape) {
  argparam(args, nullptr, o.filename);
  argparam(args, "a", o.algorithm);
  if (shape == programshape::aw) {
    argswitch(args, "ddiag", o.displaydiagonal, true);
  } else {
    argswitch(args, "dpi", o.displaypi, true);
    argswitch(args, "dincl", o.displayincl, true);
    argswitch(args, "dphi", o.displayphi, true);
  }
  argswitch(args, "-verify", o.verify, true);
  argswitch(args, "-reduce", o.reduce, true);
  argswitch(args, "-tight", o.tight, true);
  imageoptions(args, o);
  arghelp(args);
  argparam(args, "-comp", o.computer);
  argstreams(args, o.logname, o.seqname, o.quiet, o.debug);
  args.add(new jsonnameparam("-json", o.jsonname));
  argswitch(args, "-version", o.version, true);
  argparam(args, "-threads", o.threads);
}

// Whether writing to `other` would destroy the input `input` ("-": the standard input): the same
// regular file (same device and inode), or the same path once resolved, which also catches an
// input that does not exist yet. A terminal named twice is no clash.
inline bool sameasinput(const char* input, const char* other) {
  namespace fs = std::filesystem;
  std::error_code error;
  const bool standardinput = std::strcmp(input, "-") == 0;
  const fs::path in = standardinput ? fs::path("/dev/stdin") : fs::path(input);
  if (fs::equivalent(in, other, error) && fs::is_regular_file(in, error)) return true;
  if (standardinput) return false;  // /dev/stdin resolves to whatever the input is
  std::error_code e1, e2;
  const fs::path a = fs::weakly_canonical(in, e1);
  const fs::path b = fs::weakly_canonical(other, e2);
  return !e1 && !e2 && a == b;
}

// Whether the outputs `a` and `b` are one file: the same existing regular file, or the same path
// once resolved where it names no file yet. A device (the null device, a terminal) named twice is
// no clash.
inline bool sameoutput(const char* a, const char* b) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(a, error) || fs::exists(b, error))
    return fs::equivalent(a, b, error) && fs::is_regular_file(a, error);
  std::error_code e1, e2;
  const fs::path x = fs::weakly_canonical(fs::absolute(a, e1), e1);
  const fs::path y = fs::weakly_canonical(fs::absolute(b, e2), e2);
  return !e1 && !e2 && x == y;
}

namespace detail {
// The results recorded for --json, and where they go when the run ends.
struct jsonoutput {
  bool active = false;
  std::string name;       // as given
  bool tostdout = false;  // --json -
  std::ofstream inplace;  // a target that is not a regular file (a device, a pipe), opened early
  std::filesystem::path target;  // otherwise: the file to replace, links followed
  bool overwrite = false;        // no file can be made beside it: it is truncated and written
  jsonresults results;
};
inline jsonoutput& json() {
  static jsonoutput j;
  return j;
}

// A fresh name beside `target` for the document while it is written.
inline std::filesystem::path jsontemporary(const std::filesystem::path& target) {
  std::uint64_t bits = 0;
  try {
    std::random_device random;
    bits = static_cast<std::uint64_t>(random()) << 32 | random();
  } catch (...) {  // no source of randomness: the time tells runs apart well enough
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  static const char hex[] = "0123456789abcdef";
  std::string suffix;
  for (int k = 0; k < 16; ++k, bits >>= 4) suffix += hex[bits & 15];
  return target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp");
}

// Prepares the output of --json NAME, before anything is read, so that a run whose document could
// not be written stops at once: "-" is the standard output; a device or a pipe is opened now; any
// other name must be a file that can be created beside it (tried and removed again, so that a run
// killed midway leaves nothing behind). False: it cannot be.
inline bool preparejson(jsonoutput& json, const char* name) {
  namespace fs = std::filesystem;
  json.name = name;
  if (std::strcmp(name, "-") == 0) {
    json.tostdout = true;
    return true;
  }
  std::error_code error;
  const fs::file_status status = fs::status(name, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    json.inplace.open(name, std::ios::out | std::ios::trunc);
    return json.inplace.is_open();
  }
  json.target = fs::weakly_canonical(name, error);
  if (error || json.target.filename().empty()) json.target = name;
  const fs::path trial = jsontemporary(json.target);
  std::ofstream probe(trial, std::ios::out | std::ios::trunc);
  if (probe.is_open()) {
    probe.close();
    fs::remove(trial, error);
    return true;
  }
  // A writable file in a folder that takes no new file is written over in place, at the end.
  std::fstream existing(json.target, std::ios::in | std::ios::out);
  json.overwrite = existing.is_open();
  return json.overwrite;
}

// Writes the document where `preparejson` said; false if it did not get there whole (a full
// disk, a closed pipe), in which case no file is left half written.
inline bool writejsonoutput(jsonoutput& json) {
  namespace fs = std::filesystem;
  if (json.tostdout) {
    writejson(std::cout, json.results);
    std::cout.flush();
    return static_cast<bool>(std::cout);
  }
  if (json.inplace.is_open()) {
    writejson(json.inplace, json.results);
    json.inplace.close();  // flushes; a failure sets failbit
    return !json.inplace.fail();
  }
  if (json.overwrite) {
    std::ofstream file(json.target, std::ios::out | std::ios::trunc);
    if (!file.is_open()) return false;
    writejson(file, json.results);
    file.close();
    return !file.fail();
  }
  const fs::path temporary = jsontemporary(json.target);
  std::error_code error;
  bool complete = false;
  try {
    std::ofstream file(temporary, std::ios::out | std::ios::trunc);
    if (file.is_open()) {
      writejson(file, json.results);
      file.close();  // flushes; a failure sets failbit
      complete = !file.fail();
    }
  } catch (...) {  // out of memory: the half-written file goes below
  }
  if (!complete) {
    fs::remove(temporary, error);
    return false;
  }
  // A file that is replaced keeps its permissions.
  const fs::file_status old = fs::status(json.target, error);
  if (!error && fs::is_regular_file(old)) fs::permissions(temporary, old.permissions(), error);
  fs::rename(temporary, json.target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// Points every console of the channels at the standard error, which then carries the text that
// the standard output would (--json -).
inline void consoletostandarderror() {
  for (teestream* channel : {&progressout, &textout, &logonlyout, &debugout, &seqout})
    channel->console = &std::cerr;
}

// A failure line: on `textout`, and on the standard error as well when --quiet silences the
// console, so that a failed run never ends without a word.
inline void failureline(const std::string& line) {
  textout << line;
  if (!textout.show) std::cerr << line << std::flush;
}
}  // namespace detail

// Returned by `startprogram` when the run goes on into the guarded region.
inline constexpr int proceed = -2;

// The steps up to the guarded region: parse, set up the streams, write the log header, print the
// banner or the help text. Returns the exit code (1 help, 2 bad command line) or `proceed`.
inline int startprogram(int argc, char** argv, const programtexts& texts, programshape shape,
                        programoptions& o) {
  programtime.setmessage("Aborted after");
  arglist args;
  declareoptions(args, o, shape);

  const int parsed = parse(args, argc, argv, std::cerr);
  const struct {
    const char* what;
    const char* name;
  } outputs[] = {{"log", o.logname}, {"sequence", o.seqname}, {"JSON", o.jsonname}};
  if (o.filename) {
    for (const auto& output : outputs) {
      if (!output.name || !sameasinput(o.filename, output.name)) continue;
      const std::string line = std::string("ERROR: The ") + output.what + " file '" + output.name +
                               "' is the input file; nothing was written.\n";
      if (!o.quiet) std::cout << line << std::flush;
      std::cerr << line << std::flush;
      return -1;
    }
  }
  // Two outputs on one file would write into each other.
  for (int i = 0; i < 3; ++i) {
    for (int k = i + 1; k < 3; ++k) {
      if (!outputs[i].name || !outputs[k].name || !sameoutput(outputs[i].name, outputs[k].name))
        continue;
      const std::string line = std::string("ERROR: The ") + outputs[i].what + " file '" +
                               outputs[i].name + "' and the " + outputs[k].what + " file '" +
                               outputs[k].name + "' are the same file; nothing was written.\n";
      if (!o.quiet) std::cout << line << std::flush;
      std::cerr << line << std::flush;
      return -1;
    }
  }
  if (parsed == 0 && o.version) {
    std::cout << texts.name << "\n" << versionline() << "\n" << std::flush;
    return 0;
  }
  std::error_code ignored;
  // With --json - the document alone goes to the standard output when a run goes ahead.
  const bool documentonstdout =
      parsed == 0 && o.filename && o.jsonname && std::strcmp(o.jsonname, "-") == 0;
  if (documentonstdout) detail::consoletostandarderror();
  setupstreams(o.logname, o.seqname, o.quiet, o.debug,
               documentonstdout ? std::filesystem::is_character_file("/dev/stderr", ignored)
                                : consoleisterminal());
  logonlyout << commandlinetext(argc, argv) << "\n\n";
  if (o.computer) logonlyout << "Running on " << o.computer << ". ";
  logonlyout << "Start time: " << currenttimetext() << "\n";
  if (parsed >= 0) textout << bannertext(texts) << "\n";
  if (parsed < 0) {
    textout << "Call with '--help' for help.\n";
    return 2;
  }
  if (parsed > 0 || !o.filename) {
    textout << helptext(texts, shape) << "\n";
    return 1;
  }
  if (o.jsonname) {
    detail::jsonoutput& json = detail::json();
    if (!detail::preparejson(json, o.jsonname)) {
      detail::failureline(std::string("ERROR: Cannot create the JSON file '") + o.jsonname +
                          "'.\n");
      return -1;
    }
    json.active = true;
    json.results.program = texts.name ? texts.name : "";
    json.results.version = "0.01";
    json.results.input = o.filename;
    json.results.algorithm = o.algorithm;
    json.results.aw = shape == programshape::aw;
    json.results.tightasked = o.tight;
  }
  return proceed;
}

// Runs the computation; a thrown text, a standard exception or anything else is printed and gives
// the exit code -1. The computation's objects are gone before the message is printed. With
// --json the document is written afterwards, with the error text if there was one.
template <class computation>
int guarded(computation&& run) {
  int status = -1;
  std::string error;
  try {
    computationcontext context;  // the run's points, modulus and pivot sequence
    const computationcontext::scope installed(context);
    run();
    status = 0;
  } catch (const char* text) {
    error = text;
    detail::failureline("ERROR: " + error + "\n");
  } catch (const std::exception& failure) {
    error = failure.what();
    detail::failureline("ERROR: " + error + "\n");
  } catch (...) {
    error = "An unknown error occurred.";
    detail::failureline("ABORT: An unknown error occurred.\n");
  }
  detail::jsonoutput& json = detail::json();
  if (json.active) {
    json.active = false;
    bool written = false;
    try {
      json.results.failed = status != 0;
      json.results.error = error;
      written = detail::writejsonoutput(json);
    } catch (...) {  // out of memory once more: no document, which the line below says
    }
    if (!written) {
      // The run did not give what it was asked for: it fails, and no total-time line claims
      // otherwise.
      detail::failureline(json.tostdout
                              ? "ERROR: Cannot write the JSON document to the standard output.\n"
                              : "ERROR: Cannot write the JSON file '" + json.name + "'.\n");
      status = -1;
      programtime.setmessage("Aborted after");
      programtime.setprintmode(-1);
    }
  }
  return status;
}

// The end of a successful run: the total time is printed when the process ends.
inline void finishprogram() {
  programtime.setmessage("Total time used:");
  programtime.setprintmode(1);
}

}  // namespace quarn::homology
