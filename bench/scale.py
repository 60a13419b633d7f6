#!/usr/bin/env python3
"""Measures the scale figures of big inputs on two builds side by side: bench/scale.py [options].

    bench/scale.py --before DIR --after DIR [--series NAME ...] [--out FILE]

DIR is a folder that holds the five programs (for instance build/release/bin); --before may be
left out, and then only the after columns are filled. Every row of a table is one program run on
one generated input, measured once per build: its wall time and peak resident memory (under
/usr/bin/time -v, or getrusage(RUSAGE_CHILDREN) in a fresh interpreter where that is missing),
and beside it, in the same run, the same input read and closed alone: the same program with
-a 9, an algorithm that does not exist, stops right after "cells total." with "Wrong homology
algorithm requested.", so that run costs reading and closing only. Rows with extra arguments
that the before build does not know (--reduce) run on the after build only. The tables come out
in Markdown, headed by the command line that made them and the machine.

Columns of every table: the row, the cells after closure, then per build the wall seconds, the
peak MB, the peak bytes per cell, the read+close seconds and the run's multiple of its read+close
time; then the ratios after / before of the time and of the peak memory, and the generators per
dimension (from the after build's log). Series add their own columns:

  torus-phi      the cells of phi (counted in the -dphi output of one untimed run of the before
                 build, or of the after build where there is no before build or it fails: phi is
                 the same in both) and the peak bytes per phi cell;
  aw-surface     the A-W step's time: the run of aw_cubical_serre minus the same run of
                 gvf_cubical on the same input and build (the programs print no time of their own
                 for that step), its share of the run and its microseconds per square;
  peers          rows of bench/peer/phat_betti and bench/peer/gudhi_betti.py, with the Betti
                 numbers they print, beside gvf_cubical --reduce on the same files.

Options:
  --before DIR, --after DIR   the two folders of programs (--after is required)
  --series NAME        only this series (may be repeated); --list shows the series and rows
  --max-cells N        skip the rows whose input has more cells than N after closure
  --phat FILE          the PHAT peer (default: build/release/bench/phat_betti)
  --timeout S          give up a run after S seconds (default 1800) and say so in its cell
  --out FILE           also write the tables to FILE
  --keep DIR           write the inputs into DIR and keep them (they are reused when present)

Nothing beyond Python 3's standard library is needed (GUDHI for its peer rows).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GEN = os.path.join(HERE, "gen")
sys.path.insert(0, HERE)

import run as bench  # noqa: E402  (measure, readlog, machine)

READONLY = 9

# A one-line input needs no generator: the text itself.
SIMPLEX14 = "(%s)\n" % ",".join(str(v) for v in range(15))
SIMPLEX40 = "(%s)\n" % ",".join(str(v) for v in range(41))
CUBE10 = "x".join(["[0,1]"] * 10) + "\n"
CUBE25 = "x".join(["[0,1]"] * 25) + "\n"


def row(label, program, source, args=(), after_only=False, readclose=True, timeout=None,
        cells=None, before_timeout=None, phi=False):
    """One row: source is (generator, arguments...) or ("text", extension, text); cells is the
    number of cells after closure where it is known in advance (for --max-cells)."""
    return {"label": label, "program": program, "source": source, "args": list(args),
            "after_only": after_only, "readclose": readclose, "timeout": timeout,
            "cells": cells, "before_timeout": before_timeout, "phi": phi}


SURFACE = [("10", 12800), ("20", 51200), ("30", 115200), ("40", 204800)]
RANDOM = [("64", 9.3e5), ("128", 1.5e7), ("256", 1.2e8)]

SERIES = [
    {"name": "torus-phi", "title": "gvf_simplicial -a 2 on the torus grid: memory per phi cell",
     # At 10^6 cells phi holds about 375 million cells, out of the before build's reach: that
     # row runs on the after build only, and phi is counted only where it is small enough.
     "rows": [row("torus_grid.py 145, -a 2", "gvf_simplicial", ("torus_grid.py", "145"),
                  ["-a", "2"], cells=126150, phi=True),
              row("torus_grid.py 409, -a 2", "gvf_simplicial", ("torus_grid.py", "409"),
                  ["-a", "2"], cells=1003686, after_only=True)]},
    {"name": "path", "title": "gvf_simplicial on the path of 5000 edges",
     "rows": [row("path.py 5000, -a 2", "gvf_simplicial", ("path.py", "5000"), ["-a", "2"],
                  cells=10001),
              row("path.py 5000, -a 2 --verify", "gvf_simplicial", ("path.py", "5000"),
                  ["-a", "2", "--verify"], cells=10001)]},
    {"name": "aw-surface", "title": "The A-W step of aw_cubical_serre on the cubical torus "
                                    "surface (-a 2)",
     "rows": [r for k, n in SURFACE for r in (
         row("cube_torus_surface.py %s, aw_cubical_serre" % k, "aw_cubical_serre",
             ("cube_torus_surface.py", k), ["-a", "2"], cells=n),
         row("cube_torus_surface.py %s, gvf_cubical" % k, "gvf_cubical",
             ("cube_torus_surface.py", k), ["-a", "2"], readclose=False, cells=n))]},
    {"name": "closing", "title": "Reading and closing alone (-a 9)",
     "rows": [row("cube_box.py 100 (10^6 cubes)", "gvf_cubical", ("cube_box.py", "100"),
                  ["-a", "9"], readclose=False, cells=8120601),
              row("cube_box.py 50 (10^6 cells)", "gvf_cubical", ("cube_box.py", "50"),
                  ["-a", "9"], readclose=False, cells=1030301),
              row("torus_grid.py 409", "gvf_simplicial", ("torus_grid.py", "409"), ["-a", "9"],
                  readclose=False, cells=1003686)] +
             [row("cube_random.py %s" % k, "gvf_cubical", ("cube_random.py", k, "0.6", "1"),
                  ["-a", "9"], readclose=False, cells=n,
                  after_only=k == "256") for k, n in RANDOM] +
             [row("14-simplex", "gvf_simplicial", ("text", ".sim", SIMPLEX14), ["-a", "9"],
                  readclose=False, cells=32767),
              row("10-cube", "gvf_cubical", ("text", ".cub", CUBE10), ["-a", "9"],
                  readclose=False, cells=59049),
              # A closure past 2^31 - 1 cells should end at once with an error; the before
              # build runs on silently, so its run is cut short.
              row("40-simplex (an error)", "gvf_simplicial", ("text", ".sim", SIMPLEX40),
                  ["-a", "9"], readclose=False, timeout=120, before_timeout=60),
              row("25-cube (an error)", "gvf_cubical", ("text", ".cub", CUBE25), ["-a", "9"],
                  readclose=False, timeout=120, before_timeout=60)]},
    {"name": "reduce", "title": "--reduce on big complexes",
     "rows": [row("path.py 1000000", "gvf_simplicial", ("path.py", "1000000"), ["--reduce"],
                  after_only=True, cells=2000001),
              row("torus_grid.py 409", "gvf_simplicial", ("torus_grid.py", "409"), ["--reduce"],
                  after_only=True, cells=1003686),
              row("torus_grid.py 409", "aw_simplicial", ("torus_grid.py", "409"), ["--reduce"],
                  after_only=True, cells=1003686)] +
             [r for k, n in RANDOM for r in (
                 row("cube_random.py %s" % k, "gvf_cubical", ("cube_random.py", k, "0.6", "1"),
                     ["--reduce"], after_only=True, cells=n),
                 row("cube_random.py %s" % k, "aw_cubical_serre",
                     ("cube_random.py", k, "0.6", "1"), ["--reduce"], after_only=True,
                     cells=n))]},
    {"name": "peers", "title": "Peers on the random cubical sets, beside gvf_cubical --reduce",
     "rows": [r for k, n in RANDOM for r in (
         row("cube_random.py %s" % k, "gvf_cubical", ("cube_random.py", k, "0.6", "1"),
             ["--reduce"], after_only=True, cells=n),
         row("cube_random.py %s" % k, "phat", ("cube_random.py", k, "0.6", "1"), after_only=True,
             readclose=False, cells=n),
         row("cube_random.py %s" % k, "gudhi", ("cube_random.py", k, "0.6", "1"),
             after_only=True, readclose=False, cells=n))]},
]


def inputpath(source, folder):
    """Writes the input of a row once and returns its path."""
    if source[0] == "text":
        name = "text-%08x%s" % (abs(hash(source[2])) & 0xffffffff, source[1])
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            with open(path, "w") as out:
                out.write(source[2])
        return path
    extension = ".sim" if source[0] in ("torus_grid.py", "path.py", "random_simplicial.py",
                                        "random_triangles.py") else ".cub"
    path = os.path.join(folder, "%s-%s%s" % (source[0][:-3], "-".join(source[1:]), extension))
    if not os.path.exists(path):
        with open(path + ".part", "w") as out:
            subprocess.run([sys.executable, os.path.join(GEN, source[0])] + list(source[1:]),
                           stdout=out, check=True)
        os.rename(path + ".part", path)
    return path


def measured(argv, timeout, folder, logged=True):
    """One measured run: status (None on time-out), wall, peak KB and the log's figures."""
    log = os.path.join(folder, "scale.log")
    if os.path.exists(log):
        os.remove(log)
    if logged:
        argv = argv + ["--quiet", "--log", log]
    status, wall, peak = bench.measure(argv, timeout)
    figures = bench.readlog(log) if logged else {}
    if logged and os.path.exists(log):
        figures["lines"] = open(log, errors="replace").read().splitlines()
    figures.update(status=status, wall=wall, peak=peak)
    return figures


