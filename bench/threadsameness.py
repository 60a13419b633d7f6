#!/usr/bin/env python3
"""Runs the five programs of one build with several --threads and diffs what they print.

    bench/threadsameness.py --bin DIR [--base DIR] [options]

Every run of bench/sameness.py (every bench input at small and medium sizes, every algorithm and
printing switch, with and without --reduce), and every file of examples/ with each printing
switch, is made with each thread count of --threads; the output of every count (standard output,
standard error, exit code, log and JSON document, time figures masked as bench/sameness.py masks
them, and the --threads words dropped from the log's command line) must be that of the first.
With --base DIR the first count is also compared with the programs of DIR run without --threads
(an older build that has no such option). It prints the number of runs and of differences, and
the first lines of every difference; the exit status is 0 when nothing differs, 1 otherwise.

Options:
  --bin DIR            the folder of the programs (required)
  --base DIR           an older build to compare the first count with
  --threads LIST       thread counts, the reference first (default 1,2,7,all; all: every core
                       this process may use)
  -j N                 runs at a time (default 4)
  --sizes, --modes, --only, --lines, --timeout   as in bench/sameness.py
"""

import argparse
import concurrent.futures
import difflib
import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sameness  # noqa: E402

EXAMPLES = os.path.join(os.path.dirname(HERE), "examples")
THREADWORDS = re.compile(r" --threads \d+")


def exampleruns(modes, only):
    """The runs on the files of examples/: (name, path, program, arguments)."""
    runs = []
    for name in sorted(os.listdir(EXAMPLES)):
        kind = os.path.splitext(name)[1][1:]
        if kind not in sameness.PROGRAMS:
            continue
        for program, shape in sameness.PROGRAMS[kind]:
            for mode in modes:
                for switches in sameness.SWITCHES[shape]:
                    args = switches + sameness.MODES[mode]
                    title = "%s examples/%s %s" % (program, name, " ".join(args))
                    if only is None or only in title:
                        runs.append((title, os.path.join(EXAMPLES, name), program, args))
    return runs


def outputs(folder, program, path, args, threads, scratch, timeout):
    """One run with --threads `threads` (None: without the option), masked."""
    extra = [] if threads is None else ["--threads", str(threads)]
    result = sameness.execute(folder, program, path, args + extra, scratch, timeout)
    result["log"] = THREADWORDS.sub("", result["log"])
    return result


def compare(run, counts, options, scratch):
    """The differences of every count (and of the base build) from the first count."""
    name, path, program, args = run
    reference = outputs(options.bin, program, path, args, counts[0],
                        os.path.join(scratch, "ref"), options.timeout)
    others = [("--threads %s" % n, options.bin, n) for n in counts[1:]]
    if options.base:
        others.append(("base build", options.base, None))
    differences = []
    for k, (label, folder, threads) in enumerate(others):
        result = outputs(folder, program, path, args, threads, os.path.join(scratch, str(k)),
                         options.timeout)
        for part in ("exit code", "stdout", "stderr", "log", "json"):
            if reference[part] != result[part]:
                diff = difflib.unified_diff(
                    sameness.shown(reference[part]).splitlines(),
                    sameness.shown(result[part]).splitlines(),
                    "--threads %s" % counts[0], label, lineterm="", n=1)
                differences.append(("%s, %s" % (label, part), list(diff)))
    return name, differences


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True)
    parser.add_argument("--base")
    parser.add_argument("--threads", default="1,2,7,all")
    parser.add_argument("-j", type=int, default=4)
    parser.add_argument("--sizes", default="small,medium")
    parser.add_argument("--modes", default="plain,reduce")
    parser.add_argument("--only")
    parser.add_argument("--lines", type=int, default=12)
    parser.add_argument("--timeout", type=int, default=600)
    options = parser.parse_args(argv[1:])
    cores = len(os.sched_getaffinity(0))
    counts = [cores if n == "all" else int(n) for n in options.threads.split(",")]
    if not counts or any(n < 1 for n in counts):
        parser.error("--threads takes positive numbers or all")
    options.bin = os.path.abspath(options.bin)
    if options.base:
        options.base = os.path.abspath(options.base)
    sizes = options.sizes.split(",")
    modes = options.modes.split(",")
    started = time.perf_counter()
    work = tempfile.mkdtemp(prefix="quarn-threadsameness-")
    differing = 0
    try:
        planned = sameness.plan(sizes, modes, options.only)
        items = {sameness.inputname(run[1]): run[1] for run in planned}
        with concurrent.futures.ThreadPoolExecutor(options.j) as pool:
            paths = dict(zip(items, pool.map(lambda s: sameness.generate(s, work),
                                             items.values())))
            runs = [(name, paths[sameness.inputname(item)], program, args)
                    for name, item, program, args in planned]
            runs += exampleruns(modes, options.only)
            jobs = [pool.submit(compare, run, counts, options, os.path.join(work, "run%d" % n))
                    for n, run in enumerate(runs)]
            for count, job in enumerate(concurrent.futures.as_completed(jobs), 1):
                name, differences = job.result()
                if differences:
                    differing += 1
                    print("DIFFERENT: %s" % name)
                    for part, lines in differences:
                        print("  %s:" % part)
                        for line in lines[:options.lines]:
                            print("    " + line)
                    sys.stdout.flush()
                if count % 100 == 0 or count == len(jobs):
                    sys.stderr.write("[%d of %d runs compared, %.0f s]\n"
                                     % (count, len(jobs), time.perf_counter() - started))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d runs with --threads %s%s, %d differences (%.0f seconds)."
          % (len(runs), ",".join(str(n) for n in counts),
             " and the base build" if options.base else "", differing,
             time.perf_counter() - started))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
