#pragma once
// Errors of the image readers: a text composed at run time (it names the file and the numbers
// that disagree), thrown as the system's errors are, as a plain const char*. The text lives in a
// static string so that it outlives the throw until the main function has printed it.

#include <string>

namespace quarn::homology {

// Throws `text` as a const char* that stays valid until the next image error.
[[noreturn]] inline void imageerror(const std::string& text) {
  static std::string kept;
  kept = text;
  throw kept.c_str();
}

}  // namespace quarn::homology
