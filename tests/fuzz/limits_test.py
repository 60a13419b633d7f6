#!/usr/bin/env python3
"""The programs at the limits of memory, of input size and of file access, on generated inputs.

    limits_test.py --bindir DIR --scratch DIR [--sanitized] CHECK

CHECK is one of:
  memory  every program, under a limit of its address space, on an input too large for it: the
          run ends with an "ERROR: " line (the runtime's description of the failed allocation,
          or a container's own text), exit status 255, nothing on the standard error stream, and
          a log file that holds everything the console showed, progress indicators aside.
          Skipped (status 77) with --sanitized: AddressSanitizer reserves far more address space
          than any useful limit.
  sizes   10^6 cells on one line are read in one pass, by a cubical and a simplicial program.
  files   an input file and a log file that exist but cannot be opened (skipped, status 77, when
          running as root, to whom every file is open).
"""

import argparse
import os
import re
import resource
import shutil
import stat
import subprocess
import sys

SKIP = 77
LIMIT = 128 * 1024 * 1024  # bytes of address space; the programs start with about 10 MB
PROGRESS = re.compile(r"\d+ out of \d+, \d+% done\.\r| *-?\d+\x08{12}")
PROGRAMS = {
    "gvf_cubical": "cubical",
    "aw_cubical_serre": "cubical",
    "aw_cubical_subdivision": "cubical",
    "gvf_simplicial": "simplicial",
    "aw_simplicial": "simplicial",
}

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def fresh(folder):
    if os.path.isdir(folder):
        for root, dirs, files in os.walk(folder):
            for name in dirs + files:
                os.chmod(os.path.join(root, name), 0o700)
        shutil.rmtree(folder)
    os.makedirs(folder)


def run(options, program, args, limit=None, timeout=300):
    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    return subprocess.run([os.path.join(options.bindir, program)] + args, cwd=options.scratch,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                          preexec_fn=limited if limit else None)


def path_of_edges(kind, n):
    """A path of n edges: small to read, but the maps of its gradient vector field need memory
    that grows with n squared (every vertex's phi runs along the path)."""
    if kind == "cubical":
        return "".join(f"[{i},{i + 1}]\n" for i in range(n))
    return "".join(f"({i},{i + 1})\n" for i in range(n))


