#pragma once
// Test helpers of every folder: what a call throws, how a value is written, and what a channel
// prints.

#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "support/teestream.h"

namespace quarn::homology::testing {

// The text that f throws, or "" if it throws nothing.
inline std::string thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const char* text) {
    return text;
  }
  return "";
}

// The text that `out << x` writes.
template <class T>
std::string written(const T& x) {
  std::ostringstream out;
  out << x;
  return out.str();
}

// Redirects a channel's console into a string for the lifetime of the object.
class capture {
 public:
  explicit capture(teestream& channel)
      : channel(channel), console(channel.console), show(channel.show) {
    channel.console = &text;
    channel.show = true;
  }
  ~capture() {
    channel.console = console;
    channel.show = show;
  }
  std::string str() const { return text.str(); }

 private:
  teestream& channel;
  std::ostream* console;
  bool show;
  std::ostringstream text;
};

}  // namespace quarn::homology::testing
