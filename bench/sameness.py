#!/usr/bin/env python3
"""Runs two builds of the five programs on the same inputs and diffs what they print.

    bench/sameness.py --before DIR --after DIR [options]

DIR is a folder that holds the five programs (for instance build/release/bin). The script writes
the inputs of every bench series (every generator of bench/gen, at small and medium sizes) into a
temporary folder and runs each program of the matching kind (the cubical programs on cubical
inputs, the simplicial ones on simplicial inputs) with algorithms 0 to 3 (0 only on the small
sizes: it is very slow), with every printing switch alone and together and with --verify, always
with --log and --json. With --reduce every run is made once more with --reduce (--modes). Each run of the before build is compared with the same run of the after build: the
standard output, the standard error, the exit code, the log and the JSON document, with the time figures masked (the
stopwatch texts "... sec (... min)" with their " out of ..." part, the date after "Start time:",
the "Aborted after" lines, and the folder of the program in the log's command line). It prints
the number of runs and of differences, and the first lines of every difference; the exit status
is 0 when nothing differs, 1 otherwise.

Options:
  --before DIR, --after DIR   the two folders of programs (required)
  -j N                 runs at a time (default 4)
  --sizes LIST         small, medium or small,medium (default)
  --modes LIST         plain, reduce or plain,reduce (default): runs without and with --reduce
  --only TEXT          only the runs whose name (input, program, arguments) contains TEXT
  --lines N            lines shown of each difference (default 12)
  --timeout S          seconds before a run counts as hung (default 600)
  --keep DIR           write the inputs and the differing outputs into DIR and keep them
  --list               print the runs without running them
  --slowest N          name the N slowest runs on standard error at the end (default 5)

Nothing beyond Python 3's standard library is needed.
"""

import argparse
import concurrent.futures
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "gen")

# The inputs: generator and arguments, the cell kind and the size class. Small inputs stay at a
# few hundred cells, where algorithm 0 ends in a fraction of a second; medium ones at a few
# thousand, where algorithm 1 and --verify of the before build still take seconds, not minutes.
# Every generator of bench/gen is here; a new generator is one more line.
INPUTS = [
    (["torus_grid.py", "8"], "sim", "small"),
    (["torus_grid.py", "13"], "sim", "small"),
    (["torus_grid.py", "26"], "sim", "medium"),
    (["torus_grid.py", "32"], "sim", "medium"),
    (["random_simplicial.py", "60", "1"], "sim", "small"),
    (["random_simplicial.py", "170", "1"], "sim", "small"),
    (["random_simplicial.py", "700", "1"], "sim", "medium"),
    (["random_simplicial.py", "1500", "1"], "sim", "medium"),
    (["random_triangles.py", "8", "0.5", "1"], "sim", "small"),
    (["random_triangles.py", "40", "0.2", "1"], "sim", "medium"),
    (["random_triangles.py", "70", "0.2", "1"], "sim", "medium"),
    (["path.py", "60"], "sim", "small"),
    (["path.py", "200"], "sim", "small"),
    (["path.py", "1500"], "sim", "medium"),
    (["cube_box.py", "2"], "cub", "small"),
    (["cube_box.py", "3"], "cub", "small"),
    (["cube_box.py", "8"], "cub", "medium"),
    (["cube_tunnels.py", "3"], "cub", "small"),
    (["cube_tunnels.py", "10"], "cub", "medium"),
    (["random_squares.py", "8", "0.5", "1"], "cub", "small"),
    (["random_squares.py", "40", "0.2", "1"], "cub", "medium"),
    (["random_squares.py", "30", "0.5", "1"], "cub", "medium"),
    (["cube_torus_surface.py", "1"], "cub", "small"),
    (["cube_torus_surface.py", "2"], "cub", "small"),
    (["cube_torus_surface.py", "10"], "cub", "medium"),
    (["cube_random.py", "3", "0.6", "1"], "cub", "small"),
    (["cube_random.py", "4", "0.6", "1"], "cub", "small"),
    (["cube_random.py", "9", "0.6", "1"], "cub", "medium"),
]

