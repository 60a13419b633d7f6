"""The progress of a compiled call, named and shown on sys.stderr: a tqdm bar where tqdm is
installed (a notebook shows it under the cell), plain lines otherwise.

The compiled part writes the programs' progress indicators ("i out of n, p% done." and the
rolling counter of the matrix reduction) to file descriptor 2, which a notebook never shows.
For the length of the call, descriptor 2 is a temporary file; a thread reads the indicators from
it as they come and shows them. Each run of indicators that starts anew (another total, or a
count that falls back) is a step of its own. Any other text written to descriptor 2 meanwhile
is passed on to standard error unchanged.
"""

import contextlib
import os
import re
import sys
import tempfile
import threading
import time

_INDICATOR = re.compile(rb"(\d+) out of (\d+), \d+% done\.\r|([ \d]{12})\x08{12}")
# The longest text that may still grow into an indicator, kept back between two reads.
_HELD = 64


def stepname(algorithm, reduce):
    """The name of the step whose progress the compiled homology call reports."""
    name = {0: "reference algorithm", 3: "Smith normal form, matrix reduction"}.get(algorithm,
                                                                  "gradient vector field")
    return name + (" of the Morse complex" if reduce else "")


class _Lines:
    """Plain lines: the start, every tenth of the way, and the end of a step."""

    def __init__(self, name, total, out):
        self.name, self.total, self.out = name, total, out
        self.shown = 0
        self.count = 0
        self.start = self.said = time.monotonic()
        self._say("")

    def _say(self, end):
        self.said = time.monotonic()
        if self.total:
            text = "%d of %d cells (%d%%)" % (self.count, self.total,
                                              100 * self.count // self.total)
        else:
            text = "%d steps" % self.count
        self.out.write("%s: %s%s\n" % (self.name, text, end))
        self.out.flush()

    def update(self, count):
        self.count = count
        if self.total:
            tenth = 10 * count // self.total
            if tenth > self.shown:
                self.shown = tenth
                self._say("")
        elif time.monotonic() - self.said >= 1:  # a count without an end: once a second
            self._say("")

    def close(self, complete):
        if complete and self.total:
            self.count = self.total
        self._say(", %s in %.2f s" % ("done" if complete else "stopped",
                                      time.monotonic() - self.start))


class _Bar:
    """A tqdm bar."""

    def __init__(self, tqdm, name, total, out):
        self.bar = tqdm(total=total or None, desc=name, file=out, leave=True, mininterval=0.2,
                        unit=" cells" if total else " steps")

    def update(self, count):
        self.bar.update(count - self.bar.n)

    def close(self, complete):
        if complete and self.bar.total:
            self.bar.update(self.bar.total - self.bar.n)
        self.bar.close()


def _display():
    """The class that shows a step: tqdm's (its notebook bar in a notebook) or plain lines."""
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return _Lines
    return lambda name, total, out: _Bar(tqdm, name, total, out)


class _Reader:
    """Turns the bytes written to descriptor 2 into steps and passes other text on."""

    def __init__(self, name, out, passon):
        self.name, self.out, self.passon = name, out, passon
        self.make = _display()
        self.held = b""
        self.steps = 0
        self.step = None  # (display, total, last count)

    def feed(self, data, final=False):
        data = self.held + data
        end = 0
        for m in _INDICATOR.finditer(data):
            if m.start() > end:
                self.passon(data[end:m.start()])
            if m.group(3) is not None:
                self._count(int(m.group(3)), 0)
            else:
                self._count(int(m.group(1)), int(m.group(2)))
            end = m.end()
        rest = data[end:]
        # An indicator holds no line break and is shorter than _HELD: one cut off by this read
        # lies after the last line break, within the last _HELD bytes.
        cut = len(rest) if final else max(rest.rfind(b"\n") + 1, len(rest) - _HELD)
        self.passon(rest[:cut])
        self.held = rest[cut:]

    def _count(self, count, total):
        step = self.step
        if step is not None and total == 0 == step[1]:
            # The counter restarts at every pass of the matrix reduction: one step sums them.
            step[3] += count - step[2] if count >= step[2] else count
            step[2] = count
            step[0].update(step[3])
            return
        if step is None or total != step[1] or count < step[2]:
            self.finish(True)
            self.steps += 1
            name = self.name if self.steps == 1 else "%s, step %d" % (self.name, self.steps)
            step = self.step = [self.make(name, total, self.out), total, count, count]
        step[2] = step[3] = count
        step[0].update(count)

    def finish(self, complete):
        if self.step is not None:
            self.step[0].close(complete)
            self.step = None


def _errorstream(saved):
    """Where the display writes while descriptor 2 is lent to the call: sys.stderr, unless that
    writes to descriptor 2 itself (a terminal), then a copy of the original descriptor."""
    try:
        if sys.stderr.fileno() != 2:
            return sys.stderr, None
    except (AttributeError, OSError, ValueError):
        return sys.stderr, None
    own = os.fdopen(os.dup(saved), "w", buffering=1)
    return own, own


@contextlib.contextmanager
def shown(name):
    """Shows the progress of the compiled call made inside the block, as the step `name`."""
    sys.stderr.flush()
    with tempfile.TemporaryFile() as sink:
        saved = os.dup(2)
        out, own = _errorstream(saved)

        def passon(data):
            if data:
                out.write(data.decode(errors="replace"))
                out.flush()

        reader = _Reader(name, out, passon)
        stop = threading.Event()
        read = [0]  # bytes read so far; the call's writes move the file's own offset

        def more():
            data = os.pread(sink.fileno(), 1 << 16, read[0])
            read[0] += len(data)
            return data

        def follow():
            while not stop.wait(0.1):
                reader.feed(more())

        thread = threading.Thread(target=follow, daemon=True)
        complete = False
        os.dup2(sink.fileno(), 2)
        try:
            thread.start()
            yield
            complete = True
        finally:
            os.dup2(saved, 2)
            os.close(saved)
            stop.set()
            thread.join()
            data = more()
            while data:
                reader.feed(data)
                data = more()
            reader.feed(b"", final=True)
            reader.finish(complete)
            if own is not None:
                own.close()