def check_memory(options):
    if options.sanitized:
        print("skipped: a limit of the address space does not work under AddressSanitizer")
        return SKIP
    for kind in ("cubical", "simplicial"):
        with open(os.path.join(options.scratch, f"path.{kind}"), "w") as f:
            f.write(path_of_edges(kind, 20000))
    for program, kind in PROGRAMS.items():
        log = os.path.join(options.scratch, f"{program}.log")
        done = run(options, program, ["--log", log, f"path.{kind}"], limit=LIMIT)
        out = done.stdout.decode("utf-8", "replace")
        lines = [line for line in PROGRESS.sub("", out).split("\n")
                 if line and not line.startswith("Aborted after ")]
        last = lines[-1] if lines else ""
        print(f"{program}: exit {done.returncode}, last line {last!r}")
        expect(done.returncode == 255, f"{program}: exit status {done.returncode}, not 255")
        # Nothing but the hint at --reduce, which a complex of this size gets.
        expect(re.fullmatch(rb"(NOTE: [^\n]* --reduce [^\n]*\n)?", done.stderr) is not None,
               f"{program}: standard error {done.stderr[:500]!r}")
        expect(re.fullmatch(r"ERROR: \S.*", last) is not None,
               f"{program}: the last line is not an error: {last!r}")
        expect("Reading 'path." in out and "cells read." in out,
               f"{program}: the run did not get past the reading")
        # The log: the header (command line, blank line, start time, blank line), then exactly
        # what the console showed, without the progress indicators.
        with open(log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        header, _, body = text.partition("\n\nStart time: ")
        body = body.partition("\n\n")[2]
        expect(header.endswith(f"path.{kind}"), f"{program}: the log lacks its header")
        expect(body == PROGRESS.sub("", out),
               f"{program}: the log differs from the console:\n{body[-300:]!r}\n{out[-300:]!r}")
    # A simplex of 10^4 vertices has far more faces than a complex holds: the closure refuses it
    # before allocating anything.
    with open(os.path.join(options.scratch, "wide.sim"), "w") as f:
        f.write("(" + ",".join(str(i) for i in range(10000)) + ")\n")
    done = run(options, "gvf_simplicial", ["wide.sim"], limit=LIMIT // 2)
    out = "".join(line for line in PROGRESS.sub("", done.stdout.decode("utf-8", "replace"))
                  .splitlines(keepends=True) if not line.startswith("Aborted after "))
    print(f"wide simplex: exit {done.returncode}, output ends {out[-80:]!r}")
    expect(done.returncode == 255 and done.stderr == b"",
           f"wide simplex: exit status {done.returncode}, standard error {done.stderr[:300]!r}")
    expect(out.endswith("Reading 'wide.sim'... 1 cells read.\n"
                        "Adding boundaries... ERROR: Too many cells in the complex: the closure of a"
                        " cell of dimension 9999 has more than 2^62 cells, more than the 1431655750"
                        " a complex can hold.\n"),
           f"wide simplex: {out[-300:]!r}")
    return 0


def check_sizes(options):
    # 10^6 cells, 1000 distinct ones, each repeated 1000 times, on one line.
    n = 1000000
    cells = {
        "cubical": " ".join(f"[{i % 1000}]x[{i % 1000},{i % 1000 + 1}]" for i in range(n)),
        "simplicial": " ".join(f"({i % 1000},{i % 1000 + 1000})" for i in range(n)),
    }
    for kind, line in cells.items():
        with open(os.path.join(options.scratch, f"line.{kind}"), "w") as f:
            f.write(line + "\n")
    for program, kind, total in (("gvf_cubical", "cubical", 3000),
                                 ("gvf_simplicial", "simplicial", 3000),
                                 ("aw_cubical_serre", "cubical", 3000)):
        done = run(options, program, ["--quiet", "--log", "out.txt", f"line.{kind}"])
        with open(os.path.join(options.scratch, "out.txt"), encoding="utf-8") as f:
            text = f.read()
        print(f"{program}: exit {done.returncode}")
        expect(done.returncode == 0 and done.stdout == b"" and done.stderr == b"",
               f"{program}: exit {done.returncode}, output {done.stdout[:300]!r} "
               f"{done.stderr[:300]!r}")
        expect(f"Reading 'line.{kind}'... 1000 cells read.\n" in text,
               f"{program}: the reading line is missing from {text[:500]!r}")
        expect(f"Adding boundaries... {total} cells total.\n" in text,
               f"{program}: the closure is wrong in {text[:500]!r}")
        expect(text.count("\ngen_") == 1000, f"{program}: not 1000 generators")
    return 0


def check_files(options):
    if os.geteuid() == 0:
        print("skipped: every file can be opened by root")
        return SKIP
    scratch = options.scratch
    with open(os.path.join(scratch, "closed.sim"), "w") as f:
        f.write("(0,1)\n")
    with open(os.path.join(scratch, "closed.log"), "w") as f:
        f.write("old\n")
    os.chmod(os.path.join(scratch, "closed.sim"), 0)
    os.chmod(os.path.join(scratch, "closed.log"), stat.S_IRUSR)
    done = run(options, "gvf_simplicial", ["closed.sim"])
    out = done.stdout.decode("utf-8", "replace")
    expect(done.returncode == 255, f"unreadable input: exit status {done.returncode}")
    expect(out.endswith("Reading 'closed.sim'... ERROR: Cannot open the file 'closed.sim'.\n"),
           f"unreadable input: {out!r}")
    os.chmod(os.path.join(scratch, "closed.sim"), stat.S_IRUSR)
    done = run(options, "gvf_simplicial", ["--log", "closed.log", "closed.sim"])
    out = done.stdout.decode("utf-8", "replace")
    expect(done.returncode == 0, f"unwritable log: exit status {done.returncode}")
    expect(out.startswith("WARNING: Can't create 'closed.log'. Logging to a file has been "
                          "turned off.\n"), f"unwritable log: {out!r}")
    with open(os.path.join(scratch, "closed.log")) as f:
        expect(f.read() == "old\n", "unwritable log: the file was changed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("check", choices=["memory", "sizes", "files"])
    options = parser.parse_args()
    options.bindir = os.path.abspath(options.bindir)
    options.scratch = os.path.abspath(options.scratch)
    fresh(options.scratch)
    status = {"memory": check_memory, "sizes": check_sizes, "files": check_files}[options.check](
        options)
    if failures:
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
