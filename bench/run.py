#!/usr/bin/env python3
"""Times the five programs on generated inputs of growing size: bench/run.py [options].

For every series (one generator, one program) and every size it writes the input with the
generator into a temporary folder, runs the program on it with --quiet, -a N and a log file under
/usr/bin/time -v (or, where that is missing, under a small Python wrapper that reads the peak
memory from getrusage), and prints one Markdown table per series: cells read and after closing,
the algorithm, the generators found per dimension, wall seconds, the algorithm's own seconds (its
"Homology gvf computed in" line), peak memory, memory per cell, and the same run with algorithm 9,
which does not exist: the program reads the file, closes the complex and stops with an error
before computing anything, so that run times reading and closing alone.

Options:
  --quick          the small sizes only (well under a minute in all)
  --series NAME    only this series (may be repeated); --list shows the names
  --build DIR      the build folder whose bin/ holds the programs (default build/release)
  --out FILE       also write the tables to FILE
  --timeout S      give up a run after S seconds (default 600) and report it as a time-out
  --keep DIR       write the inputs into DIR and keep them

Nothing beyond Python 3's standard library is needed.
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

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(ROOT, "bench", "gen")
TIME = "/usr/bin/time"

# Which algorithms run on which inputs. Every size of a series has a class; an algorithm runs on
# the sizes whose class is at most its own limit, in the order small < medium < large < huge.
#   small   up to a few thousand cells: every algorithm, the very slow reference 0 included;
#   medium  up to where the quadratic algorithm 1 takes about a minute;
#   large   up to the largest size that algorithm 2 finishes in a few minutes;
#   huge    reading and closing alone (algorithm 9), up to at least 10^6 cells.
# A new algorithm is one more line here.
ALGORITHMS = {
    0: "small",
    1: "medium",
    2: "large",
    3: "large",  # from the Smith normal form
}
CLASSES = ["small", "medium", "large", "huge"]
READONLY = 9  # no such algorithm: the run stops after reading and closing

# The series: a name, the program, the generator and its fixed arguments, and the sizes, each
# with its class and whether --quick keeps it. Sizes are chosen so that every run stays under a
# few minutes on a machine like the one in docs/performance.md.
SERIES = [
    {
        "name": "torus-simplicial",
        "title": "gvf_simplicial on the triangulated torus grid",
        "program": "gvf_simplicial",
        "generator": ["torus_grid.py"],
        "extension": ".sim",
        "sizes": [("8", "small", True), ("13", "small", True), ("20", "small", False),
                  ("26", "medium", False), ("52", "medium", False), ("74", "medium", False),
                  ("104", "large", False), ("145", "large", False), ("200", "large", False),
                  ("409", "huge", False)],
    },
    {
        "name": "random-simplicial",
        "title": "gvf_simplicial on random 3-dimensional complexes",
        "program": "gvf_simplicial",
        "generator": ["random_simplicial.py"],
        "suffix": ["1"],
        "extension": ".sim",
        "sizes": [("60", "small", True), ("170", "small", True), ("400", "small", False),
                  ("700", "medium", False), ("2800", "medium", False), ("6000", "medium", False),
                  ("10000", "large", False), ("20000", "large", False),
                  ("40000", "large", False), ("170000", "huge", False)],
    },
    {
        "name": "triangles-sparse",
        "title": "gvf_simplicial on random triangles of a plane grid, probability 0.2",
        "program": "gvf_simplicial",
        "generator": ["random_triangles.py"],
        "suffix": ["0.2", "1"],
        "extension": ".sim",
        "sizes": [("25", "small", True), ("40", "small", False), ("100", "large", True),
                  ("200", "large", False), ("400", "large", False), ("700", "large", False)],
    },
    {
        "name": "cube-box",
        "title": "gvf_cubical on full cubes in a k x k x k box",
        "program": "gvf_cubical",
        "generator": ["cube_box.py"],
        "extension": ".cub",
        "sizes": [("3", "small", True), ("5", "small", True), ("10", "large", False),
                  ("20", "large", False), ("30", "large", False), ("40", "large", False),
                  ("50", "huge", False)],
    },
    {
        "name": "cube-tunnels",
        "title": "gvf_cubical on a box of cubes with three tunnels",
        "program": "gvf_cubical",
        "generator": ["cube_tunnels.py"],
        "extension": ".cub",
        "sizes": [("3", "small", True), ("5", "small", False), ("10", "large", False),
                  ("20", "large", False), ("30", "large", False), ("40", "huge", False),
                  ("50", "huge", False)],
    },
    {
        "name": "squares-sparse",
        "title": "gvf_cubical on random squares of a plane grid, probability 0.2",
        "program": "gvf_cubical",
        "generator": ["random_squares.py"],
        "suffix": ["0.2", "1"],
        "extension": ".cub",
        "sizes": [("25", "small", True), ("40", "small", False), ("100", "large", True),
                  ("200", "large", False), ("400", "large", False), ("815", "large", False)],
    },
    {
        "name": "squares-dense",
        "title": "gvf_cubical on random squares of a plane grid, probability 0.5",
        "program": "gvf_cubical",
        "generator": ["random_squares.py"],
        "suffix": ["0.5", "1"],
        "extension": ".cub",
        "sizes": [("18", "small", True), ("30", "small", False), ("40", "large", False),
                  ("60", "large", False), ("80", "large", False), ("590", "huge", False)],
    },
    {
        "name": "aw-torus-simplicial",
        "title": "aw_simplicial on the triangulated torus grid",
        "program": "aw_simplicial",
        "generator": ["torus_grid.py"],
        "extension": ".sim",
        "sizes": [("8", "large", True), ("26", "large", True), ("52", "large", False),
                  ("104", "large", False), ("145", "large", False)],
    },
    {
        "name": "aw-torus-serre",
        "title": "aw_cubical_serre on the cubical torus surface",
        "program": "aw_cubical_serre",
        "generator": ["cube_torus_surface.py"],
        "extension": ".cub",
        "sizes": [("3", "large", True), ("10", "large", True), ("20", "large", False),
                  ("30", "large", False), ("40", "huge", False), ("89", "huge", False)],
    },
    {
        "name": "aw-torus-subdivision",
        "title": "aw_cubical_subdivision on the cubical torus surface",
        "program": "aw_cubical_subdivision",
        "generator": ["cube_torus_surface.py"],
        "extension": ".cub",
        "sizes": [("3", "large", True), ("10", "large", True), ("20", "large", False),
                  ("30", "large", False), ("40", "huge", False)],
    },
]


def algorithmsfor(sizeclass):
    """The algorithms that run on a size of the given class, in increasing order."""
    rank = CLASSES.index(sizeclass)
    return [a for a in sorted(ALGORITHMS) if CLASSES.index(ALGORITHMS[a]) >= rank]


def generate(series, size, folder):
    """Writes the input of one size and returns its path."""
    name = "%s-%s%s" % (series["name"], size, series["extension"])
    path = os.path.join(folder, name)
    argv = [sys.executable, os.path.join(GEN, series["generator"][0]), size]
    argv += series.get("suffix", [])
    with open(path, "w") as out:
        subprocess.run(argv, stdout=out, check=True)
    return path


# Runs argv[1:] and prints its peak resident memory in kilobytes on stderr: the fallback when
# /usr/bin/time is missing. A fresh interpreter for every run, so that RUSAGE_CHILDREN covers
# that one program only.
WRAPPER = (
    "import resource, subprocess, sys\n"
    "status = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
    "r = resource.getrusage(resource.RUSAGE_CHILDREN)\n"
    "sys.stderr.write('Maximum resident set size (kbytes): %d\\n' % r.ru_maxrss)\n"
    "sys.exit(status)\n"
)


def measure(argv, timeout):
    """Runs argv; returns (exit status, wall seconds, peak kilobytes), status None on time-out."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        if os.access(TIME, os.X_OK):
            full = [TIME, "-v", "-o", report.name] + argv
            stderr = subprocess.DEVNULL
        else:
            full = [sys.executable, "-c", WRAPPER] + argv
            stderr = open(report.name, "w")
        start = time.perf_counter()
        try:
            status = subprocess.run(full, stdout=subprocess.DEVNULL, stderr=stderr,
                                    timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            status = None
        wall = time.perf_counter() - start
        if stderr is not subprocess.DEVNULL:
            stderr.close()
        text = open(report.name).read()
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    return status, wall, int(found.group(1)) if found else None


def readlog(path):
    """The figures of a program's log: cells read, cells total, gvf seconds, generators."""
    figures = {"read": None, "total": None, "gvf": None, "generators": {}, "error": None}
    if not os.path.exists(path):
        return figures
    with open(path) as log:
        for line in log:
            m = re.search(r"(\d+) cells read\.", line)
            if m:
                figures["read"] = int(m.group(1))
            m = re.search(r"(\d+) cells total\.", line)
            if m:
                figures["total"] = int(m.group(1))
            m = re.match(r"Homology gvf computed in ([0-9.]+) sec", line)
            if m:
                figures["gvf"] = float(m.group(1))
            m = re.match(r"gen_\d+: (.*)$", line)
            if m:
                d = celldimension(m.group(1).strip())
                figures["generators"][d] = figures["generators"].get(d, 0) + 1
            if line.startswith("ERROR: ") or line.startswith("ABORT: "):
                figures["error"] = line.strip()
    return figures


def celldimension(text):
    """The dimension of a cell in its text form: (0,1,2) or [0,1]x[2]."""
    if text.startswith("("):
        return text.count(",")
    return sum(1 for part in text.strip("[]").split("]x[") if "," in part)


def run(program, path, algorithm, timeout, folder):
    """One measured run; returns its figures."""
    log = os.path.join(folder, "run.log")
    if os.path.exists(log):
        os.remove(log)
    argv = [program, path, "--quiet", "-a", str(algorithm), "--log", log]
    status, wall, peak = measure(argv, timeout)
    figures = readlog(log)
    figures.update(status=status, wall=wall, peak=peak)
    return figures


def mb(kb):
    return "%.1f" % (kb / 1024.0) if kb is not None else "?"


def seconds(s):
    if s is None:
        return ""
    return "%.2f" % s if s < 100 else "%.0f" % s


def homologytext(generators):
    if not generators:
        return ""
    top = max(generators)
    return ", ".join(str(generators.get(d, 0)) for d in range(top + 1))


def table(series, sizes, bindir, timeout, folder, quick, keep, log):
    """Measures one series and returns its Markdown table as a list of lines."""
    program = os.path.join(bindir, series["program"])
    generator = " ".join(["bench/gen/" + series["generator"][0], "K"] + series.get("suffix", []))
    lines = ["### %s" % series["title"], "",
             "Inputs: `python3 %s > input%s`, K as in the first column; runs: `%s input%s "
             "--quiet -a N --log run.log` under `/usr/bin/time -v`, and the same with `-a %d` for "
             "reading and closing alone." % (generator, series["extension"], series["program"],
                                              series["extension"], READONLY), "",
             "| K | cells read | cells after closure | -a | generators by dim | seconds | "
             "gvf seconds | peak MB | KB per cell | read+close seconds | read+close MB |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for size, sizeclass, inquick in sizes:
        if quick and not inquick:
            continue
        path = generate(series, size, folder)
        log("%s %s: reading and closing" % (series["name"], size))
        base = run(program, path, READONLY, timeout, folder)
        if base["status"] is None:
            lines.append("| %s | | | %d | | time-out | | | | | |" % (size, READONLY))
            continue
        if base["error"] != "ERROR: Wrong homology algorithm requested.":
            lines.append("| %s | | | %d | %s | | | | | | |" % (size, READONLY, base["error"]))
            continue
        total = base["total"]
        algorithms = algorithmsfor(sizeclass)
        if not algorithms:
            lines.append("| %s | %d | %d | - | | | | | | %s | %s |" % (
                size, base["read"], total, seconds(base["wall"]), mb(base["peak"])))
        for a in algorithms:
            log("%s %s: -a %d" % (series["name"], size, a))
            r = run(program, path, a, timeout, folder)
            if r["status"] is None:
                outcome = ["time-out (%d s)" % timeout, "", "", ""]
            elif r["status"] != 0:
                outcome = [r["error"] or "exit status %d" % r["status"], "", "", ""]
            else:
                perkb = r["peak"] / total if r["peak"] is not None and total else None
                outcome = [seconds(r["wall"]), seconds(r["gvf"]), mb(r["peak"]),
                           "%.2f" % perkb if perkb is not None else "?"]
            lines.append("| %s | %d | %d | %d | %s | %s | %s | %s |" % (
                size, base["read"], total, a, homologytext(r["generators"]),
                " | ".join(outcome), seconds(base["wall"]), mb(base["peak"])))
        if not keep:
            os.remove(path)
    lines.append("")
    return lines


def machine():
    """nproc, the CPU model and the memory of this machine, for the heading."""
    model, memory = "?", "?"
    try:
        with open("/proc/cpuinfo") as cpu:
            for line in cpu:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
        with open("/proc/meminfo") as mem:
            for line in mem:
                if line.startswith("MemTotal:"):
                    memory = "%.1f GiB" % (int(line.split()[1]) / 1024.0 / 1024.0)
                    break
    except OSError:
        pass
    return "Machine: %d processors (nproc), %s, %s of memory; /usr/bin/time %s." % (
        os.cpu_count() or 0, model, memory,
        "present" if os.access(TIME, os.X_OK) else "missing (peak memory from getrusage)")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--series", action="append")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--out")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--keep")
    options = parser.parse_args(argv[1:])
    if options.list:
        for s in SERIES:
            print("%-22s %s" % (s["name"], s["title"]))
        return 0
    names = [s["name"] for s in SERIES]
    for name in options.series or []:
        if name not in names:
            parser.error("unknown series %r (see --list)" % name)
    bindir = os.path.join(options.build, "bin")
    for s in SERIES:
        if not os.access(os.path.join(bindir, s["program"]), os.X_OK):
            parser.error("%s not found in %s: build the programs first" % (s["program"], bindir))

    def log(text):
        sys.stderr.write("[%s] %s\n" % (time.strftime("%H:%M:%S"), text))
        sys.stderr.flush()

    # A terminated run still removes its inputs (the finally clause below).
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    folder = options.keep or tempfile.mkdtemp(prefix="quarn-bench-")
    os.makedirs(folder, exist_ok=True)
    started = time.perf_counter()
    out = open(options.out, "w") if options.out else None

    def emit(lines):
        """Prints lines (and writes them to --out) as soon as a table is complete."""
        text = "\n".join(lines) + "\n"
        sys.stdout.write(text)
        sys.stdout.flush()
        if out:
            out.write(text)
            out.flush()

    emit(["Command: `python3 bench/run.py %s`" % " ".join(argv[1:]), "", machine(), ""])
    try:
        for s in SERIES:
            if options.series and s["name"] not in options.series:
                continue
            emit(table(s, s["sizes"], bindir, options.timeout, folder, options.quick,
                       bool(options.keep), log))
    finally:
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)
    emit(["Whole run: %.0f seconds." % (time.perf_counter() - started)])
    if out:
        out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
