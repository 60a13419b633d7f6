/*
 * Checks how setupstreams connects five text channels and the program stopwatch to a console, a
 * log file and a sequence file, by comparing the text that arrives at each place. Channels, log
 * holder and stopwatch are process-wide objects, so the fixture saves their state before each
 * test, sends console text to a string stream, and restores everything afterwards. Log files are
 * read back while the channels still hold them open, so those checks also depend on text being
 * flushed. The last test runs in a child process, because its line is written only as the process
 * exits.
 */
#include "support/setupstreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/progress.h"

namespace quarn::homology {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends byte for byte. A file that can't be opened gives an empty string, so
// an expected empty text does not prove by itself that the file exists.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every channel writes its console text into `console`; the channels, the log file holder and the
// program stopwatch get their state back after each test, and the files live in a fresh directory.
class streams : public ::testing::Test {
 protected:
  // The file and borrowed fields are not kept here: SetUp insists on a null file, and TearDown
  // sets the two back to null and false.
  struct savedchannel {
    teestream* channel;
    bool show, log, flush;
    std::ostream* console;
  };

  void SetUp() override {
    for (teestream* c : {&progressout, &textout, &logonlyout, &debugout, &seqout}) {
      ASSERT_EQ(c->file, nullptr);  // a test before this one did not clean up
      // The count grows only once a channel has passed the assertion, so TearDown touches just the
      // channels whose console was replaced.
      saved[count++] = {c, c->show, c->log, c->flush, c->console};
      c->console = &console;
    }
    // A std::string can't be built from a null pointer and can't tell null from empty, so
    // hadmessage records whether there was a message at all.
    savedmessage = programtime.message() ? programtime.message() : "";
    hadmessage = programtime.message() != nullptr;
    savedmode = programtime.mode();
    savedconsole = programtime.console();
    savedfile = programtime.file();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and the process id keep tests running at the same time in separate processes
    // out of each other's files.
    directory = fs::path(::testing::TempDir()) /
                (std::string("support_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
  }

  // Channels let go of their files before the holder destroys the log, and the directory is
  // removed last, once the files in it are closed.
  void TearDown() override {
    for (int i = 0; i < count; ++i) {
      teestream* c = saved[i].channel;
      // A borrowed file belongs to logfileholder, and deleting it here as well would free it
      // twice. An owned one, as seqout has, is freed only here.
      if (c->file && !c->borrowed) delete c->file;
      c->file = nullptr;
      c->borrowed = false;
      c->show = saved[i].show;
      c->log = saved[i].log;
      c->flush = saved[i].flush;
      c->console = saved[i].console;
    }
    logfileholder.reset();
    programtime.setmessage(hadmessage ? savedmessage.c_str() : nullptr);
    programtime.setprintmode(savedmode);
    programtime.setoutputs(savedconsole, savedfile);
    fs::remove_all(directory);
  }

  std::string path(const char* name) const { return (directory / name).string(); }

  // One slot for each channel in SetUp's list and in the same order. InitialSwitchesOfTheChannels
  // matches its own table to these slots by index, so the two lists must change together.
  savedchannel saved[5];
  int count = 0;
  std::string savedmessage;
  bool hadmessage = false;
  int savedmode = -1;
  std::ostream* savedconsole = nullptr;
  std::ostream* savedfile = nullptr;
  fs::path directory;
  // The channels point at this stream during a test. TearDown runs before the fixture's members
  // are destroyed, so none of them is left pointing at a dead stream.
  std::ostringstream console;
};

// The switches can be read directly because SetUp changes nothing in a channel but its console
// pointer. The original console has to be looked up in the saved copy.
TEST_F(streams, InitialSwitchesOfTheChannels) {
  struct testcase {
    const teestream& channel;
    bool show, log, flush;
  };
  const testcase cases[] = {{progressout, true, false, true},
                            {textout, true, false, true},
                            {logonlyout, false, false, true},
                            {debugout, false, false, true},
                            {seqout, false, false, false}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cases[i].channel.show, cases[i].show) << i;
    EXPECT_EQ(cases[i].channel.log, cases[i].log) << i;
    EXPECT_EQ(cases[i].channel.flush, cases[i].flush) << i;
    EXPECT_FALSE(cases[i].channel.borrowed) << i;
    EXPECT_EQ(saved[i].console, &std::cout) << i;
  }
}

TEST_F(streams, QuietAndDebugSwitchTheConsole) {
  struct testcase {
    bool quiet, debug;
    bool text, progress, debugging;
  };
  const testcase cases[] = {{false, false, true, true, false},
                            {false, true, true, true, true},
                            {true, false, false, false, false},
                            {true, true, false, false, false}};  // quiet wins over debug
  for (const testcase& c : cases) {
    // setupstreams runs once per row on the same channels, so the switches go back to their
    // starting values first; otherwise a row would inherit what the row before it set.
    textout.show = progressout.show = true;
    debugout.show = false;
    console.str("");
    setupstreams(nullptr, nullptr, c.quiet, c.debug);
    textout << "text ";
    progressout << "progress ";
    debugout << "debug ";
    std::string expected = std::string(c.text ? "text " : "") + (c.progress ? "progress " : "") +
                           (c.debugging ? "debug " : "");
    EXPECT_EQ(console.str(), expected) << c.quiet << c.debug;
    // The stopwatch follows textout: quiet takes its console away too, so no time line appears on
    // a quiet console.
    EXPECT_EQ(programtime.console(), c.text ? &console : nullptr) << c.quiet << c.debug;
    EXPECT_EQ(programtime.file(), nullptr);
    EXPECT_EQ(textout.file, nullptr);
  }
}

TEST_F(streams, LogFileIsTruncatedAndGetsTextButNoProgress) {
  std::string log = path("run.log");
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // setupstreams opens the same file.
  std::ofstream(log) << "an older run\n";
  setupstreams(log.c_str(), nullptr, false, false);
  logonlyout << "header\n\n";
  textout << "result " << 42 << '\n';
  showprogress(17, 34);
  debugout << "trace\n";
  // The debug trace is in neither output, since debug is off, and the progress text is missing
  // here because progressout does not log. 17 * 100 / 34 gives the 50% on the console.
  EXPECT_EQ(contents(log), "header\n\nresult 42\n");
  EXPECT_EQ(console.str(), "result 42\n17 out of 34, 50% done.\r");

  // One file, held by the holder and borrowed by every channel that writes to it.
  ASSERT_NE(logonlyout.file, nullptr);
  EXPECT_EQ(logfileholder.get(), logonlyout.file);
  EXPECT_EQ(textout.file, logonlyout.file);
  EXPECT_TRUE(logonlyout.borrowed);
  EXPECT_TRUE(textout.borrowed);
  EXPECT_TRUE(textout.log);
  // Without the debug flag debugout gets no file; with it, as in QuietDebugLogGoesToTheFileOnly,
  // it borrows the log too.
  EXPECT_EQ(debugout.file, nullptr);
  EXPECT_EQ(programtime.console(), &console);
  EXPECT_EQ(programtime.file(), textout.file);
}

// Both indicators' formats, at cell counts where i * 100 no longer fits an int.
TEST_F(streams, ProgressIndicatorsAtAnySize) {
  // Percentages are cut, not rounded: 200 / 3 gives 66, and 2147483646 of 2147483647 still gives
  // 99. A total of zero must give 0% and not a division by zero. For 30000000 the product is
  // 3000000000, above the largest 32-bit int, 2147483647.
  const struct {
    int i, n;
    const char* text;
  } cases[] = {
      {0, 3, "0 out of 3, 0% done.\r"},
      {2, 3, "2 out of 3, 66% done.\r"},
      {0, 0, "0 out of 0, 0% done.\r"},
      {30000000, 40000000, "30000000 out of 40000000, 75% done.\r"},
      {2147483646, 2147483647, "2147483646 out of 2147483647, 99% done.\r"},
  };
  for (const auto& k : cases) {
    console.str("");
    showprogress(k.i, k.n);
    EXPECT_EQ(console.str(), k.text) << k.i << " of " << k.n;
  }
  // A counter is padded to 12 characters and followed by 12 backspaces, so the next one overwrites
  // it in place: 373 gets nine spaces, 2147483647 gets two.
  console.str("");
  showcounter(373);
  showcounter(2147483647);
  EXPECT_EQ(console.str(),
            "         373\b\b\b\b\b\b\b\b\b\b\b\b"
            "  2147483647\b\b\b\b\b\b\b\b\b\b\b\b");
}

// Quiet silences only the console. With debug on, the trace still reaches the log, while progress
// goes nowhere because its channel does not log.
TEST_F(streams, QuietDebugLogGoesToTheFileOnly) {
  std::string log = path("quiet.log");
  setupstreams(log.c_str(), nullptr, true, true);
  textout << "result\n";
  progressout << "progress\r";
  debugout << "trace\n";
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(contents(log), "result\ntrace\n");
  EXPECT_TRUE(debugout.borrowed);
  EXPECT_EQ(programtime.console(), nullptr);
  EXPECT_EQ(programtime.file(), textout.file);
}

TEST_F(streams, UncreatableFilesAreWarnedAboutEvenWhenQuiet) {
  // The directory "missing" is never created, so neither file can be opened.
  std::string log = path("missing/run.log");
  std::string seq = path("missing/run.seq");
  setupstreams(log.c_str(), seq.c_str(), true, false);
  EXPECT_EQ(console.str(), "WARNING: Can't create '" + log +
                               "'. Logging to a file has been turned off.\n"
                               "WARNING: Can't create '" +
                               seq + "'. Logging to a file has been turned off.\n");
  EXPECT_EQ(logonlyout.file, nullptr);
  EXPECT_EQ(textout.file, nullptr);
  EXPECT_EQ(seqout.file, nullptr);
  // The switch goes off along with the file, so after a failure the channel state is the same as
  // if no log had been asked for.
  EXPECT_FALSE(logonlyout.log);
  EXPECT_EQ(logfileholder, nullptr);
  EXPECT_EQ(programtime.console(), nullptr);
  EXPECT_EQ(programtime.file(), nullptr);
  textout << "lost\n";  // must go nowhere, and safely
  EXPECT_EQ(console.str().find("lost"), std::string::npos);
}

TEST_F(streams, SequenceFileIsCreatedEmptyAndOwnedBySeqout) {
  std::string seq = path("run.seq");
  std::ofstream(seq) << "old\n";
  setupstreams(nullptr, seq.c_str(), false, false);
  textout << "result\n";
  ASSERT_NE(seqout.file, nullptr);
  // Unlike the log, this file has a single user, so seqout owns it and the holder stays empty.
  // TearDown relies on this flag to know that it must delete the stream.
  EXPECT_FALSE(seqout.borrowed);
  EXPECT_TRUE(fs::exists(seq));
  EXPECT_EQ(contents(seq), "");
  EXPECT_EQ(logfileholder, nullptr);
}

TEST_F(streams, ASecondLogReplacesTheFirst) {
  std::string first = path("first.log");
  std::string second = path("second.log");
  setupstreams(first.c_str(), nullptr, false, true);
  textout << "one\n";
  // The holder's new file replaces the first one, so each channel that borrowed the first must
  // drop its pointer. debugout borrowed it through the debug flag of the first call and, with
  // debug off now, gets no new file.
  setupstreams(second.c_str(), nullptr, false, false);
  textout << "two\n";
  debugout << "three\n";  // debugout lost the first file and shares no other
  EXPECT_EQ(contents(first), "one\n");
  EXPECT_EQ(contents(second), "two\n");
  EXPECT_EQ(debugout.file, nullptr);
  EXPECT_EQ(programtime.file(), textout.file);
}

// The total-time line is written while the process ends, after every channel has done its work,
// and must still reach the log as its last text.
TEST_F(streams, TotalTimeLineIsTheLastTextOfTheLog) {
  std::string log = path("end.log");
  // std::exit runs the destructors of static objects, the program stopwatch among them, and print
  // mode 1 makes it print however short the run was. The log must therefore still be open at that
  // point. The parent's channels are untouched, so the text read below comes from the child alone.
  EXPECT_EXIT(
      {
        setupstreams(log.c_str(), nullptr, true, false);
        logonlyout << "header\n";
        textout << "result\n";
        programtime.setmessage("Total time used:");
        programtime.setprintmode(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The child of the death test starts its processor clock afresh, below the program
  // stopwatch's start, so the time may print as a negative zero there.
  std::string text = contents(log);
  // The "out of" part is optional because it appears only when the wall time exceeds the processor
  // time by more than a second, which depends on the machine's load.
  EXPECT_THAT(text, ::testing::MatchesRegex(
                        "header\nresult\nTotal time used: -?[0-9]+\\.?[0-9]* sec \\(-?[0-9.]+ "
                        "(min|hours)\\)( out of [0-9]+ sec \\([0-9.]+ (min|hours)\\))?\\.\n"));
}

}  // namespace
}  // namespace quarn::homology
