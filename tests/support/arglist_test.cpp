/*
 * Checks the command-line parser as a whole: a fixture binds a list of arguments to its own
 * variables, run hands the list a command line, and the tests compare the result, the report and
 * the variables. Parsing marks arguments as found inside the list, so a further command line on
 * the same list starts afresh only after restore. The result is 0 for a clean parse, minus the
 * number of complaints otherwise, and 1 once a help switch is met. The last test looks only at how
 * the list grows.
 */
#include "support/arglist.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quarn::homology {
namespace {

// The list exactly as the A-W programs build it, with their variables and initial values.
class programlist : public ::testing::Test {
 protected:
  // The variables already hold their initial values when this body runs, and restore gives those
  // values back. The order of the declarations fixes the numbering in show. A dash is put before
  // each name, so "a" is typed -a and "-verify" is typed --verify, while a null name declares a
  // plain word.
  programlist() {
    argparam(list, nullptr, filename);
    argparam(list, "a", algorithm);
    argswitch(list, "ddiag", ddiag, true);
    argswitch(list, "-verify", verify, true);
    arghelp(list);
    argparam(list, "-comp", computer);
    argstreams(list, logname, seqname, quiet, debug);
  }

  // Parses the words (the program's own word is added in front); the report goes to `report`.
  int run(const std::vector<std::string>& given) {
    words = given;
    // Inserting can move the strings, so it must come before their addresses are taken. With the
    // program at index 0, the first given word is argument no. 1 in the report.
    words.insert(words.begin(), "prog");
    pointers.clear();
    // An address is good only until the next run replaces the strings.
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    report.str("");
    // The count leaves out the closing null pointer, as argc does.
    return parse(list, static_cast<int>(words.size()), pointers.data(), report);
  }

  // A std::string cannot be built from a null pointer, so an unset text variable is compared as
  // "(none)".
  static std::string text(const char* p) { return p ? p : "(none)"; }

