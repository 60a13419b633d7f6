// Fuzz target: the command-line parser with the arguments of either shape of main function. The
// first byte chooses the shape, the rest are the words, separated by zero bytes. The result must
// be 1 or minus the number of problem lines, each line one of the parser's three kinds; a text
// option must point into its word; `restore` must undo everything, and a second parse must repeat
// the first.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "programs/frame.h"
#include "support/arglist.h"
#include "tests/fuzz/fuzzsupport.h"

namespace quarn::homology::fuzzing {
namespace {

using options = programoptions;

// Every option at its initial value, as after `restore`.
bool initial(const options& o) {
  return !o.filename && o.algorithm == 2 && !o.displaydiagonal && !o.displaypi && !o.displayincl &&
         !o.displayphi && !o.verify && !o.computer && !o.logname && !o.seqname && !o.quiet &&
         !o.debug;
}

// Whether p is null or points into one of the words.
bool intoaword(const char* p, const std::vector<char*>& argv) {
  if (!p) return true;
  for (const char* w : argv)
    if (p >= w && p <= w + std::strlen(w)) return true;
  return false;
}

// Checks that the report is a sequence of the parser's lines, each naming a word by its index
// and quoting it as it stands (a word may hold line breaks, so the lines are not split), and that
// a result below 1 counts them.
void checkreport(const std::string& report, int result, const std::vector<char*>& argv) {
  check(result == 1 || result <= 0, "a parse result other than 1 or a count of problems");
  struct kind {
    const char* prefix;
    const char* suffix;
  };
  const kind kinds[] = {{"Unrecognized argument no. ", "'.\n"},
                        {"Unable to read the value for argument no. ", "'.\n"},
                        {"The value for argument no. ", "' is missing.\n"}};
  std::size_t at = 0;
  int count = 0;
  while (at < report.size()) {
    const kind* found = nullptr;
    for (const kind& k : kinds)
      if (report.compare(at, std::strlen(k.prefix), k.prefix) == 0) found = &k;
    check(found != nullptr, "a report line of an unknown kind");
    at += std::strlen(found->prefix);
    std::size_t digits = at;
    while (digits < report.size() && report[digits] >= '0' && report[digits] <= '9') ++digits;
    check(digits > at && digits - at < 10, "a report line without an index");
    const int index = std::stoi(report.substr(at, digits - at));
    check(index >= 1 && index < static_cast<int>(argv.size()), "an index beyond the words");
    const std::string expected = std::string(": '") + argv[index] + found->suffix;
    check(report.compare(digits, expected.size(), expected) == 0, "a report line misquotes");
    at = digits + expected.size();
    ++count;
  }
  if (result <= 0) check(count == -result, "the result does not count the problem lines");
}

}  // namespace
}  // namespace quarn::homology::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  using namespace quarn::homology::fuzzing;
  if (size == 0) return 0;
  const bool aw = (data[0] & 1) != 0;
  std::vector<std::string> words{"program"};
  std::string word;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 1) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  const int argc = static_cast<int>(argv.size());

  options o;
  arglist args;
  declareoptions(args, o, aw ? programshape::aw : programshape::homology);
  std::ostringstream report;
  const int result = parse(args, argc, argv.data(), report);
  checkreport(report.str(), result, argv);
  check(intoaword(o.filename, argv) && intoaword(o.computer, argv) && intoaword(o.logname, argv) &&
            intoaword(o.seqname, argv),
        "a text option does not point into a word");
  std::ostringstream shown;
  show(args, shown);
  check(!shown.str().empty(), "show printed nothing");

  restore(args);
  check(initial(o), "restore left a value behind");
  std::ostringstream again;
  check(parse(args, argc, argv.data(), again) == result && again.str() == report.str(),
        "a second parse after restore differs");
  return 0;
}
