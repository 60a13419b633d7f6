#!/usr/bin/env python3
"""The progress indicators appear on a terminal only.

A run on a complex large enough for every indicator (more than 65536 cells read, and as many
closed) is made twice: once with its output on a pseudo-terminal, where the counters of reading
and closing and the algorithm's percentages must show, and once with its output in a pipe, which
must hold no carriage return and no backspace, and the same text once the indicators (and the
hint at --reduce, which goes to the standard error) are taken out of the terminal's copy.

    progress_terminal.py --bindir BINDIR --scratch DIR
"""

import argparse
import os
import pty
import re
import subprocess
import sys

PROGRESS = re.compile(rb"\d+ out of \d+, \d+% done\.\r")
COUNTER = re.compile(rb"[ \d]{12}\x08{12}")
# The hint at --reduce that a complex of this size gets, on the standard error.
NOTE = (b"NOTE: The complex has 210000 cells; --reduce computes the same homology much faster "
        b"(its generators may differ).\n")
TIME = re.compile(rb"\d+(?:\.\d+)? sec \(\d+\.\d+ (?:min|hours)\)(?: out of [^)]*\))?")


def on_terminal(command, cwd):
    """What the command writes to a pseudo-terminal, with the terminal's own line ends undone."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execv(command[0], command)
    data = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the other side closed
            break
        if not chunk:
            break
        data += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), data.replace(b"\r\n", b"\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--scratch", required=True)
    options = parser.parse_args()
    os.makedirs(options.scratch, exist_ok=True)
    # 70000 disjoint edges: reading and closing both pass 65536 cells, and every component is
    # small, so the algorithm stays linear.
    name = os.path.join(options.scratch, "path.sim")
    with open(name, "w") as f:
        f.write(" ".join("(%d,%d)" % (2 * i, 2 * i + 1) for i in range(70000)) + "\n")
    program = os.path.join(os.path.abspath(options.bindir), "gvf_simplicial")
    command = [program, "path.sim"]

    ok = True
    status, shown = on_terminal(command, options.scratch)
    if status != 0:
        print("on a terminal the run ended with status", status)
        ok = False
    reading = re.search(rb"Reading 'path.sim'\.\.\. +65536\x08{12}70000 cells read\.\n", shown)
    closing = re.search(rb"Adding boundaries\.\.\. +65536\x08{12}.*210000 cells total\.\n", shown)
    percent = PROGRESS.search(shown)
    for what, found in (("reading counter", reading), ("closing counter", closing),
                        ("percentage", percent)):
        if not found:
            print("on a terminal the %s is missing" % what)
            ok = False

    run = subprocess.run(command, cwd=options.scratch, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0 or run.stderr != NOTE:
        print("redirected, the run ended with status", run.returncode, run.stderr)
        ok = False
    if b"\r" in run.stdout or b"\x08" in run.stdout:
        print("redirected output holds a carriage return or a backspace")
        ok = False
    # On the terminal the hint comes between the boundaries line and the algorithm's.
    if b"210000 cells total.\n" + NOTE + b"Computing" not in shown:
        print("on a terminal the hint at --reduce is not after the boundaries line")
        ok = False
    plain = COUNTER.sub(b"", PROGRESS.sub(b"", shown.replace(NOTE, b"", 1)))
    terminal = TIME.sub(b"<time>", plain).split(b"\n")
    redirected = TIME.sub(b"<time>", run.stdout).split(b"\n")
    if terminal != redirected:
        first = next((k for k, (a, b) in enumerate(zip(terminal, redirected)) if a != b),
                     min(len(terminal), len(redirected)))
        print("redirected output differs from the terminal's without the indicators, from line",
              first + 1)
        print("  terminal:  ", terminal[first:first + 1])
        print("  redirected:", redirected[first:first + 1])
        ok = False
    print("progress on a terminal only: %s" % ("ok" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
