/*
 * Checks single arguments apart from the parser, then the parser's closing checks on obligatory
 * and multi-valued ones. A word passes first through match, which yields the text after the name,
 * and then through setvalue, which picks that rest or the next word, converts it and records the
 * outcome in flags. The return value of setvalue tells whether the next word was used up. The
 * flags stay set until restore, so tests that reuse a unit call it in between.
 */
#include "support/argunit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/arglist.h"

namespace quarn::homology {
namespace {

// The bits that describe what parsing met, as opposed to how the argument was declared. Masking
// with them keeps hasdefault, obligatory and switchonly out of a comparison, and restore is
// expected to clear exactly these.
constexpr int statebits = argelement::found | argelement::toomany | argelement::valuemissing |
                          argelement::valueunreadable;

// Mutable copies of texts, since the parser hands out pointers into the words it was given.
struct texts {
  // The addresses are taken from words after the move, not from given, since a short string may
  // keep its characters inside the object. For the same reason a copy of this struct would still
  // point into the original.
  explicit texts(std::vector<std::string> given) : words(std::move(given)) {
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
  }
  // There is no range check; the index just past the last word gives the closing null pointer.
  char* operator[](int i) { return pointers[i]; }
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

TEST(argunit, MatchTakesTheNameAsAPrefix) {
  argunit<int> a("a", nullptr);
  argunit<int> verify("-verify", nullptr);
  argunit<char*> word(nullptr, nullptr);
  argunit<char*> emptyname("", nullptr);
  texts w({"-a", "-a5", "-abc", "a", "--verify", "--verifyX", "--verif", "-", "file", ""});
  // An empty result means the name matched with nothing after it, while null means no match at
  // all.
  EXPECT_STREQ(a.match(w[0]), "");
  EXPECT_STREQ(a.match(w[1]), "5");
  EXPECT_STREQ(a.match(w[2]), "bc");
  EXPECT_EQ(a.match(w[3]), nullptr);
  EXPECT_EQ(a.match(w[7]), nullptr);
  EXPECT_STREQ(verify.match(w[4]), "");
  EXPECT_STREQ(verify.match(w[5]), "X");
  EXPECT_EQ(verify.match(w[6]), nullptr);
  // A dash followed by more text is never taken as a word.
  EXPECT_EQ(word.match(w[0]), nullptr);
  EXPECT_EQ(word.match(w[7]), w[7]);  // the lone dash is a word: the standard input
  EXPECT_EQ(word.match(w[8]), w[8]);  // a word takes the whole text
  // An empty word matches here, but it counts as no value later, so parse reports it as missing.
  EXPECT_EQ(word.match(w[9]), w[9]);
  EXPECT_EQ(word.name(), nullptr);
  EXPECT_EQ(emptyname.name(), nullptr);  // an empty name declares a word too
  EXPECT_EQ(emptyname.match(w[8]), w[8]);
}

TEST(argunit, ChoosingAndConvertingTheText) {
  struct testcase {
    const char* rest;
    const char* next;
    // 1 if the next word was used up as the value, so that it must not be looked at again,
    // otherwise 0.
    int returned;
    int bits;
    int value;  // the int variable starts at -100
  };
  // A non-empty rest is taken first; otherwise next is, unless it is empty or begins with a dash
  // not followed by a digit. With {"", "x7"} the word is chosen, but reading a number stops at the
  // x: the unreadable bit is set, the variable keeps -100 and 0 is returned. 2147483648 is one
  // more than a 32-bit int can hold and fails the same way.
  const testcase cases[] = {
      {"5", "7", 0, argelement::found, 5},  // the rest wins, next stays
      {"", "7", 1, argelement::found, 7},
      {nullptr, "7", 1, argelement::found, 7},
      {"", "-3", 1, argelement::found, -3},  // a dash and a digit make a value
      {"", "-x", 0, argelement::valuemissing, -100},
      {"", "", 0, argelement::valuemissing, -100},
      {"", nullptr, 0, argelement::valuemissing, -100},
      {"", "-", 0, argelement::valuemissing, -100},
      {"X", nullptr, 0, argelement::valueunreadable, -100},
      {"", "x7", 0, argelement::valueunreadable, -100},  // chosen, unreadable, not consumed
      {"  42abc", nullptr, 0, argelement::found, 42},
      {"2147483647", nullptr, 0, argelement::found, 2147483647},
      {"2147483648", nullptr, 0, argelement::valueunreadable, -100},
      {"-2147483649", nullptr, 0, argelement::valueunreadable, -100},
  };
  for (const testcase& c : cases) {
    std::string label =
        std::string(c.rest ? c.rest : "(none)") + " / " + (c.next ? c.next : "(none)");
    int variable = -100;
    argunit<int> unit("a", &variable);
    // A std::string cannot hold null, so a null text gets an empty placeholder here and the call
    // below passes nullptr in its stead.
    texts w({c.rest ? c.rest : "", c.next ? c.next : ""});
    EXPECT_EQ(unit.setvalue(c.rest ? w[0] : nullptr, c.next ? w[1] : nullptr), c.returned) << label;
    EXPECT_EQ(unit.flags & statebits, c.bits) << label;
    EXPECT_EQ(variable, c.value) << label;
  }
}

TEST(argunit, BoolAndTextConversions) {
  // Only the first character decides, in either case, which is why "false" and "no" work. The
  // variable starts at the opposite value, so an unchanged one would show.
  for (const char* text : {"0", "F", "N", "f", "n", "false", "no"}) {
    bool variable = true;
    argunit<bool> unit("b", &variable);
    texts w({text});
    unit.setvalue(w[0], nullptr);
    EXPECT_FALSE(variable) << text;
    EXPECT_EQ(unit.flags & statebits, argelement::found) << text;
  }
  for (const char* text : {"1", "T", "Y", "t", "y", "yes"}) {
    bool variable = false;
    argunit<bool> unit("b", &variable);
    texts w({text});
    unit.setvalue(w[0], nullptr);
    EXPECT_TRUE(variable) << text;
  }
  // Blanks are not skipped as they are for numbers, so " 1" is unreadable, and the variable keeps
  // its value.
  for (const char* text : {"2", "x", " 1", "-1"}) {
    bool variable = true;
    argunit<bool> unit("b", &variable);
    texts w({text});
    unit.setvalue(w[0], nullptr);
    EXPECT_TRUE(variable) << text;
    EXPECT_EQ(unit.flags & statebits, argelement::valueunreadable) << text;
  }
  char* variable = nullptr;
  argunit<char*> unit("t", &variable);
  texts w({"", "anything at all"});
  EXPECT_EQ(unit.setvalue(w[0], w[1]), 1);
  EXPECT_EQ(variable, w[1]);  // not a copy
}

TEST(argunit, DefaultReplacesAMissingOrUnreadableValue) {
  int variable = 0;
  // Giving a default sets hasdefault at once but leaves the variable at 0 until setvalue needs it.
  argunit<int> unit("a", &variable, 9);
  EXPECT_EQ(unit.flags, argelement::hasdefault);
  texts w({"x7", "-y", "4"});
  EXPECT_EQ(unit.setvalue(nullptr, w[0]), 0);  // unreadable next: not consumed
  EXPECT_EQ(variable, 9);
  // Taking the default counts as found and hides the unreadable text, though the word x7 is left
  // for the parser to judge.
  EXPECT_EQ(unit.flags & statebits, argelement::found);
  unit.restore();
  // Back to the value held at construction, not to the default 9.
  EXPECT_EQ(variable, 0);
  EXPECT_EQ(unit.setvalue(nullptr, w[1]), 0);
  EXPECT_EQ(variable, 9);
  unit.restore();
  EXPECT_EQ(unit.setvalue(nullptr, w[2]), 1);  // a readable value still wins over the default
  EXPECT_EQ(variable, 4);
}

TEST(argunit, RestoreClearsTheStateButKeepsTheDeclaredBits) {
  int variable = 3;
  argunit<int> unit("a", &variable);
  // Every state bit is set by hand, and the variable is changed behind the unit's back, so restore
  // has to undo both.
  unit.flags |= argelement::obligatory | statebits;
  variable = 8;
  unit.restore();
  EXPECT_EQ(variable, 3);
  EXPECT_EQ(unit.flags, argelement::obligatory);
}

TEST(argunit, MultiValuedFormAppendsUntilTheTableIsFull) {
  int table[2] = {0, 0};
  int count = 0;
  // The unit writes into the caller's table and count, and 2 is the table's capacity.
  argunit<int> unit("n", table, count, 2);
  texts w({"1", "2", "3"});
  EXPECT_EQ(unit.setvalue(w[0], nullptr), 0);
  EXPECT_EQ(unit.flags & statebits, 0);  // still free for the next word
  // The found bit is still clear after one of two values, so received is what tells that something
  // has come.
  EXPECT_TRUE(unit.received());
  EXPECT_EQ(unit.setvalue(nullptr, w[1]), 1);
  // The third value is dropped: count stays 2, the table is not overrun, and only the toomany bit
  // records it.
  EXPECT_EQ(unit.setvalue(w[2], nullptr), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(table[0], 1);
  EXPECT_EQ(table[1], 2);
  EXPECT_EQ(unit.flags & statebits, argelement::toomany | argelement::found);
  std::ostringstream out;
  unit.show(out);
  EXPECT_EQ(out.str(), "Param. '-n' set to '1, 2' [too many!] (no default value).\n");
  unit.restore();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(unit.flags & statebits, 0);
  EXPECT_FALSE(unit.received());
}

TEST(argunit, ShowWritesTheKindTheValueAndTheDefault) {
  struct testcase {
    std::string expected;
    std::string shown;
  };
  int number = 7;
  bool flag = false;
  char* textvalue = nullptr;
  argunit<int> oblig("n", &number);
  oblig.flags |= argelement::obligatory;
  argunit<bool> flagunit("f", &flag, true);
  flagunit.flags |= argelement::switchonly;
  // A null default is still a default, shown as '' and not as "no default value".
  argunit<char*> textunit(nullptr, &textvalue, nullptr);
  texts w({"input.txt"});
  textunit.setvalue(w[0], nullptr);
  argunit<bool> falsedefault("g", &flag, false);
  // With no text at all the default false is taken, so the unit shows as set to '0'.
  falsedefault.setvalue(nullptr, nullptr);
  // Takes the base type, so one helper serves int, bool and text units.
  auto line = [](const argelement& e) {
    std::ostringstream out;
    e.show(out);
    return out.str();
  };
  EXPECT_EQ(line(oblig), "Oblig. Param. '-n' not found (no default value).\n");
  EXPECT_EQ(line(flagunit), "Switch '-f' not found (default: '1').\n");
  EXPECT_EQ(line(textunit), "Word set to 'input.txt' (default: '').\n");
  EXPECT_EQ(line(falsedefault), "Param. '-g' set to '0' (default: '0').\n");
}

// Obligatory and multi-valued arguments are declared by no program, but parse must check them.
TEST(argunit, ParseReportsMissingAndSurplusArguments) {
  struct testcase {
    std::vector<std::string> words;
    int result;
    std::string report;
  };
  // The three arguments are a single word, a table for one more word and a table for two numbers.
  // With {"-n1"} both words are absent, which counts 2 but prints one line. With {"a", "-n1",
  // "-n2", "-n3"} one word is absent and the third number is surplus, which also gives -2 but with
  // two lines.
  const testcase cases[] = {
      {{"a", "b", "-n1", "-n2"}, 0, ""},
      {{"a", "b"}, -1, "Parameter '-n' is missing.\n"},
      {{"-n1"}, -2, "Too few names in the command line.\n"},  // once, but both are counted
      {{"a", "-n1", "-n2", "-n3"},
       -2,
       "Too few names in the command line.\nParameter '-n' appears too many times.\n"},
      {{"a", "b", "c", "-n1"}, -1, "Too many names in the command line.\n"},
  };
  for (const testcase& c : cases) {
    std::string label = ::testing::PrintToString(c.words);
    char* first = nullptr;
    char* names[1] = {nullptr};
    int namecount = 0;
    int values[2] = {0, 0};
    int valuecount = 0;
    arglist list;
    argparam(list, nullptr, first);
    // The helper has no way here to ask for an obligatory argument, so the bit is set through the
    // list, whose indices follow the order of adding.
    list[0].flags |= argelement::obligatory;
    list.add(new argunit<char*>(nullptr, names, namecount, 1));
    list[1].flags |= argelement::obligatory;
    list.add(new argunit<int>("n", values, valuecount, 2));
    list[2].flags |= argelement::obligatory;
    texts w(c.words);
    std::vector<char*> argv{const_cast<char*>("prog")};
    // The copied pointers end with the null, so argv does too; the count passed to parse adds 1
    // for the program and leaves the null out.
    argv.insert(argv.end(), w.pointers.begin(), w.pointers.end());
    std::ostringstream report;
    EXPECT_EQ(parse(list, static_cast<int>(c.words.size()) + 1, argv.data(), report), c.result)
        << label;
    EXPECT_EQ(report.str(), c.report) << label;
  }
}

}  // namespace
}  // namespace quarn::homology