PROGRAMS = {
    "sim": [("gvf_simplicial", "gvf"), ("aw_simplicial", "aw")],
    "cub": [("gvf_cubical", "gvf"), ("aw_cubical_subdivision", "aw"),
            ("aw_cubical_serre", "aw")],
}

# Every printing switch alone, all of them together, and --verify alone and with all of them.
SWITCHES = {
    "gvf": [[], ["-dpi"], ["-dincl"], ["-dphi"], ["-dpi", "-dincl", "-dphi"], ["--verify"],
            ["-dpi", "-dincl", "-dphi", "--verify"]],
    "aw": [[], ["-ddiag"], ["--verify"], ["-ddiag", "--verify"]],
}

ALGORITHMS = {"small": [0, 1, 2, 3], "medium": [1, 2, 3]}

TIME = re.compile(
    r"\d+(?:\.\d+)? sec \(\d+\.\d+ (?:min|hours)\)"
    r"(?: out of \d+ sec \(\d+\.\d+ (?:min|hours)\))?"
)
START = re.compile(r"(Start time: ).*$", re.MULTILINE)
ABORTED = re.compile(r"^Aborted after <time>\.\n", re.MULTILINE)
# The two progress indicators. They are written only to a terminal since the programs learnt to
# keep redirected output clean, so a build from before that writes them into a pipe and a later
# one does not: both are dropped before comparing.
PROGRESS = re.compile(r"\d+ out of \d+, \d+% done\.\r|[ \d]{12}\x08{12}")


def mask(text, folder):
    """The text with what differs from run to run replaced: times, the date, the program's
    folder (the log's first line is the command line)."""
    text = PROGRESS.sub("", text)
    text = TIME.sub("<time>", text)
    text = START.sub(r"\1<date>", text)
    text = ABORTED.sub("", text)
    return text.replace(folder.rstrip("/") + "/", "<bin>/")


def inputname(item):
    return "%s-%s.%s" % (item[0][0][:-3], "-".join(item[0][1:]), item[1])


def generate(item, folder):
    path = os.path.join(folder, inputname(item))
    with open(path, "w") as out:
        subprocess.run([sys.executable, os.path.join(GEN, item[0][0])] + item[0][1:],
                       stdout=out, check=True)
    return path


MODES = {"plain": [], "reduce": ["--reduce"]}


def plan(sizes, modes, only):
    """The runs: (name, input item, program, arguments)."""
    runs = []
    for item in INPUTS:
        if item[2] not in sizes:
            continue
        for program, shape in PROGRAMS[item[1]]:
            for mode in modes:
                for algorithm in ALGORITHMS[item[2]]:
                    for switches in SWITCHES[shape]:
                        args = ["-a", str(algorithm)] + switches + MODES[mode]
                        name = "%s %s %s" % (program, inputname(item), " ".join(args))
                        if only is None or only in name:
                            runs.append((name, item, program, args))
    return runs


def execute(folder, program, path, args, scratch, timeout):
    """One run in its own scratch folder; the masked (stdout, stderr, exit code, log)."""
    os.makedirs(scratch)
    argv = [os.path.join(folder, program), path] + args + ["--log", "run.log", "--json",
                                                           "run.json"]
    try:
        done = subprocess.run(argv, cwd=scratch, capture_output=True, timeout=timeout)
        out = done.stdout.decode("utf-8", "backslashreplace")
        err = done.stderr.decode("utf-8", "backslashreplace")
        status = str(done.returncode)
    except subprocess.TimeoutExpired:
        out, err, status = "", "", "time-out after %d s" % timeout
    log = os.path.join(scratch, "run.log")
    text = open(log, encoding="utf-8", errors="backslashreplace").read() \
        if os.path.exists(log) else "(no log)\n"
    json = os.path.join(scratch, "run.json")
    document = open(json, encoding="utf-8", errors="backslashreplace").read() \
        if os.path.exists(json) else "(no JSON)\n"
    shutil.rmtree(scratch, ignore_errors=True)
    return {"stdout": mask(out, folder), "stderr": mask(err, folder), "exit code": status + "\n",
            "log": mask(text, folder), "json": document.replace(folder.rstrip("/") + "/", "<bin>/")}