def peerrun(argv, timeout):
    """A peer's run: its figures plus the Betti numbers it prints (measured without its output,
    then run again untimed for the output, as the peers print only a few lines)."""
    status, wall, peak = bench.measure(argv, timeout)
    betti = None
    if status == 0:
        text = subprocess.run(argv, capture_output=True, text=True, timeout=timeout).stdout
        found = re.search(r"^Betti numbers by dimension: (.*)$", text, re.M)
        betti = found.group(1) if found else None
    return {"status": status, "wall": wall, "peak": peak, "betti": betti, "generators": {},
            "error": None, "total": None}


def phicells(binary, path, args, timeout):
    """The number of cells in the images of phi, counted in the -dphi output as it streams."""
    argv = [binary, path] + [a for a in args if a != "--quiet"] + ["-dphi"]
    count = 0
    inphi = False
    try:
        with subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True, errors="replace") as process:
            started = time.perf_counter()
            for line in process.stdout:
                if line.startswith("The homology gradient vector field phi:"):
                    inphi = True
                elif line.startswith("Homology representants"):
                    inphi = False
                elif inphi and " -> " in line:
                    count += line.count("+") + 1
                if time.perf_counter() - started > timeout:
                    process.kill()
                    return None
            if process.wait() != 0:
                return None
    except OSError:
        return None
    return count


