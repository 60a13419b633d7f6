#!/usr/bin/python3
"""Checks that CubicalRipser agrees with GUDHI on the Betti numbers of small .npy voxel sets.

    /usr/bin/python3 bench/peer/check_npy.py [--program PATH]

For a table of small sets of bench/gen/voxels_npy.py (random at the three densities of the
series, and smooth ones) it runs bench/peer/cubicalripser_betti.py on the .npy file and
bench/peer/gudhi_betti.py on the same voxels written as full cubes "(i,j,k)", and, on the
smallest, the oracle bench/gen/betti.py too; it reports any disagreement. The exit status is 0
when all agree, 1 on a disagreement, 77 when GUDHI is missing.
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

# Arguments of voxels_npy.py; the oracle runs on sets of at most ORACLE voxels.
CASES = [["random", "12", "0.6", "1"], ["random", "16", "0.3", "2"], ["random", "16", "0.9", "3"],
         ["smooth", "24", "4"], ["smooth", "32", "5", "--sigma", "1.5"]]
ORACLE = 12 ** 3


def betti_line(argv):
    out = subprocess.run(argv, capture_output=True, text=True).stdout
    found = re.search(r"^Betti numbers by dimension: (.*)$", out, re.M)
    return [int(b) for b in found.group(1).split(", ")] if found else out.strip()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", help="tcubicalripser (default: built by cubicalripser.sh)")
    options = parser.parse_args(argv[1:])
    if subprocess.run(["/usr/bin/python3", "-c", "import gudhi"], capture_output=True).returncode:
        print("skipped: no GUDHI for /usr/bin/python3")
        return 77
    import numpy

    ripser = ["/usr/bin/python3", os.path.join(HERE, "cubicalripser_betti.py")]
    if options.program:
        ripser += ["--program", options.program]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        npy = os.path.join(folder, "set.npy")
        cub = os.path.join(folder, "set.cub")
        for case in CASES:
            with open(npy, "wb") as out:
                subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "bench", "gen",
                                                                 "voxels_npy.py")] + case,
                               stdout=out, check=True)
            image = numpy.load(npy)
            with open(cub, "w") as out:
                out.write("; voxels_npy.py %s\n" % " ".join(case))
                out.writelines("(%d,%d,%d)\n" % tuple(v) for v in numpy.argwhere(image))
            got = {"cubicalripser": betti_line(ripser + [npy]),
                   "gudhi": betti_line(["/usr/bin/python3", os.path.join(HERE, "gudhi_betti.py"),
                                        cub])[:3]}
            if image.size <= ORACLE:
                with open(cub) as f:
                    cells = betti.read_cells(f.read(), betti.read_cubical)
                order, _, _ = betti.close_under_faces(cells, betti.cube_faces)
                got["oracle"] = (betti.betti_numbers(order, betti.cube_dim, betti.cube_faces)[1]
                                 + [0, 0, 0])[:3]
            agree = all(v == got["gudhi"] for v in got.values())
            failures += not agree
            print("voxels_npy.py %s: %s%s" % (" ".join(case), "; ".join(
                "%s %s" % item for item in got.items()), "" if agree else " DIFFERENT"))
    print("%d disagreements" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
