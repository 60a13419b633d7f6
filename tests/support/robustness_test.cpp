// The support library on what users and their scripts may hand it: log names that cannot be
// files, a log device that refuses every write, and command lines that are very long or hold
// bytes that no one types.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/arglist.h"
#include "support/teestream.h"

namespace quarn::homology {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test.
class files : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    directory = fs::path(::testing::TempDir()) /
                (std::string("robustness_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory / "folder");
    std::ofstream(directory / "plain") << "text\n";
  }
  void TearDown() override { fs::remove_all(directory); }

  fs::path directory;
};

// A directory, a path through a plain file and an empty name: the warning on the console, no file,
// nothing logged, and the channel still prints to the console. The directory and the file are
// left as they were.
TEST_F(files, LogNamesThatCannotBeFiles) {
  const std::vector<std::string> names = {(directory / "folder").string(),
                                          (directory / "plain" / "run.log").string(), ""};
  for (const std::string& name : names) {
    std::ostringstream console;
    teestream channel(false, false, true);
    channel.console = &console;
    openlogfile(channel, name.c_str());
    EXPECT_EQ(console.str(),
              "WARNING: Can't create '" + name + "'. Logging to a file has been turned off.\n");
    EXPECT_EQ(channel.file, nullptr) << name;
    EXPECT_FALSE(channel.log) << name;
    teestream shared(true, false, true);
    shared.console = &console;
    sharelogfile(shared, channel);
    shared << "still shown\n";
    EXPECT_EQ(shared.file, nullptr) << name;
    EXPECT_NE(console.str().find("still shown\n"), std::string::npos) << name;
  }
  EXPECT_TRUE(fs::is_directory(directory / "folder"));
  EXPECT_TRUE(fs::is_empty(directory / "folder"));
  std::ifstream plain(directory / "plain");
  std::string line;
  std::getline(plain, line);
  EXPECT_EQ(line, "text");
}

// A log that accepts the name but refuses every write (a full disk): write errors are ignored,
// and the console gets every item all the same.
TEST(Robustness, LogDeviceThatRefusesWrites) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no device that refuses writes";
  std::ostringstream console;
  teestream channel(true, false, true);
  channel.console = &console;
  openlogfile(channel, "/dev/full");
  ASSERT_NE(channel.file, nullptr);
  for (int i = 0; i < 1000; ++i) channel << "line " << i << "\n";
  EXPECT_EQ(console.str().size(), std::string("line 0\n").size() * 10 + 8 * 90 + 9 * 900);
  EXPECT_TRUE(channel.file->fail());
  delete channel.file;
  channel.file = nullptr;
}

// The parser with the declarations of the homology programs.
struct parsed {
  int result;
  std::string report;
  char* filename = nullptr;
  char* logname = nullptr;
  int algorithm = 2;
};

parsed parsewords(std::vector<std::string>& words) {
  parsed p{};
  p.algorithm = 2;
  bool dpi = false, dincl = false, dphi = false, verify = false, quiet = false, debug = false;
  char* computer = nullptr;
  char* seqname = nullptr;
  arglist list;
  argparam(list, nullptr, p.filename);
  argparam(list, "a", p.algorithm);
  argswitch(list, "dpi", dpi, true);
  argswitch(list, "dincl", dincl, true);
  argswitch(list, "dphi", dphi, true);
  argswitch(list, "-verify", verify, true);
  arghelp(list);
  argparam(list, "-comp", computer);
  argstreams(list, p.logname, seqname, quiet, debug);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  std::ostringstream report;
  p.result = parse(list, static_cast<int>(argv.size()), argv.data(), report);
  p.report = report.str();
  return p;
}

// 10^5 unrecognized words are each reported, and the result counts them; a file name of 10^6
// characters is taken as it stands.
TEST(Robustness, VeryLongCommandLines) {
  const int n = 100000;
  std::vector<std::string> words = {"prog", "cells.txt"};
  for (int i = 0; i < n; ++i) words.push_back("-x" + std::to_string(i));
  parsed p = parsewords(words);
  EXPECT_EQ(p.result, -n);
  EXPECT_EQ(std::count(p.report.begin(), p.report.end(), '\n'), n);
  const std::string last = "\nUnrecognized argument no. 100001: '-x99999'.\n";
  ASSERT_GT(p.report.size(), last.size());
  EXPECT_EQ(p.report.substr(p.report.size() - last.size()), last);

  std::vector<std::string> one = {"prog", std::string(1000000, 'f'), "--log",
                                  std::string(1000000, 'g')};
  p = parsewords(one);
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.filename, &one[1][0]);
  EXPECT_EQ(p.logname, &one[3][0]);
}

// Words with line breaks, control and non-ASCII bytes are quoted as they stand; none of them is a
// number for -a, and a value word that begins with a dash and a digit is taken whatever follows.
TEST(Robustness, WordsWithBytesNoOneTypes) {
  struct wordcase {
    std::vector<std::string> words;
    int result;
    std::string report;
    int algorithm;
  };
  const std::vector<wordcase> cases = {
      {{"-\n"}, -1, "Unrecognized argument no. 1: '-\n'.\n", 2},
      {{"-a", "\t\n3"}, 0, "", 3},  // the extraction skips blanks of every kind
      {{"-a\xc3\xa9"}, -1, "Unable to read the value for argument no. 1: '-a\xc3\xa9'.\n", 2},
      {{"-a", "-9\x01"}, 0, "", -9},
      {{"-a", "\x7f"}, -1, "Unable to read the value for argument no. 1: '-a'.\n", 2},
      {{"--log", "-1\n2"}, 0, "", 2},
      {{"-a0x7fffffff"}, 0, "", 0},
      {{"-a-0"}, 0, "", 0},
  };
  for (const wordcase& k : cases) {
    std::vector<std::string> words = k.words;
    words.insert(words.begin(), "prog");
    parsed p = parsewords(words);
    EXPECT_EQ(p.result, k.result) << ::testing::PrintToString(k.words);
    EXPECT_EQ(p.report, k.report) << ::testing::PrintToString(k.words);
    EXPECT_EQ(p.algorithm, k.algorithm) << ::testing::PrintToString(k.words);
  }
}

}  // namespace
}  // namespace quarn::homology