def outcome(r, timeout):
    """The text of a failed run, or None when it succeeded."""
    if r is None:
        return None
    if r["status"] is None:
        return "time-out (%d s)" % timeout
    if r["status"] != 0:
        return r.get("error") or "exit status %d" % r["status"]
    return None


def seconds(s):
    return "" if s is None else ("%.2f" % s if s < 100 else "%.0f" % s)


def ratio(a, b):
    return "%.2f" % (a / b) if a is not None and b else ""


def runrow(r, builds, options, folder, log):
    """Measures one row on every build; returns {build: figures} (figures None when skipped)."""
    path = inputpath(r["source"], folder)
    results = {}
    for build, bindir in builds:
        if bindir is None or (r["after_only"] and build == "before"):
            results[build] = None
            continue
        timeout = r["timeout"] or options.timeout
        if build == "before" and r["before_timeout"]:
            timeout = min(timeout, r["before_timeout"])
        log("%s on %s: %s %s" % (r["label"], build, r["program"], " ".join(r["args"])))
        if r["program"] == "phat":
            if build == "before" or not os.access(options.phat, os.X_OK):
                results[build] = None
                continue
            figures = peerrun([options.phat, path], timeout)
        elif r["program"] == "gudhi":
            if build == "before":
                results[build] = None
                continue
            figures = peerrun(["/usr/bin/python3", os.path.join(HERE, "peer", "gudhi_betti.py"),
                               path], timeout)
        else:
            binary = os.path.join(bindir, r["program"])
            figures = measured([binary, path] + r["args"], timeout, folder)
            figures["readclose"] = None
            if r["readclose"]:
                log("%s on %s: read+close" % (r["label"], build))
                base = measured([binary, path, "-a", str(READONLY)], timeout, folder)
                if base["error"] == "ERROR: Wrong homology algorithm requested.":
                    figures["readclose"] = base["wall"]
                    figures["total"] = figures["total"] or base["total"]
            if r["args"][:2] == ["-a", str(READONLY)] and \
                    figures["error"] == "ERROR: Wrong homology algorithm requested.":
                figures["status"] = 0  # the expected end of a read+close row
                figures["readclose"] = figures["wall"]
        figures["timeout"] = timeout
        results[build] = figures
    return results