  char* filename = nullptr;
  int algorithm = 2;
  bool ddiag = false;
  bool verify = false;
  char* computer = nullptr;
  char* logname = nullptr;
  char* seqname = nullptr;
  bool quiet = false;
  bool debug = false;
  // Declared after the variables it is bound to, and so destroyed before them.
  arglist list;
  std::vector<std::string> words;  // the text variables point into these
  std::vector<char*> pointers;
  std::ostringstream report;
};

TEST_F(programlist, WordsAndTheAlgorithmNumber) {
  struct testcase {
    std::vector<std::string> words;
    int result;
    std::string report;
    std::string filename;
    int algorithm;
  };
  // An argument is used up once found. In {"-a5", "-a", "7"} the first word sets 5, the second
  // finds no free -a and is reported, and 7 is then an ordinary word that becomes the file name.
  // In {"-a", "-x"} the -x cannot be a value, so -a lacks one and -x is judged by itself: two
  // complaints, result -2.
  const testcase cases[] = {
      {{}, 0, "", "(none)", 2},
      {{"cells.txt"}, 0, "", "cells.txt", 2},
      {{"-a", "7", "f.txt"}, 0, "", "f.txt", 7},
      {{"-a5", "-a", "7"}, -1, "Unrecognized argument no. 2: '-a'.\n", "7", 5},
      {{"-a", "-x"},
       -2,
       "The value for argument no. 1: '-a' is missing.\nUnrecognized argument no. 2: '-x'.\n",
       "(none)",
       2},
      {{"-a", "-3"}, 0, "", "(none)", -3},
      {{"-a", "-1", "f.txt"}, 0, "", "f.txt", -1},
      {{"-aX", "-a", "4"},
       -1,
       "Unable to read the value for argument no. 1: '-aX'.\n",
       "(none)",
       4},
      {{"-a99999999999"},
       -1,
       "Unable to read the value for argument no. 1: '-a99999999999'.\n",
       "(none)",
       2},
      {{"-a", " 12x"}, 0, "", "(none)", 12},  // blanks before and text after the number
      {{"f.txt", "-a"}, -1, "The value for argument no. 2: '-a' is missing.\n", "f.txt", 2},
      {{"-a", ""},  // an empty word is no value, and as a word it has no text either
       -2,
       "The value for argument no. 1: '-a' is missing.\nThe value for argument no. 2: '' is "
       "missing.\n",
       "(none)",
       2},
      {{"-"}, 0, "", "-", 2},  // the lone dash names the standard input
      {{"-", "-"}, -1, "Unrecognized argument no. 2: '-'.\n", "-", 2},
      {{"a.txt", "b.txt"}, -1, "Unrecognized argument no. 2: 'b.txt'.\n", "a.txt", 2},
      {{"-quiet", "--verify", "--verify"},
       -2,
       "Unrecognized argument no. 1: '-quiet'.\nUnrecognized argument no. 3: '--verify'.\n",
       "(none)",
       2},
  };
  for (const testcase& c : cases) {
    std::string label = ::testing::PrintToString(c.words);
    // Without this the arguments found in one case would be unrecognized in the next, and their
    // values would carry over.
    restore(list);
    EXPECT_EQ(run(c.words), c.result) << label;
    EXPECT_EQ(report.str(), c.report) << label;
    EXPECT_EQ(text(filename), c.filename) << label;
    EXPECT_EQ(algorithm, c.algorithm) << label;
  }
}

TEST_F(programlist, TextAfterSwitchNamesIsIgnoredAndParametersTakeTheirValues) {
  EXPECT_EQ(run({"-ddiagXYZ", "--verifyX", "--quiet", "--debug", "--log", "out.log", "--seqs.txt",
                 "--comp", "-box"}),
            -2);
  // "-box" begins with a dash and no digit, so --comp has no value and -box is no option.
  EXPECT_EQ(report.str(),
            "The value for argument no. 8: '--comp' is missing.\n"
            "Unrecognized argument no. 9: '-box'.\n");
  EXPECT_TRUE(ddiag);
  EXPECT_TRUE(verify);
  EXPECT_TRUE(quiet);
  EXPECT_TRUE(debug);
  // The value is argument no. 6. In "--seqs.txt" the name --seq matches as a prefix, and the
  // remaining "s.txt" is its value.
  EXPECT_EQ(text(logname), "out.log");
  EXPECT_EQ(text(seqname), "s.txt");
  EXPECT_EQ(text(computer), "(none)");
  // A text value is the command-line word itself, not a copy.
  EXPECT_EQ(logname, pointers[6]);

  restore(list);
  EXPECT_EQ(run({"--compNAME"}), 0);
  EXPECT_EQ(text(computer), "NAME");
}

TEST_F(programlist, HelpSwitchesStopParsing) {
  // "-hurry" counts as help because -h matches any word that begins with it.
  for (const char* word : {"-?", "-h", "-H", "-help", "-hurry", "--help", "--helpme"}) {
    restore(list);
    EXPECT_EQ(run({word, "-x"}), 1) << word;
    EXPECT_EQ(report.str(), "") << word;  // -x is never looked at
  }
  // "--h" and "--hel" are shorter than --help, and their second dash keeps -h from matching, so
  // both are errors. "-?x" still begins with -?.
  for (const char* word : {"--h", "--hel", "-?x"}) {
    restore(list);
    EXPECT_EQ(run({word}), word[1] == '?' ? 1 : -1) << word;
  }
}

TEST_F(programlist, HelpAfterErrorsKeepsTheReportedErrors) {
  // Help turns the result into 1 although two complaints came before it, and -y after it is not
  // reported.
  EXPECT_EQ(run({"-x", "-aX", "--help", "-y"}), 1);
  EXPECT_EQ(report.str(),
            "Unrecognized argument no. 1: '-x'.\n"
            "Unable to read the value for argument no. 2: '-aX'.\n");
}

TEST_F(programlist, ShowDescribesEveryArgument) {
  std::ostringstream out;
  // The default shown is the value a switch writes when it is found, not the variable's initial
  // value: ddiag starts false but shows '1'. The algorithm starts at 2, yet -a has no default.
  show(list, out);
  EXPECT_EQ(out.str(),
            " 1. Word not found (no default value).\n"
            " 2. Param. '-a' not found (no default value).\n"
            " 3. Switch '-ddiag' not found (default: '1').\n"
            " 4. Switch '--verify' not found (default: '1').\n"
            " 5. Switch '-?' not found (no default value).\n"
            " 6. Switch '-h' not found (no default value).\n"
            " 7. Switch '-H' not found (no default value).\n"
            " 8. Switch '--help' not found (no default value).\n"
            " 9. Param. '--comp' not found (no default value).\n"
            "10. Param. '--log' not found (no default value).\n"
            "11. Param. '--seq' not found (no default value).\n"
            "12. Switch '--quiet' not found (default: '1').\n"
            "13. Switch '--debug' not found (default: '1').\n");

  ASSERT_EQ(run({"cells.txt", "-a", "3", "-ddiag", "--log", "x.log", "--quiet"}), 0);
  out.str("");
  show(list, out);
  EXPECT_EQ(out.str(),
            " 1. Word set to 'cells.txt' (no default value).\n"
            " 2. Param. '-a' set to '3' (no default value).\n"
            " 3. Switch '-ddiag' set to '1' (default: '1').\n"
            " 4. Switch '--verify' not found (default: '1').\n"
            " 5. Switch '-?' not found (no default value).\n"
            " 6. Switch '-h' not found (no default value).\n"
            " 7. Switch '-H' not found (no default value).\n"
            " 8. Switch '--help' not found (no default value).\n"
            " 9. Param. '--comp' not found (no default value).\n"
            "10. Param. '--log' set to 'x.log' (no default value).\n"
            "11. Param. '--seq' not found (no default value).\n"
            "12. Switch '--quiet' set to '1' (default: '1').\n"
            "13. Switch '--debug' not found (default: '1').\n");
}

TEST_F(programlist, RestoreGivesBackTheInitialValuesAndFreesTheArguments) {
  // The 0 given to -a differs from the initial 2, so the check on algorithm can tell restored from
  // untouched.
  ASSERT_EQ(run({"cells.txt", "-a0", "-ddiag", "--quiet"}), 0);
  restore(list);
  EXPECT_EQ(filename, nullptr);
  EXPECT_EQ(algorithm, 2);
  EXPECT_FALSE(ddiag);
  EXPECT_FALSE(quiet);
  // Found arguments are free again, so the same words parse without complaint.
  EXPECT_EQ(run({"other.txt", "-a1", "-ddiag"}), 0);
  EXPECT_EQ(text(filename), "other.txt");
  EXPECT_EQ(algorithm, 1);
  EXPECT_TRUE(ddiag);
}

// Starting from no room at all, the capacity goes 2*0+13 = 13, then 2*13+13 = 39, then 2*39+13 =
// 91. It changes only when an element no longer fits, so at i = 13 and i = 39 after the first
// allocation.
TEST(arglist, GrowsToTwiceItsCapacityPlusThirteen) {
  arglist list;
  // Sized in advance, because the list is bound to the elements and a growing vector would move
  // them.
  std::vector<int> values(40);
  EXPECT_EQ(list.allocated(), 0);
  for (int i = 0; i < 40; ++i) {
    argparam(list, "n", values[i]);
    EXPECT_EQ(list.allocated(), i < 13 ? 13 : i < 39 ? 39 : 91) << i;
  }
  EXPECT_EQ(list.size(), 40);
  for (int i = 0; i < 40; ++i) EXPECT_STREQ(list[i].name(), "n");  // the pointers were copied
}

}  // namespace
}  // namespace quarn::homology
