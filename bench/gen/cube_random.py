#!/usr/bin/env python3
"""Writes a random full 3-D cubical set: cube_random.py K [P [SEED]].

Each voxel (i,j,k) of the K x K x K box, 0 <= i, j, k < K, is present with probability P
(0 <= P <= 1, default 0.6), independently, decided by one call of random.Random(seed).random()
per voxel in x-major order (i outermost, k innermost), whose sequence for a given integer seed
stays the same across Python versions. The voxels are written as full cubes "(i,j,k)", one a
line, in that order.
"""

import random
import sys


def arguments(argv):
    """(K, P, SEED) from the command line, or None after the usage line on standard error."""
    try:
        if not 2 <= len(argv) <= 4:
            raise ValueError
        k = int(argv[1])
        p = float(argv[2]) if len(argv) >= 3 else 0.6
        seed = int(argv[3]) if len(argv) == 4 else 1
        if k < 1 or not 0.0 <= p <= 1.0 or seed < 0:
            raise ValueError
    except ValueError:
        sys.stderr.write("usage: cube_random.py K [P [SEED]]   (K >= 1, 0 <= P <= 1, default "
                         "0.6, SEED >= 0, default 1)\n")
        return None
    return k, p, seed


def main(argv):
    parsed = arguments(argv)
    if parsed is None:
        return 2
    k, p, seed = parsed
    # The comment line states the count, so a first pass draws the numbers only; redrawing the
    # same sequence costs less than holding millions of lines.
    rng = random.Random(seed)
    draw = rng.random
    count = sum(1 for _ in range(k ** 3) if draw() < p)
    out = sys.stdout
    out.write("; Random full cubes of a %d x %d x %d box, each with probability %g: %d cubes "
              "(cube_random.py %d %g %d).\n" % (k, k, k, p, count, k, p, seed))
    rng = random.Random(seed)
    draw = rng.random
    # One slab of constant i per write: large pieces, bounded memory.
    for i in range(k):
        lines = []
        for j in range(k):
            prefix = "(%d,%d," % (i, j)
            lines.extend("%s%d)\n" % (prefix, z) for z in range(k) if draw() < p)
        out.write("".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