def cellsof(results):
    for build in ("after", "before"):
        f = results.get(build)
        if f and f.get("total"):
            return f["total"]
    return None


def failedtext(f):
    """The text of a failed run, with its time, or None when it succeeded."""
    failed = outcome(f, f["timeout"])
    if failed and f["status"] is not None:
        failed += " (%s s)" % seconds(f["wall"])
    return failed


def succeeded(f):
    return f is not None and not outcome(f, f["timeout"])


def aftertheclosure(f):
    """The log line right after "... cells total.", where it is not the algorithm's first line:
    the reduction's report under --reduce."""
    lines = (f or {}).get("lines") or []
    for n, line in enumerate(lines[:-1]):
        if "cells total." in line:
            following = lines[n + 1]
            return "" if following.startswith(("Computing", "ERROR", "Homology")) else following
    return ""


EXTRA = {
    "torus-phi": ["phi cells", "bytes per phi cell (before)", "bytes per phi cell (after)"],
    "aw-surface": ["A-W step s (before)", "A-W share (before)", "us per square (before)",
                   "A-W step s (after)", "A-W share (after)", "us per square (after)"],
    "reduce": ["log line after the closure (after)"],
    "peers": ["Betti numbers"],
}


def columns(r, results, cells):
    """The common columns of one row."""
    before, after = results.get("before"), results.get("after")
    cols = [r["label"], r["program"], " ".join(r["args"]), str(cells or "")]
    for f in (before, after):
        if f is None:
            cols += ["", "", "", "", ""]
        elif failedtext(f):
            cols += [failedtext(f), bench.mb(f["peak"]), "", seconds(f.get("readclose")), ""]
        else:
            perbyte = "%.0f" % (f["peak"] * 1024.0 / cells) if f["peak"] and cells else ""
            cols += [seconds(f["wall"]), bench.mb(f["peak"]), perbyte,
                     seconds(f.get("readclose")), ratio(f["wall"], f.get("readclose"))]
    both = succeeded(before) and succeeded(after)
    cols += [ratio(after["wall"], before["wall"]) if both else "",
             ratio(after["peak"], before["peak"]) if both else "",
             bench.homologytext((after or {}).get("generators") or {})]
    return cols


