#!/usr/bin/env python3
"""Reading and closing, and --reduce in all, of two builds side by side, and PHAT's pipeline beside
them: bench/closure.py --before DIR --after DIR [options].

For every input it runs, in turn and --repeat times over, the program of each build with -a 9
(no such algorithm: the run reads, closes and stops, so it times reading and closing alone) and
with --reduce, and the PHAT peer of the input's kind (build/release/bench/phat_simplicial or
phat_betti, when built), all under /usr/bin/time -v. It prints one Markdown table of the median
wall seconds, the ratios, and the peak bytes per cell of the closed complex.

With --threads LIST it times the --after build (and the --before build, if given), with each
--threads of LIST in turn (the first the reference), and prints the median wall seconds, the
speed-up over the first count and the peak resident memory against the first count's, for -a 9
and --reduce.

Options:
  --before DIR, --after DIR   the bin/ folders of the two builds (--before optional with
                              --threads)
  --threads LIST              thread counts, e.g. 1,2,4,8,15
  --peer DIR                  the folder of the PHAT peers (default build/release/bench)
  --repeat N                  runs of each program on each input (default 3)
  --only TEXT                 only the inputs whose name holds TEXT
  --no-reduce                 reading and closing only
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

# name, generator and arguments, program, peer
INPUTS = [
    ("torus_grid.py 409", ["torus_grid.py", "409"], "gvf_simplicial", "phat_simplicial"),
    ("torus_grid.py 1000", ["torus_grid.py", "1000"], "gvf_simplicial", "phat_simplicial"),
    ("torus_grid.py 2000", ["torus_grid.py", "2000"], "gvf_simplicial", "phat_simplicial"),
    ("cube_random.py 128 0.3 1", ["cube_random.py", "128", "0.3", "1"], "gvf_cubical",
     "phat_betti"),
    # the Kuhn triangulation of the random K^3 voxel set at p = 0.6
    ("kuhn_voxels.py 64", ["kuhn", "64"], "gvf_simplicial", "phat_simplicial"),
    ("kuhn_voxels.py 128", ["kuhn", "128"], "gvf_simplicial", "phat_simplicial"),
]


def generate(generator, path, folder):
    """Writes the input of `generator` to path."""
    if generator[0] == "kuhn":
        voxels = os.path.join(folder, "voxels.cub")
        with open(voxels, "w") as out:
            subprocess.run([sys.executable, os.path.join(GEN, "cube_random.py"), generator[1],
                            "0.6"], stdout=out, check=True)
        generator = ["kuhn_voxels.py", voxels]
    with open(path, "w") as out:
        subprocess.run([sys.executable, os.path.join(GEN, generator[0])] + generator[1:],
                       stdout=out, check=True)


def threadtable(args, folder):
    """The --threads table of the --after build, and of the --before build if given."""
    counts = [int(t) for t in args.threads.split(",")]
    builds = ([("before", args.before)] if args.before else []) + [("after", args.after)]
    print("| input | cells | phase | build | " +
          " | ".join("%d threads s (x) MB" % t for t in counts) + " |")
    print("|---|---|---|---|" + "---|" * len(counts))
    for name, generator, program, _ in INPUTS:
        if args.only and args.only not in name:
            continue
        path = os.path.join(folder, "input" + (".sim" if "simplicial" in program else ".cub"))
        generate(generator, path, folder)
        modes = [("read+close (-a 9)", ["-a", "9"])]
        if not args.no_reduce:
            modes.append(("--reduce total", ["--reduce"]))
        for mode, options in modes:
            runs = {(b, t): [] for b, _ in builds for t in counts}
            cells = 0
            for _ in range(args.repeat):
                for build, bin in builds:
                    for t in counts:
                        log = os.path.join(folder, "run.log")
                        runs[(build, t)].append(timed(
                            [os.path.join(bin, program), path, "--quiet", "--log", log,
                             "--threads", str(t)] + options)[:2])
                        found = re.search(r"(\d+) cells total", open(log).read())
                        cells = int(found.group(1)) if found else cells
            for build, _ in builds:
                wall = {t: statistics.median(r[0] for r in runs[(build, t)]) for t in counts}
                peak = {t: statistics.median(r[1] for r in runs[(build, t)]) for t in counts}
                first = counts[0]
                print("| %s | %d | %s | %s | %s |" % (name, cells, mode, build, " | ".join(
                    "%.2f (%.2f) %.0f (%.2f)" % (wall[t], wall[first] / wall[t], peak[t] / 1024,
                                                 peak[t] / peak[first]) for t in counts)))
                sys.stdout.flush()
    return 0


def timed(argv):
    """Wall seconds, peak KB and standard output of one run under /usr/bin/time -v."""
    done = subprocess.run(["/usr/bin/time", "-v"] + argv, capture_output=True, text=True)
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", done.stderr)
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    seconds = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    return seconds, int(peak.group(1)), done.stdout


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before")
    parser.add_argument("--threads")
    parser.add_argument("--after", required=True)
    parser.add_argument("--peer", default=os.path.join(ROOT, "build", "release", "bench"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only")
    parser.add_argument("--no-reduce", action="store_true")
    args = parser.parse_args(argv)
    if args.threads:
        with tempfile.TemporaryDirectory() as folder:
            return threadtable(args, folder)
    if not args.before:
        parser.error("--before is needed without --threads")

    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for name, generator, program, peer in INPUTS:
            if args.only and args.only not in name:
                continue
            path = os.path.join(folder, "input" + (".sim" if "simplicial" in program else ".cub"))
            generate(generator, path, folder)
            peerpath = os.path.join(args.peer, peer)
            runs = {}
            modes = [("close", ["-a", "9"])] + ([] if args.no_reduce else [("reduce", ["--reduce"])])
            cells = 0
            for _ in range(args.repeat):
                for build, folderof in (("before", args.before), ("after", args.after)):
                    for mode, options in modes:
                        log = os.path.join(folder, "run.log")
                        wall, peak, _ = timed([os.path.join(folderof, program), path, "--quiet",
                                               "--log", log] + options)
                        runs.setdefault((build, mode), []).append((wall, peak))
                        found = re.search(r"(\d+) cells total", open(log).read())
                        cells = int(found.group(1)) if found else cells
                if os.path.exists(peerpath):
                    wall, peak, out = timed([peerpath, path])
                    phases = [float(x) for x in re.findall(r"\(([\d.]+) s\)", out)]
                    runs.setdefault(("peer", "close"), []).append((sum(phases[:2]), peak))
                    runs.setdefault(("peer", "reduce"), []).append((wall, peak))
            rows.append((name, program, cells, runs))

    def median(runs, key, k):
        values = [r[k] for r in runs.get(key, [])]
        return statistics.median(values) if values else None

    def text(x, form="%.2f"):
        return "" if x is None else form % x

    def ratio(a, b):
        return None if a is None or b is None or b == 0 else a / b

    print("| input | program | cells | phase | before s | after s | after/before | PHAT s | "
          "after/PHAT | before B/cell | after B/cell | after us/cell |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name, program, cells, runs in rows:
        for mode in ("close", "reduce"):
            if ("after", mode) not in runs:
                continue
            before = median(runs, ("before", mode), 0)
            after = median(runs, ("after", mode), 0)
            peer = median(runs, ("peer", mode), 0)
            memory = [median(runs, (b, mode), 1) for b in ("before", "after")]
            perbyte = [None if m is None else m * 1024 / cells for m in memory]
            print("| %s | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                name, program, cells, "read+close" if mode == "close" else "--reduce total",
                text(before), text(after), text(ratio(after, before)), text(peer),
                text(ratio(after, peer)), text(perbyte[0], "%.1f"), text(perbyte[1], "%.1f"),
                text(after * 1e6 / cells if after is not None else None, "%.3f")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
