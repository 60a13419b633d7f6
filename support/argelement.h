#pragma once
// One declared command-line argument, the abstract base of `argunit`. An argument with a name is
// typed as a dash followed by the name, and the name is matched as a prefix: the name "a" takes
// -a, -a5 and -abc, the name "-verify" takes --verify. An argument without a name is a word: it
// takes any command-line word that does not begin with a dash, and the lone dash "-", the usual
// name of the standard input.
//
// The state of an argument is a set of flag bits; `parse` reads and clears some of them.

#include <ostream>
#include <string>

namespace quarn::homology {

class argelement {
 public:
  // The flag bits.
  enum : int {
    obligatory = 1,  // must be given; set by the declaring code
    hasdefault = 2,  // the value used when the command line gives none
    found = 4,       // the argument received its value; found arguments take no more words
    helpswitch = 8,  // seeing it makes `parse` stop and return 1
    toomany = 16,    // multi-valued form: more values than the table holds
    valuemissing = 32,
    valueunreadable = 64,
    switchonly = 128,  // takes no value from the command line
  };

  // Copies the name; nullptr or "" declares a word.
  explicit argelement(const char* name, int flags = 0) : flags(flags), text(name ? name : "") {}
  argelement(const argelement&) = delete;
  argelement& operator=(const argelement&) = delete;
  virtual ~argelement() = default;

  // Takes the value from rest (the part of the word after the name) or else from next (the
  // following word, nullptr if none; both may be nullptr). Returns 1 if next was consumed, else 0.
  virtual int setvalue(char* rest, char* next) = 0;
  // Gives the variable (or the count) its value from construction and clears the state bits.
  virtual void restore() = 0;
  // Writes one descriptive line, ended by a line break.
  virtual void show(std::ostream& out) const = 0;
  // Whether the argument got what it needs to count as given; the multi-valued form overrides
  // this, because it never sets `found` until its table overflows.
  virtual bool received() const { return (flags & found) != 0; }

  // The part of `word` after the name (possibly empty), or nullptr if the word is not this
  // argument's. Linear in the name's length; `word` must not be nullptr.
  char* match(char* word) const {
    if (text.empty()) return word[0] == '-' && word[1] != '\0' ? nullptr : word;
    if (word[0] != '-') return nullptr;
    char* p = word + 1;
    for (char c : text) {
      if (*p != c) return nullptr;  // also stops at the word's end, since no name holds '\0'
      ++p;
    }
    return p;
  }

  // The name, or nullptr for a word.
  const char* name() const { return text.empty() ? nullptr : text.c_str(); }

  int flags;

 protected:
  // Writes the part of the line that `argelement` knows: "Oblig. " and the kind with the name.
  void showkind(std::ostream& out) const {
    if (flags & obligatory) out << "Oblig. ";
    if (text.empty()) {
      out << "Word";
    } else {
      out << ((flags & switchonly) ? "Switch" : "Param.") << " '-" << text << "'";
    }
  }

 private:
  std::string text;  // empty for a word
};

}  // namespace quarn::homology
