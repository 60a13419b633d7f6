#!/usr/bin/env python3
"""Writes random triangles of a triangulated K x K plane grid: random_triangles.py K P [SEED].

The grid point (i,j), 0 <= i, j <= K, is the vertex i*(K+1)+j. Each unit square is cut along its
diagonal from (i,j) to (i+1,j+1) into two triangles, and each of the 2 K^2 triangles is present
with probability P (0 <= P <= 1), independently, its vertices in increasing order; the triangles
come row by row. The space is planar, so b2 = 0. Only random.Random(seed).random() is used,
whose sequence for a given integer seed stays the same across Python versions.
"""

import random
import sys

from random_squares import grid_arguments


def main(argv):
    arguments = grid_arguments(argv)
    if arguments is None:
        return 2
    k, p, seed = arguments
    rng = random.Random(seed)
    triangles = []
    for i in range(k):
        for j in range(k):
            a, b = i * (k + 1) + j, i * (k + 1) + j + 1
            c, d = a + k + 1, b + k + 1
            for t in ((a, b, d), (a, c, d)):
                if rng.random() < p:
                    triangles.append("(%d,%d,%d)\n" % t)
    out = ["; Random triangles of a triangulated %d x %d grid, each with probability %g: "
           "%d triangles (random_triangles.py %d %g %d).\n" % (k, k, p, len(triangles), k, p,
                                                              seed)]
    sys.stdout.write("".join(out + triangles))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
