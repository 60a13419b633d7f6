#!/usr/bin/env python3
"""Checks that the peers and the programs agree on the Betti numbers of small random cube sets.

    python3 bench/peer/check.py [--phat FILE] [--bin DIR]

For a table of random full 3-D cubical sets (bench/gen/cube_random.py at small sizes, with
tunnels and cavities at the lower probabilities) it compares the Betti numbers of the oracle
bench/gen/betti.py with those of the PHAT peer (default build/release/bench/phat_betti), of the
GUDHI peer (bench/peer/gudhi_betti.py under /usr/bin/python3) and with the generators per
dimension that gvf_cubical of DIR finds (default build/release/bin); a peer that is not there is
reported and skipped. The exit status is 0 when all that ran agree.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "gen"))

import betti  # noqa: E402

# K, P, SEED of cube_random.py.
CASES = [("1", "1", "1"), ("3", "0.6", "1"), ("5", "0.6", "1"), ("6", "0.5", "2"),
         ("8", "0.6", "3"), ("10", "0.7", "4"), ("7", "0.4", "5"), ("12", "0.2", "6"),
         ("12", "0.8", "7"), ("16", "0.6", "8")]


def oracle(path):
    with open(path) as f:
        cells = betti.read_cells(f.read(), betti.read_cubical)
    order, _, _ = betti.close_under_faces(cells, betti.cube_faces)
    return betti.betti_numbers(order, betti.cube_dim, betti.cube_faces)[1]


def peer(argv):
    out = subprocess.run(argv, capture_output=True, text=True).stdout
    found = re.search(r"^Betti numbers by dimension: (.*)$", out, re.M)
    return [int(b) for b in found.group(1).split(", ")] if found else out.strip()


def program(binary, path):
    out = subprocess.run([binary, path, "--quiet", "--log", "/dev/stdout"], capture_output=True,
                         text=True).stdout
    counts = [0, 0, 0, 0]
    for cell in re.findall(r"^gen_\d+: (.*)$", out, re.M):
        counts[sum(1 for part in cell.split("x") if "," in part)] += 1
    return counts


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--phat", default=os.path.join(ROOT, "build", "release", "bench",
                                                       "phat_betti"))
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "bin"))
    options = parser.parse_args(argv[1:])
    checks = {}
    if os.access(options.phat, os.X_OK):
        checks["phat"] = lambda p: peer([options.phat, p])
    else:
        print("skipped: no PHAT peer at %s" % options.phat)
    if subprocess.run(["/usr/bin/python3", "-c", "import gudhi"], capture_output=True).returncode:
        print("skipped: no GUDHI for /usr/bin/python3")
    else:
        checks["gudhi"] = lambda p: peer(["/usr/bin/python3", os.path.join(HERE, "gudhi_betti.py"),
                                          p])
    gvf = os.path.join(options.bin, "gvf_cubical")
    if os.access(gvf, os.X_OK):
        checks["gvf_cubical"] = lambda p: program(gvf, p)
    else:
        print("skipped: no gvf_cubical in %s" % options.bin)
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "cubes.cub")
        for case in CASES:
            with open(path, "w") as out:
                subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen",
                                                             "cube_random.py")] + list(case),
                               stdout=out, check=True)
            expected = oracle(path)
            expected += [0] * (4 - len(expected))
            got = {name: check(path) for name, check in checks.items()}
            wrong = [name for name, value in got.items() if value != expected]
            failures += len(wrong)
            print("cube_random.py %s: oracle %s; %s" % (" ".join(case), expected, "; ".join(
                "%s %s%s" % (n, v, "" if n not in wrong else " DIFFERENT")
                for n, v in got.items())))
    print("%d disagreements" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
