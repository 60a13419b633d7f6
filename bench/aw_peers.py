#!/usr/bin/env python3
"""The A-W programs under --reduce beside the homology programs and the peers, on the same
inputs in one run: bench/aw_peers.py --after DIR [options].

Cubical rows (random 128^3 sets of bench/gen/cube_random.py at P = 0.3, 0.6, 0.9): wall seconds
and peak MB of gvf_cubical --reduce and aw_cubical_serre --reduce (and both of the --before
build, with their ratio), of CubicalRipser (bench/peer/cubicalripser_betti.py on the same voxels
written as .npy by bench/cub_to_npy.py; the runner's wall time, which includes its conversion to
float64, and its own persistence time) and of PHAT's cubical pipeline (bench/peer/phat_betti);
then the ratios aw / gvf and aw / CubicalRipser (persistence time). A second row per set runs
the homology and A-W programs on that .npy, the same voxels as an image.

Simplicial rows (torus grids 409, 1000, 2000 of bench/gen/torus_grid.py and the Kuhn
triangulations, bench/gen/kuhn_voxels.py, of random 64^3 and 128^3 sets at P = 0.6):
gvf_simplicial --reduce, aw_simplicial --reduce (after and before), and a simplicial PHAT
pipeline where --phat-simplicial names one (a program that takes the file of simplices); the
ratios aw / gvf and aw / PHAT.

Every program runs once per row (--repeat N: N rounds of the homology and A-W programs, one
after the other in each round, keeping each one's fastest wall time and largest peak, which a
shared machine needs), with --threads 1, one at a time, with --quiet.

Options:
  --after DIR          the folder of the five programs to measure (required)
  --before DIR         a second build: its A-W program on every row as well
  --phat FILE          the cubical PHAT peer (default: build/release/bench/phat_betti)
  --cubicalripser FILE tcubicalripser (default: build/peers/cubicalripser/tcubicalripser)
  --phat-simplicial FILE  a simplicial PHAT pipeline (no default)
  --only TEXT          only the rows whose label contains TEXT
  --keep DIR           where the inputs are written and reused (default: a temporary folder)
  --timeout S          give up a run after S seconds (default 900)
  --out FILE           also write the tables to FILE
  --cubical-only       leave out the simplicial rows
  --repeat N           rounds of the homology and A-W programs per row (default 1)
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GEN = os.path.join(HERE, "gen")
sys.path.insert(0, HERE)

import run as bench  # noqa: E402  (measure, machine)

CUBICAL = [("random 128^3 p=%s" % p, ["cube_random.py", "128", p], "r128-%s.cub" % p)
           for p in ("0.3", "0.6", "0.9")]
SIMPLICIAL = [("torus grid %s" % n, ["torus_grid.py", n], "torus-%s.sim" % n)
              for n in ("409", "1000", "2000")] + \
             [("Kuhn of random %s^3 p=0.6" % k, ["kuhn", k, "0.6"], "kuhn-%s.sim" % k)
              for k in ("64", "128")]


def write(source, path, folder):
    """Writes the input of `source` into `path` unless it is there."""
    if os.path.exists(path):
        return
    temporary = path + ".part"
    with open(temporary, "w") as out:
        if source[0] == "kuhn":
            voxels = os.path.join(folder, "voxels-%s-%s.cub" % (source[1], source[2]))
            write(["cube_random.py", source[1], source[2]], voxels, folder)
            subprocess.run([sys.executable, os.path.join(GEN, "kuhn_voxels.py"), voxels],
                           stdout=out, check=True)
        else:
            subprocess.run([sys.executable, os.path.join(GEN, source[0])] + source[1:],
                           stdout=out, check=True)
    os.replace(temporary, path)


def timed(argv, timeout):
    """(wall seconds, peak MB) of one run, or None where it failed or timed out."""
    status, wall, kb = bench.measure(argv, timeout)
    if status != 0:
        return None
    return wall, (kb or 0) / 1024.0


def timedtext(argv, timeout):
    """(wall seconds, peak MB, standard output) of one run under /usr/bin/time, or None."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        start = time.perf_counter()
        try:
            done = subprocess.run([bench.TIME, "-v", "-o", report.name] + argv,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  timeout=timeout, text=True)
        except subprocess.TimeoutExpired:
            return None
        wall = time.perf_counter() - start
        found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read())
    if done.returncode != 0:
        return None
    return wall, int(found.group(1)) / 1024.0 if found else 0.0, done.stdout


def cell(measured):
    return "-" if measured is None else "%.2f s, %.0f MB" % measured


def ratio(a, b):
    return "-" if a is None or b is None or b[0] <= 0 else "%.2f" % (a[0] / b[0])


