#pragma once
// The two progress indicators. Both go to `progressout` (console only, never logged) as a single
// item and end by moving the cursor back, so the next indicator overwrites the previous one. A
// caller may point them at another channel.

#include <cstdio>

#include "support/teestream.h"

namespace quarn::homology {

// "i out of n, p% done.\r" with p = i * 100 / n rounded down; used every 17th step of the
// homology algorithms. The percentage is formed in 64 bits so that it stays right for any cell
// count.
inline void showprogress(int i, int n, teestream& out = progressout) {
  char text[96];
  long long percent = n > 0 ? static_cast<long long>(i) * 100 / n : 0;
  std::snprintf(text, sizeof text, "%d out of %d, %lld%% done.\r", i, n, percent);
  out << text;
}

// The count right-aligned in 12 characters, then 12 backspaces; used every 373rd step of the
// matrix reductions.
inline void showcounter(int count, teestream& out = progressout) {
  char text[40];
  std::snprintf(text, sizeof text, "%12d\b\b\b\b\b\b\b\b\b\b\b\b", count);
  out << text;
}

}  // namespace quarn::homology