def shown(text):
    """Carriage returns and backspaces made visible, so that progress lines diff readably."""
    return text.replace("\r", "\\r").replace("\b", "\\b")


def compare(run, paths, options, scratch):
    """Runs both builds; returns (name, list of (part, diff lines)) for the parts that differ."""
    name, item, program, args = run
    path = paths[inputname(item)]
    started = time.perf_counter()
    before = execute(options.before, program, path, args, os.path.join(scratch, "b"),
                     options.timeout)
    after = execute(options.after, program, path, args, os.path.join(scratch, "a"),
                    options.timeout)
    differences = []
    for part in ("exit code", "stdout", "stderr", "log", "json"):
        if before[part] != after[part]:
            diff = difflib.unified_diff(shown(before[part]).splitlines(),
                                        shown(after[part]).splitlines(), "before", "after",
                                        lineterm="", n=1)
            differences.append((part, list(diff)))
            if options.keep:
                stem = os.path.join(options.keep, "diff-" + re.sub(r"[^\w.-]+", "_", name))
                for which, result in (("before", before), ("after", after)):
                    with open("%s.%s.%s" % (stem, part.replace(" ", "-"), which), "w") as f:
                        f.write(result[part])
    return name, differences, time.perf_counter() - started


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("-j", type=int, default=4)
    parser.add_argument("--sizes", default="small,medium")
    parser.add_argument("--modes", default="plain,reduce")
    parser.add_argument("--only")
    parser.add_argument("--lines", type=int, default=12)
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--keep")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--slowest", type=int, default=5)
    options = parser.parse_args(argv[1:])
    sizes = options.sizes.split(",")
    if not sizes or any(s not in ALGORITHMS for s in sizes):
        parser.error("--sizes takes small, medium or small,medium")
    if options.j < 1:
        parser.error("-j takes a positive number")
    options.before = os.path.abspath(options.before)
    options.after = os.path.abspath(options.after)
    for folder in (options.before, options.after):
        for kind in PROGRAMS.values():
            for program, _ in kind:
                if not os.access(os.path.join(folder, program), os.X_OK):
                    parser.error("%s not found in %s" % (program, folder))
    modes = options.modes.split(",")
    if not modes or any(m not in MODES for m in modes):
        parser.error("--modes takes plain, reduce or plain,reduce")
    runs = plan(sizes, modes, options.only)
    if options.list:
        for run in runs:
            print(run[0])
        return 0

    started = time.perf_counter()
    work = tempfile.mkdtemp(prefix="quarn-sameness-")
    if options.keep:
        options.keep = os.path.abspath(options.keep)
        os.makedirs(options.keep, exist_ok=True)
    inputs = options.keep or work
    differing = 0
    slowest = []
    try:
        items = {inputname(run[1]): run[1] for run in runs}
        with concurrent.futures.ThreadPoolExecutor(options.j) as pool:
            paths = dict(zip(items, pool.map(lambda s: generate(s, inputs), items.values())))
            jobs = [pool.submit(compare, run, paths, options, os.path.join(work, "run%d" % n))
                    for n, run in enumerate(runs)]
            for count, job in enumerate(concurrent.futures.as_completed(jobs), 1):
                name, differences, seconds = job.result()
                slowest.append((seconds, name))
                if differences:
                    differing += 1
                    print("DIFFERENT: %s" % name)
                    for part, lines in differences:
                        print("  %s:" % part)
                        for line in lines[:options.lines]:
                            print("    " + line)
                        if len(lines) > options.lines:
                            print("    ... (%d more lines)" % (len(lines) - options.lines))
                    sys.stdout.flush()
                if count % 100 == 0 or count == len(jobs):
                    sys.stderr.write("[%d of %d runs compared, %.0f s]\n"
                                     % (count, len(jobs), time.perf_counter() - started))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for seconds, name in sorted(slowest, reverse=True)[:options.slowest]:
        sys.stderr.write("slowest: %.1f s (both builds) %s\n" % (seconds, name))
    print("%d runs of each build on %d inputs, %d differences (%.0f seconds)."
          % (len(runs), len(items), differing, time.perf_counter() - started))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
