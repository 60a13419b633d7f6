#pragma once
// Errors of the image readers: a text composed at run time (it names the file and the numbers
// that disagree), thrown as the system's errors are, as a plain const char*. The text lives in the
// thread's error buffer (support/errortext.h), so it outlives the throw until it is printed and a
// reader in another thread never overwrites it.

#include <cstddef>
#include <string>

#include "support/errortext.h"

namespace quarn::homology {

// Throws `text` as a const char* that stays valid until the thread's next composed error.
[[noreturn]] inline void imageerror(const std::string& text) { throw errortext(text); }

// A text taken from a file, fit for a message: bytes outside printable ASCII shown as '?' (a
// zero byte would cut the thrown text short), and at most `most` characters, then "...".
inline std::string printable(const std::string& text, std::size_t most = 40) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < most; ++i)
    out += text[i] >= 0x20 && text[i] < 0x7F ? text[i] : '?';
  return text.size() > most ? out + "..." : out;
}

}  // namespace quarn::homology
