#pragma once
// What the two shapes of main function share: the options, the steps from the command line to the
// banner or help text, and the guarded region that turns every failure into a message and the exit
// code -1 (process status 255).

#include <exception>
#include <iostream>
#include <string>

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
  char* computer = nullptr;
  char* logname = nullptr;
  char* seqname = nullptr;
  bool quiet = false;
  bool debug = false;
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

inline std::string bannertext(const programtexts& texts) {
  return std::string(texts.title) + "\nVersion 0.01 (Apr 4, 2011). " + settings::notice + "\n" +
         settings::licenseline;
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
  arghelp(args);
  argparam(args, "-comp", o.computer);
  argstreams(args, o.logname, o.seqname, o.quiet, o.debug);
}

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
  setupstreams(o.logname, o.seqname, o.quiet, o.debug);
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
  return proceed;
}

// Runs the computation; a thrown text, a standard exception or anything else is printed and gives
// the exit code -1. The computation's objects are gone before the message is printed.
template <class computation>
int guarded(computation&& run) {
  try {
    run();
    return 0;
  } catch (const char* text) {
    textout << "ERROR: " << text << "\n";
  } catch (const std::exception& failure) {
    textout << "ERROR: " << failure.what() << "\n";
  } catch (...) {
    textout << "ABORT: An unknown error occurred.\n";
  }
  return -1;
}

// The end of a successful run: the total time is printed when the process ends.
inline void finishprogram() {
  programtime.setmessage("Total time used:");
  programtime.setprintmode(1);
}

}  // namespace quarn::homology
