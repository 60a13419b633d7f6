/*
 * Checks how times are formatted, how a stopwatch measures, which message it prints, when it
 * prints at destruction, and how a date is spelled. Measured times come from a fake clock made of
 * two global numbers, processor and wall seconds, so they are exact and no test has to wait. A
 * stopwatch takes its start from these numbers when it is constructed, so a test sets them first,
 * constructs, and then moves them. The checks of the default stopwatch, the program stopwatch and
 * the current time use the real clocks.
 */
#include "support/stopwatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>

namespace quarn::homology {
namespace {

// A clock that only moves when a test says so.
double fakeprocessor = 0;
double fakewall = 0;
double readprocessor() { return fakeprocessor; }
double readwall() { return fakewall; }
// Holds functions and not values, so a running stopwatch sees each later change of the two
// numbers.
constexpr stopwatchclock fakeclock{readprocessor, readwall};

std::string timetext(double c, double w) {
  std::ostringstream out;
  printtime(out, c, w);
  return out.str();
}

TEST(stopwatch, TimeFormat) {
  struct testcase {
    double processor;
    double wall;
    const char* expected;
  };
  // Processor seconds get two decimals below 10, one below 100 and none from there on, and minutes
  // get one more decimal than the seconds. From 3600 seconds the unit is hours: 4000 / 3600 gives
  // 1.1. The wall time has whole seconds and one decimal: 3.5 prints as 4 sec, and 3.5 / 60 as 0.1
  // min.
  const testcase cases[] = {
      {5.123, 5.123, "5.12 sec (0.085 min)"},
      {0.2, 0.2, "0.20 sec (0.003 min)"},
      {9.999, 9.999, "10.00 sec (0.167 min)"},  // the decimals follow the unrounded time
      {10.0, 10.0, "10.0 sec (0.17 min)"},
      {42.5, 42.5, "42.5 sec (0.71 min)"},
      {100.0, 100.0, "100 sec (1.7 min)"},
      {3599.0, 3599.0, "3599 sec (60.0 min)"},
      {3600.0, 3600.0, "3600 sec (1.0 hours)"},
      {4000.0, 4000.0, "4000 sec (1.1 hours)"},
      {2.0, 130.0, "2.00 sec (0.033 min) out of 130 sec (2.2 min)"},
      {2.0, 3.0, "2.00 sec (0.033 min)"},  // the wall time must exceed c + 1
      {2.0, 3.5, "2.00 sec (0.033 min) out of 4 sec (0.1 min)"},
      {100.0, 7300.0, "100 sec (1.7 min) out of 7300 sec (2.0 hours)"},
  };
  for (const testcase& c : cases) {
    EXPECT_EQ(timetext(c.processor, c.wall), c.expected) << c.processor << " / " << c.wall;
  }
}

TEST(stopwatch, TimeFormatLeavesTheStreamAsItWas) {
  std::ostringstream out;
  out.precision(4);
  printtime(out, 2.0, 130.0);
  out.str("");
  // Fixed notation left behind by printtime would turn these into 3.1416 and a long row of digits,
  // and a changed precision would show in the first number.
  out << 3.14159 << " " << 1e20;
  EXPECT_EQ(out.str(), "3.142 1e+20");
}

TEST(stopwatch, MeasuresFromItsStartAndKeepsRunning) {
  fakeprocessor = 100;
  fakewall = 1000;
  stopwatch s(nullptr, fakeclock);
  fakeprocessor = 102;
  fakewall = 1130;
  // elapsed gives processor time alone: 102 - 100 = 2. The wall time, 1130 - 1000 = 130, shows
  // only in the printed text.
  EXPECT_DOUBLE_EQ(s.elapsed(), 2.0);
  std::ostringstream out;
  out << s;
  EXPECT_EQ(out.str(), "2.00 sec (0.033 min) out of 130 sec (2.2 min)");
  fakeprocessor = 142.5;
  fakewall = 1042.5;  // now within a second of the processor time
  out.str("");
  out << s;
  EXPECT_EQ(out.str(), "42.5 sec (0.71 min)");
}

TEST(stopwatch, PrintChoosesTheMessage) {
  fakeprocessor = 0;
  fakewall = 0;
  stopwatch plain(nullptr, fakeclock);
  stopwatch named("Computed in", fakeclock);
  fakeprocessor = 5.123;
  // Less than a second above the processor time, so no line gets an "out of" part.
  fakewall = 5.5;
  std::ostringstream out;
  plain.print(out);
  named.print(out);
  named.print(out, "Other:");
  // The text passed to print wins over the stopwatch's own message, and with neither the default
  // "Time used:" is printed. A null message brings that default back.
  named.setmessage(nullptr);
  named.print(out);
  EXPECT_EQ(out.str(),
            "Time used: 5.12 sec (0.085 min).\n"
            "Computed in 5.12 sec (0.085 min).\n"
            "Other: 5.12 sec (0.085 min).\n"
            "Time used: 5.12 sec (0.085 min).\n");
}

// Mode -1 prints only after more than one second, 0 never prints, and the other modes tried, 1 and
// 7, print whatever the time.
TEST(stopwatch, PrintsAtDestructionOnlyWhenAsked) {
  struct testcase {
    int mode;
    double processor;  // seconds elapsed; -1: the processor clock fails throughout
    double wall;
    bool console;
    bool file;
    const char* expected;  // on each output that is set
  };
  const testcase cases[] = {
      {-1, 0.5, 0.5, true, true, ""},
      {-1, 1.0, 1.0, true, true, ""},  // more than one second is needed
      {-1, 3.0, 3.0, true, true, "Aborted after 3.00 sec (0.050 min).\n"},
      {0, 5.0, 5.0, true, true, ""},
      {1, 0.2, 0.2, true, true, "Aborted after 0.20 sec (0.003 min).\n"},
      {1, 0.2, 0.2, true, false, "Aborted after 0.20 sec (0.003 min).\n"},
      {7, 0.2, 0.2, false, true, "Aborted after 0.20 sec (0.003 min).\n"},
      {1, 0.2, 0.2, false, false, ""},
      {-1, -1, 0.5, true, false, ""},  // without a processor clock the wall time decides
      {-1, -1, 3.0, true, false, "Aborted after 0.00 sec (0.000 min) out of 3 sec (0.1 min).\n"},
  };
  for (const testcase& c : cases) {
    std::string label = std::to_string(c.mode) + " / " + std::to_string(c.processor) + " / " +
                        std::to_string(c.console) + std::to_string(c.file);
    std::ostringstream console;
    std::ostringstream file;
    // A failing clock reads -1, as std::clock does, and must fail from the construction on. The
    // elapsed processor time then counts as 0, so 3 seconds of wall time print as 0.00 sec out of
    // 3 sec.
    fakeprocessor = c.processor < 0 ? -1 : 0;
    fakewall = 0;
    {
      // The stopwatch prints when this inner block ends, while the two string streams declared
      // outside it are still alive.
      stopwatch s("Aborted after", fakeclock);
      s.setprintmode(c.mode);
      s.setoutputs(&console, &file);  // set, then maybe taken away again
      s.setoutputs(c.console ? &console : nullptr, c.file ? &file : nullptr);
      if (c.processor >= 0) fakeprocessor = c.processor;
      fakewall = c.wall;
    }
    EXPECT_EQ(console.str(), c.console ? c.expected : "") << label;
    EXPECT_EQ(file.str(), c.file ? c.expected : "") << label;
  }
}

TEST(stopwatch, NewStopwatchesHaveNoOutputsAndTheProgramStopwatchPrintsToTheConsole) {
  stopwatch s;
  EXPECT_EQ(s.console(), nullptr);
  EXPECT_EQ(s.file(), nullptr);
  EXPECT_EQ(s.mode(), -1);
  EXPECT_EQ(s.message(), nullptr);
  EXPECT_GE(s.elapsed(), 0.0);
  // These defaults hold only if earlier tests left the program stopwatch as it was; the streams
  // fixture puts it back after each of its tests.
  EXPECT_EQ(programtime.console(), &std::cout);
  EXPECT_EQ(programtime.file(), nullptr);
  EXPECT_EQ(programtime.mode(), -1);
  EXPECT_EQ(programtime.message(), nullptr);
}

TEST(stopwatch, AsctimeForm) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 111 is 2011 and 3 is April. Weekdays
  // count from Sunday as 0.
  t.tm_year = 111;
  t.tm_mon = 3;
  t.tm_mday = 4;
  t.tm_wday = 1;
  t.tm_hour = 12;
  t.tm_min = 30;
  t.tm_sec = 5;
  EXPECT_EQ(asctimetext(t), "Mon Apr  4 12:30:05 2011\n");
  t.tm_mday = 14;
  t.tm_mon = 11;
  t.tm_wday = 0;
  t.tm_hour = 0;
  // 1900 + 8100 = 10000, a year of five digits, for which std::asctime has no defined behaviour.
  t.tm_year = 8100;
  EXPECT_EQ(asctimetext(t), "Sun Dec 14 00:30:05 10000\n");
  // Weekday 7 and month -1 lie just outside the name tables and must give question marks, not a
  // read out of bounds.
  t.tm_wday = 7;
  t.tm_mon = -1;
  EXPECT_EQ(asctimetext(t), "??? ??? 14 00:30:05 10000\n");

  // gtest's regular expressions are the POSIX extended ones on this platform.
  EXPECT_THAT(currenttimetext(),
              ::testing::MatchesRegex(
                  "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                  "[ 123][0-9] [012][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n"));
}

}  // namespace
}  // namespace quarn::homology