def programs(args, kind, path):
    gvf = "gvf_cubical" if kind == "cubical" else "gvf_simplicial"
    aw = "aw_cubical_serre" if kind == "cubical" else "aw_simplicial"
    # One thread each: the peers run on one.
    options = ["--reduce", "--quiet", "--threads", "1", path]
    runs = [("gvf", os.path.join(args.after, gvf)), ("aw", os.path.join(args.after, aw))]
    if args.before:
        runs += [("gvf before", os.path.join(args.before, gvf)),
                 ("before", os.path.join(args.before, aw))]
    row = {}
    for _ in range(args.repeat):
        for key, program in runs:
            measured = timed([program] + options, args.timeout)
            if measured is None or (key in row and row[key] is None):
                row[key] = None
            elif key not in row:
                row[key] = measured
            else:
                row[key] = (min(row[key][0], measured[0]), max(row[key][1], measured[1]))
    return row


def cubicaltable(args, folder, lines):
    lines.append("| input | gvf_cubical --reduce | aw_cubical_serre --reduce | gvf before | before | "
                 "CubicalRipser (wall; persistence) | PHAT | aw / gvf | before aw / gvf | "
                 "aw / CubicalRipser |")
    lines.append("|---|---|---|---|---|---|---|---|---|---|")
    for label, source, name in CUBICAL:
        if args.only and args.only not in label:
            continue
        path = os.path.join(folder, name)
        write(source, path, folder)
        row = programs(args, "cubical", path)
        npy = path[:-4] + ".npy"
        if not os.path.exists(npy):
            with open(npy, "wb") as out:
                subprocess.run(["/usr/bin/python3", os.path.join(HERE, "cub_to_npy.py"), path],
                               stdout=out, check=True)
        ripser, persistence = None, None
        if os.access(args.cubicalripser, os.X_OK):
            runner = ["/usr/bin/python3", os.path.join(HERE, "peer", "cubicalripser_betti.py"),
                      npy, "--program", args.cubicalripser]
            measured = timedtext(runner, args.timeout)
            if measured:
                ripser = measured[:2]
                found = re.search(r"persistence: \(([0-9.]+) s\)", measured[2])
                if found:
                    persistence = (float(found.group(1)), ripser[1])
        phat = timed([args.phat, path], args.timeout) if os.access(args.phat, os.X_OK) else None
        ripsertext = "-" if ripser is None else "%.2f s; %s s" % (
            ripser[0], "-" if persistence is None else "%.2f" % persistence[0])
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            label, cell(row["gvf"]), cell(row["aw"]), cell(row.get("gvf before")),
            cell(row.get("before")), ripsertext, cell(phat), ratio(row["aw"], row["gvf"]),
            ratio(row.get("before"), row.get("gvf before")), ratio(row["aw"], persistence)))
        print(lines[-1], flush=True)
        # The same voxels as an image, which the programs take on the grid.
        row = programs(args, "cubical", npy)
        lines.append("| %s (.npy) | %s | %s | %s | %s | %s | - | %s | %s | %s |" % (
            label, cell(row["gvf"]), cell(row["aw"]), cell(row.get("gvf before")),
            cell(row.get("before")), ripsertext, ratio(row["aw"], row["gvf"]),
            ratio(row.get("before"), row.get("gvf before")), ratio(row["aw"], persistence)))
        print(lines[-1], flush=True)


def simplicialtable(args, folder, lines):
    lines.append("| input | gvf_simplicial --reduce | aw_simplicial --reduce | before | PHAT | "
                 "aw / gvf | aw / PHAT |")
    lines.append("|---|---|---|---|---|---|---|")
    for label, source, name in SIMPLICIAL:
        if args.only and args.only not in label:
            continue
        path = os.path.join(folder, name)
        write(source, path, folder)
        row = programs(args, "simplicial", path)
        phat = timed([args.phat_simplicial, path], args.timeout) if args.phat_simplicial else None
        lines.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            label, cell(row["gvf"]), cell(row["aw"]), cell(row.get("before")), cell(phat),
            ratio(row["aw"], row["gvf"]), ratio(row["aw"], phat)))
        print(lines[-1], flush=True)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--after", required=True)
    parser.add_argument("--before")
    parser.add_argument("--phat", default=os.path.join(ROOT, "build", "release", "bench",
                                                       "phat_betti"))
    parser.add_argument("--cubicalripser", default=os.path.join(
        ROOT, "build", "peers", "cubicalripser", "tcubicalripser"))
    parser.add_argument("--phat-simplicial")
    parser.add_argument("--only")
    parser.add_argument("--keep")
    parser.add_argument("--timeout", type=float, default=900)
    parser.add_argument("--out")
    parser.add_argument("--cubical-only", action="store_true")
    parser.add_argument("--repeat", type=int, default=1)
    args = parser.parse_args(argv[1:])
    lines = ["Command: bench/aw_peers.py " + " ".join(argv[1:]), "", bench.machine(), ""]
    with tempfile.TemporaryDirectory() as temporary:
        folder = args.keep or temporary
        os.makedirs(folder, exist_ok=True)
        cubicaltable(args, folder, lines)
        if not args.cubical_only:
            lines.append("")
            simplicialtable(args, folder, lines)
    text = "\n".join(lines) + "\n"
    if args.out:
        with open(args.out, "w") as out:
            out.write(text)
    print("\n" + text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
