#!/usr/bin/env python3
"""Writes random unit squares of a K x K grid: random_squares.py K P [SEED].

Each square [i,i+1]x[j,j+1], 0 <= i, j < K, is present with probability P (0 <= P <= 1),
independently; the squares come row by row. Only random.Random(seed).random() is used, whose
sequence for a given integer seed stays the same across Python versions.
"""

import os
import random
import sys


def grid_arguments(argv):
    """(K, P, SEED) from the command line of a random grid generator, or None after the usage
    line on standard error. random_triangles.py takes the same arguments."""
    try:
        if not 3 <= len(argv) <= 4:
            raise ValueError
        k = int(argv[1])
        p = float(argv[2])
        seed = int(argv[3]) if len(argv) == 4 else 1
        if k < 1 or not 0.0 <= p <= 1.0 or seed < 0:
            raise ValueError
    except ValueError:
        sys.stderr.write("usage: %s K P [SEED]   (K >= 1, 0 <= P <= 1, SEED >= 0, default 1)\n"
                         % os.path.basename(argv[0]))
        return None
    return k, p, seed


def main(argv):
    arguments = grid_arguments(argv)
    if arguments is None:
        return 2
    k, p, seed = arguments
    rng = random.Random(seed)
    squares = ["[%d,%d]x[%d,%d]\n" % (i, i + 1, j, j + 1)
               for i in range(k) for j in range(k) if rng.random() < p]
    out = ["; Random unit squares of a %d x %d grid, each with probability %g: %d squares "
           "(random_squares.py %d %g %d).\n" % (k, k, p, len(squares), k, p, seed)]
    sys.stdout.write("".join(out + squares))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
