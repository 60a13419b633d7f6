#pragma once
// A declared argument bound to a variable of the caller, for T = char* (text), bool or int.
//
// Choosing the text: the rest of the word after the name if it is not empty; else the following
// word, if it exists, is not empty, and does not begin with a dash unless a decimal digit follows
// that dash (so -a -3 gives -3, while -a -x leaves the value missing). Conversions:
//   text  the variable points at the command-line text itself; nothing is copied; never fails;
//   bool  only the first character counts: 0 F N f n give false, 1 T Y t y give true;
//   int   stream extraction: leading blanks skipped, trailing characters ignored, fails when
//         there is no number or it is out of range.
// With a default, a missing or unreadable text gives the default; without one, the variable is
// left alone and the bit `valuemissing` or `valueunreadable` is set for `parse` to report.
//
// The single-valued form writes the variable once and sets `found`. The multi-valued form appends
// to the caller's table and keeps `found` clear, so that later words can still reach it; once the
// table is full it drops further values and sets `toomany` and `found`.

#include <cctype>
#include <ostream>
#include <sstream>

#include "support/argelement.h"

namespace quarn::homology {

template <class T>
class argunit : public argelement {
 public:
  // Single-valued, no default. The variable may be nullptr (the help switches have none).
  argunit(const char* name, T* variable) : argelement(name), variable(variable) {
    if (variable) saved = *variable;
  }
  // Single-valued with a default.
  argunit(const char* name, T* variable, T defaultvalue)
      : argelement(name, hasdefault), variable(variable), defaultvalue(defaultvalue) {
    if (variable) saved = *variable;
  }
  // Multi-valued: table[count...capacity-1] receive the values, count counts them. No default.
  argunit(const char* name, T* table, int& count, int capacity)
      : argelement(name), table(table), count(&count), savedcount(count), capacity(capacity) {}
  // Multi-valued with a default, appended whenever the value is missing or unreadable.
  argunit(const char* name, T* table, int& count, int capacity, T defaultvalue)
      : argelement(name, hasdefault),
        defaultvalue(defaultvalue),
        table(table),
        count(&count),
        savedcount(count),
        capacity(capacity) {}

  int setvalue(char* rest, char* next) override {
    char* chosen = nullptr;
    bool consumed = false;
    if (rest && *rest) {
      chosen = rest;
    } else if (next && *next &&
               (next[0] != '-' || std::isdigit(static_cast<unsigned char>(next[1])))) {
      chosen = next;
      consumed = true;
    }
    T value{};
    if (!chosen || !convert(chosen, value)) {
      if (!(flags & hasdefault)) {
        flags |= chosen ? valueunreadable : valuemissing;
        return 0;
      }
      value = defaultvalue;
      consumed = false;
    }
    if (!table) {
      if (variable) *variable = value;
      flags |= found;
    } else if (*count < capacity) {
      table[(*count)++] = value;
    } else {
      flags |= toomany | found;
    }
    return consumed ? 1 : 0;
  }

  void restore() override {
    if (table) {
      *count = savedcount;
    } else if (variable) {
      *variable = saved;
    }
    flags &= ~(found | valueunreadable | toomany | valuemissing);
  }

  bool received() const override { return (flags & found) != 0 || (table && *count > savedcount); }

  // "Switch '-ddiag' set to '1' (default: '0')." and the like; bools print as 1 and 0.
  void show(std::ostream& out) const override {
    showkind(out);
    if (!table && (flags & found) && variable) {
      out << " set to '";
      write(out, *variable);
      out << "'";
    } else if (table && *count > 0) {
      out << " set to '";
      for (int i = 0; i < *count; ++i) {
        if (i > 0) out << ", ";
        write(out, table[i]);
      }
      out << "'";
      if (flags & toomany) out << " [too many!]";
    } else {
      out << " not found";
    }
    if (flags & hasdefault) {
      out << " (default: '";
      write(out, defaultvalue);
      out << "')";
    } else {
      out << " (no default value)";
    }
    out << ".\n";
  }

 private:
  static bool convert(char* text, char*& value) {
    value = text;
    return true;
  }
  static bool convert(char* text, bool& value) {
    switch (text[0]) {
      case '0':
      case 'F':
      case 'N':
      case 'f':
      case 'n':
        value = false;
        return true;
      case '1':
      case 'T':
      case 'Y':
      case 't':
      case 'y':
        value = true;
        return true;
      default:
        return false;
    }
  }
  static bool convert(char* text, int& value) {
    std::istringstream in(text);
    int number = 0;
    if (!(in >> number)) return false;
    value = number;
    return true;
  }

  static void write(std::ostream& out, char* value) {
    if (value) out << value;  // a text default may be nullptr: print nothing
  }
  static void write(std::ostream& out, bool value) { out << (value ? 1 : 0); }
  static void write(std::ostream& out, int value) { out << value; }

  T* variable = nullptr;
  T defaultvalue{};
  T saved{};
  T* table = nullptr;  // nullptr: the single-valued form
  int* count = nullptr;
  int savedcount = 0;
  int capacity = 0;
};

}  // namespace quarn::homology
