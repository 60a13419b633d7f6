#!/usr/bin/env python3
"""gvf_simplicial --reduce and aw_simplicial --reduce beside PHAT's simplicial pipeline, side by
side in one run: bench/simplicial_peers.py --after DIR [options].

Inputs: the torus grids 409, 1000 and 2000 of bench/gen/torus_grid.py and the Kuhn
triangulations (bench/gen/kuhn_voxels.py) of the random 64^3 and 128^3 sets of
bench/gen/cube_random.py at p = 0.6. On each, in rounds, one program after the other: the PHAT
pipeline (bench/peer/phat_simplicial: read, close, boundary matrix, twist reduction), then
gvf_simplicial --reduce and aw_simplicial --reduce of the --before build (when given) and of the
--after build, each with --quiet --threads 1 under /usr/bin/time -v. A program gets --repeat runs
(default 3), or 2 where its first run took a minute or more; the table shows the medians of the
wall seconds and of the peak resident memory, and the ratios to PHAT's wall time.

Options:
  --after DIR     the folder of the programs to measure (required)
  --before DIR    a second build, measured in the same rounds
  --peer FILE     the PHAT pipeline (default build/release/bench/phat_simplicial)
  --repeat N      runs of each program (default 3; 2 for runs of a minute or more)
  --only TEXT     only the inputs whose name holds TEXT
  --keep DIR      write the inputs there and reuse them (default: a temporary folder)
  --timeout S     give up a run after S seconds (default 900)
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(ROOT, "bench", "gen")

# name, generator and arguments ("kuhn", K: the Kuhn triangulation of cube_random.py K 0.6)
INPUTS = [("torus_grid.py %s" % k, ["torus_grid.py", k]) for k in ("409", "1000", "2000")] + \
         [("Kuhn of random %s^3 p=0.6" % k, ["kuhn", k]) for k in ("64", "128")]

LONG = 60.0  # seconds: a run this long gets one repeat less


def generate(generator, path):
    """Writes the input of `generator` to path, unless it is there."""
    if os.path.exists(path):
        return
    if generator[0] == "kuhn":
        voxels = path + ".cub"
        with open(voxels, "w") as out:
            subprocess.run([sys.executable, os.path.join(GEN, "cube_random.py"), generator[1],
                            "0.6"], stdout=out, check=True)
        generator = ["kuhn_voxels.py", voxels]
    with open(path + ".part", "w") as out:
        subprocess.run([sys.executable, os.path.join(GEN, generator[0])] + generator[1:],
                       stdout=out, check=True)
    os.replace(path + ".part", path)


def timed(argv, timeout):
    """Wall seconds and peak MB of one run under /usr/bin/time -v; None if it failed."""
    try:
        done = subprocess.run(["/usr/bin/time", "-v"] + argv, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", done.stderr)
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    if done.returncode != 0 or not wall or not peak:
        sys.stderr.write("failed (%d): %s\n%s" % (done.returncode, " ".join(argv),
                                                  done.stderr[-2000:]))
        return None
    seconds = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    return seconds, int(peak.group(1)) / 1024


def measure(args, path):
    """The runs of every program on one input, by its column name."""
    programs = [("PHAT", [args.peer, path])]
    for build, folder in (("before", args.before), ("after", args.after)):
        if not folder:
            continue
        for program in ("gvf_simplicial", "aw_simplicial"):
            programs.append(("%s %s" % (program, build),
                             [os.path.join(folder, program), path, "--reduce", "--quiet",
                              "--threads", "1"]))
    runs = {name: [] for name, _ in programs}
    failed = set()
    for round in range(args.repeat):
        for name, argv in programs:
            if name in failed:
                continue
            if round > 0 and round == args.repeat - 1 and runs[name] and runs[name][0][0] >= LONG:
                continue  # a long run: one repeat less
            result = timed(argv, args.timeout)
            if result is None:
                failed.add(name)
                continue
            runs[name].append(result)
    return {name: r for name, r in runs.items() if name not in failed and r}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--after", required=True)
    parser.add_argument("--before")
    parser.add_argument("--peer", default=os.path.join(ROOT, "build", "release", "bench",
                                                       "phat_simplicial"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only")
    parser.add_argument("--keep")
    parser.add_argument("--timeout", type=float, default=900)
    args = parser.parse_args(argv)
    if not os.path.exists(args.peer):
        parser.error("no PHAT pipeline at %s (build with libphat-dev installed)" % args.peer)

    builds = (["before"] if args.before else []) + ["after"]
    columns = ["%s %s" % (p, b) for b in builds for p in ("gvf_simplicial", "aw_simplicial")]
    print("| input | PHAT s, MB | " + " | ".join("%s s, MB" % c for c in columns) + " | " +
          " | ".join("%s / PHAT" % c for c in columns) + " |")
    print("|---|---|" + "---|" * (2 * len(columns)))
    with tempfile.TemporaryDirectory() as temporary:
        folder = args.keep or temporary
        os.makedirs(folder, exist_ok=True)
        for name, generator in INPUTS:
            if args.only and args.only not in name:
                continue
            path = os.path.join(folder, re.sub(r"[^A-Za-z0-9]+", "-", name) + ".sim")
            generate(generator, path)
            runs = measure(args, path)
            medians = {c: (statistics.median(r[0] for r in runs[c]),
                           statistics.median(r[1] for r in runs[c])) for c in runs}

            def cell(c):
                return "%.2f s, %.0f MB" % medians[c] if c in medians else "failed"

            def ratio(c):
                if c not in medians or "PHAT" not in medians:
                    return "-"
                return "%.2f" % (medians[c][0] / medians["PHAT"][0])

            print("| %s | %s | %s | %s |" % (name, cell("PHAT"), " | ".join(map(cell, columns)),
                                             " | ".join(map(ratio, columns))))
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