def table(series, builds, options, folder, log):
    """Measures one series; returns its Markdown lines."""
    extra = EXTRA.get(series["name"], [])
    head = ["row", "program", "arguments", "cells"]
    for build in ("before", "after"):
        head += ["%s s" % build, "%s MB" % build, "%s B/cell" % build,
                 "%s read+close s" % build, "%s x read+close" % build]
    head += ["s after/before", "MB after/before", "generators by dim (after)"] + extra
    lines = ["### %s" % series["title"], "", "| " + " | ".join(head) + " |",
             "|" + "---|" * len(head)]
    knowncells = {}  # input path: cells after closure, for the peers' rows
    pending = None  # the aw_cubical_serre row waiting for its gvf_cubical row
    for r in series["rows"]:
        if options.max_cells and r["cells"] and r["cells"] > options.max_cells:
            log("%s: skipped (about %d cells)" % (r["label"], r["cells"]))
            continue
        path = inputpath(r["source"], folder)
        results = runrow(r, builds, options, folder, log)
        cells = cellsof(results) or knowncells.get(path)
        knowncells[path] = cells
        cols = columns(r, results, cells)
        if series["name"] == "torus-phi":
            count = None if r["phi"] else "-"
            for build, bindir in builds:
                if bindir is None or count is not None:
                    continue
                log("%s: counting phi cells (%s build, untimed)" % (r["label"], build))
                count = phicells(os.path.join(bindir, r["program"]), path, r["args"],
                                 options.timeout)
            cols.append(str(count) if count is not None else "?")
            for build in ("before", "after"):
                f = results.get(build)
                cols.append("%.1f" % (f["peak"] * 1024.0 / count) if isinstance(count, int)
                            and count and succeeded(f) and f["peak"] else "")
        elif series["name"] == "aw-surface":
            if r["program"] == "aw_cubical_serre":
                pending = (r, results, cells)
                continue
            if pending is None:
                continue
            awrow, awresults, awcells = pending
            pending = None
            squares = 32 * int(r["source"][1]) ** 2
            step = []
            for build in ("before", "after"):
                a, g = awresults.get(build), results.get(build)
                if succeeded(a) and succeeded(g):
                    seconds_ = a["wall"] - g["wall"]
                    step += [seconds(seconds_), "%.0f %%" % (100.0 * seconds_ / a["wall"]),
                             "%.2f" % (1e6 * seconds_ / squares)]
                else:
                    step += ["", "", ""]
            lines.append("| " + " | ".join(columns(awrow, awresults, awcells) + step) + " |")
            cols += [""] * 6
        elif series["name"] == "reduce":
            cols.append(aftertheclosure(results.get("after")))
        elif series["name"] == "peers":
            cols.append((results.get("after") or {}).get("betti") or "")
        lines.append("| " + " | ".join(cols) + " |")
    lines.append("")
    return lines


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before")
    parser.add_argument("--after", required=True)
    parser.add_argument("--series", action="append")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--max-cells", type=float)
    parser.add_argument("--phat", default=os.path.join(ROOT, "build", "release", "bench",
                                                       "phat_betti"))
    parser.add_argument("--timeout", type=int, default=1800)
    parser.add_argument("--out")
    parser.add_argument("--keep")
    options = parser.parse_args(argv[1:])
    if options.list:
        for s in SERIES:
            print("%-12s %s" % (s["name"], s["title"]))
            for r in s["rows"]:
                print("             %s: %s %s%s" % (r["label"], r["program"], " ".join(r["args"]),
                                                    " (after build only)" if r["after_only"]
                                                    else ""))
        return 0
    names = [s["name"] for s in SERIES]
    for name in options.series or []:
        if name not in names:
            parser.error("unknown series %r (see --list)" % name)
    builds = [("before", os.path.abspath(options.before) if options.before else None),
              ("after", os.path.abspath(options.after))]
    for build, bindir in builds:
        if bindir and not os.access(os.path.join(bindir, "gvf_cubical"), os.X_OK):
            parser.error("no programs in %s (--%s)" % (bindir, build))

    def log(text):
        sys.stderr.write("[%s] %s\n" % (time.strftime("%H:%M:%S"), text))
        sys.stderr.flush()

    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    folder = os.path.abspath(options.keep) if options.keep else tempfile.mkdtemp(
        prefix="quarn-scale-")
    os.makedirs(folder, exist_ok=True)
    out = open(options.out, "w") if options.out else None

    def emit(lines):
        text = "\n".join(lines) + "\n"
        sys.stdout.write(text)
        sys.stdout.flush()
        if out:
            out.write(text)
            out.flush()

    started = time.perf_counter()
    emit(["Command: `python3 bench/scale.py %s`" % " ".join(argv[1:]), "", bench.machine(), "",
          "Before: %s; after: %s." % (builds[0][1] or "(none)", builds[1][1]), ""])
    try:
        for s in SERIES:
            if options.series and s["name"] not in options.series:
                continue
            emit(table(s, builds, options, folder, log))
    finally:
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)
    emit(["Whole run: %.0f seconds." % (time.perf_counter() - started)])
    if out:
        out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
