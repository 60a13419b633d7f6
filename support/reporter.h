#pragma once
// Where the algorithms, the reduction and the matrix reduction report: their messages, their
// progress indicators and the debugging lines of a failed consistency check. It sits at the bottom
// of the layers so that algebra/ and reduce/ can report without knowing the programs. The programs
// pass `programreporter`, which writes to `textout` and `progressout` as always; a library caller
// can pass a `reporter` of its own channels, or a default-constructed one, which prints nothing.

#include "support/progress.h"
#include "support/stopcheck.h"
#include "support/teestream.h"

namespace quarn::homology {

// One channel of a reporter; without a stream it drops what it is given.
struct reportchannel {
  teestream* stream = nullptr;
  template <class T>
  const reportchannel& operator<<(const T& item) const {
    if (stream) *stream << item;
    return *this;
  }
};

struct reporter {
  reportchannel messages;  // results and messages
  reportchannel progress;  // progress indicators
  reportchannel debug;     // the lines written before a consistency check fails

  // Both indicators are poll points (support/stopcheck.h) as well, shown or not: every long loop
  // that reports progress can be stopped there.

  // "i out of n, p% done.\r", every 17th step of the homology algorithms.
  void showprogress(int i, int n) const {
    poll();
    if (progress.stream) quarn::homology::showprogress(i, n, *progress.stream);
  }
  // The 12-character rolling counter of the matrix reductions.
  void showcounter(int count) const {
    poll();
    if (progress.stream) quarn::homology::showcounter(count, *progress.stream);
  }
};

// The programs' reporter: messages and debugging lines to `textout`, progress to `progressout`.
inline reporter programreporter() { return {{&textout}, {&progressout}, {&textout}}; }

}  // namespace quarn::homology
