#pragma once
// The declarative command-line parser. The main function binds each option to one of its own
// variables by adding an argument to an `arglist`, calls `parse` once and then reads its
// variables.
//
// Each word of the command line (word 0, the program's own, is skipped) is offered to the
// arguments in the order of declaration, skipping those already found; the first whose name
// matches as a prefix takes it. So the order of declaration matters: every word that begins with
// -a goes to "a" if "a" is declared first, and a second occurrence of a single-valued option finds
// no free argument and is reported as unrecognized. Each problem is one line on the report stream;
// `parse` returns 1 for a help switch, else 0 minus the number of problems.

#include <iomanip>
#include <new>
#include <ostream>

#include "support/argelement.h"
#include "support/argunit.h"

namespace quarn::homology {

class arglist {
 public:
  arglist() = default;
  arglist(const arglist&) = delete;
  arglist& operator=(const arglist&) = delete;
  // Destroys every argument; the caller's variables keep their values.
  ~arglist() {
    for (int i = 0; i < count; ++i) delete items[i];
    delete[] items;
  }

  // Appends the argument and takes ownership of it, also when growing fails (then it is deleted
  // and std::bad_alloc propagates). A full list grows to twice its capacity plus 13.
  void add(argelement* element) {
    if (count == capacity) {
      int newcapacity = 2 * capacity + 13;
      argelement** newitems = new (std::nothrow) argelement*[newcapacity];
      if (!newitems) {
        delete element;
        throw std::bad_alloc();
      }
      for (int i = 0; i < count; ++i) newitems[i] = items[i];
      delete[] items;
      items = newitems;
      capacity = newcapacity;
    }
    items[count++] = element;
  }

  // The number of arguments declared.
  int size() const { return count; }
  // The length of the array of arguments.
  int allocated() const { return capacity; }
  // Argument i in the order of declaration; i must be in 0...size()-1.
  argelement& operator[](int i) { return *items[i]; }
  const argelement& operator[](int i) const { return *items[i]; }

 private:
  int count = 0;
  int capacity = 0;
  argelement** items = nullptr;
};

// A parameter of type char* (text) or int, without a default; name nullptr or "" declares a word.
template <class T>
void argparam(arglist& list, const char* name, T& variable) {
  list.add(new argunit<T>(name, &variable));
}

// A switch: when present, the variable receives value.
inline void argswitch(arglist& list, const char* name, bool& variable, bool value) {
  auto* unit = new argunit<bool>(name, &variable, value);
  unit->flags |= argelement::switchonly;
  list.add(unit);
}

// The help switches -?, -h, -H and --help (with every word they prefix, such as -hurry).
inline void arghelp(arglist& list) {
  for (const char* name : {"?", "h", "H", "-help"}) {
    auto* unit = new argunit<char*>(name, nullptr);
    unit->flags |= argelement::helpswitch | argelement::switchonly;
    list.add(unit);
  }
}

// The stream options --log FILE, --seq FILE, --quiet and --debug, in this order.
inline void argstreams(arglist& list, char*& logname, char*& seqname, bool& quiet, bool& debug) {
  argparam(list, "-log", logname);
  argparam(list, "-seq", seqname);
  argswitch(list, "-quiet", quiet, true);
  argswitch(list, "-debug", debug, true);
}

// Parses words 1...argc-1 into the declared variables, reporting each problem on `report` as one
// flushed line. Returns 1 at the first help switch (later words are not looked at), else 0 minus
// the number of problems. Linear in words times arguments; argv[0...argc-1] must not be nullptr.
inline int parse(arglist& list, int argc, char** argv, std::ostream& report) {
  int result = 0;
  int index = 1;
  while (index < argc) {
    char* word = argv[index];
    char* next = index + 1 < argc ? argv[index + 1] : nullptr;
    argelement* taker = nullptr;
    int consumed = 0;
    for (int i = 0; i < list.size(); ++i) {
      argelement& element = list[i];
      if (element.flags & argelement::found) continue;
      char* rest = element.match(word);
      if (!rest) continue;
      taker = &element;
      if (element.flags & argelement::switchonly) {
        // Text after a switch's name is ignored; a help switch has no value to take.
        if (element.flags & argelement::hasdefault) element.setvalue(nullptr, nullptr);
      } else {
        consumed = element.setvalue(rest, next);
      }
      break;
    }
    if (!taker) {
      report << "Unrecognized argument no. " << index << ": '" << word << "'.\n";
      report.flush();
      --result;
      ++index;
      continue;
    }
    if (taker->flags & argelement::helpswitch) return 1;
    if (taker->flags & argelement::valueunreadable) {
      report << "Unable to read the value for argument no. " << index << ": '" << word << "'.\n";
      report.flush();
      taker->flags &= ~argelement::valueunreadable;
      --result;
    }
    if (taker->flags & argelement::valuemissing) {
      report << "The value for argument no. " << index << ": '" << word << "' is missing.\n";
      report.flush();
      taker->flags &= ~argelement::valuemissing;
      --result;
    }
    index += consumed ? 2 : 1;
  }

  bool fewreported = false;
  for (int i = 0; i < list.size(); ++i) {
    argelement& element = list[i];
    if (element.flags & argelement::toomany) {
      if (element.name()) {
        report << "Parameter '-" << element.name() << "' appears too many times.\n";
      } else {
        report << "Too many names in the command line.\n";
      }
      report.flush();
      --result;
    } else if ((element.flags & argelement::obligatory) && !element.received()) {
      if (element.name()) {
        report << "Parameter '-" << element.name() << "' is missing.\n";
        report.flush();
      } else if (!fewreported) {
        report << "Too few names in the command line.\n";
        report.flush();
        fewreported = true;
      }
      --result;
    }
  }
  return result;
}

// One line per argument: its position from 1 right-aligned in two characters, ". ", and the
// argument's own line.
inline void show(const arglist& list, std::ostream& out) {
  for (int i = 0; i < list.size(); ++i) {
    out << std::setw(2) << i + 1 << ". ";
    list[i].show(out);
  }
}

// Gives every variable its value from before `parse` and clears the arguments' state.
inline void restore(arglist& list) {
  for (int i = 0; i < list.size(); ++i) list[i].restore();
}

}  // namespace quarn::homology
