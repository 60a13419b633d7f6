#pragma once
// Error texts composed at run time (they name a file or a cell). Errors are thrown as constant
// texts, so a composed one must stay valid until the main function (or the Python translator)
// has printed it, after the stack has unwound: it is kept in a buffer of the current thread, so
// that two computations in two threads never overwrite each other's text.

#include <string>
#include <utility>

namespace quarn::homology {

// Keeps `text` in the current thread's error buffer and returns it for a throw. The pointer stays
// valid until the next composed error text of the same thread.
inline const char* errortext(std::string text) {
  static thread_local std::string buffer;
  buffer = std::move(text);
  return buffer.c_str();
}

}  // namespace quarn::homology
