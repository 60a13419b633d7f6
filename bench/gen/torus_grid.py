#!/usr/bin/env python3
"""Writes a triangulated N x N grid of the torus as simplices: torus_grid.py N (N >= 3).

The grid point (i,j), with i and j taken mod N, is the vertex i*N+j; every square of the grid
is cut along its diagonal from (i,j) to (i+1,j+1) into two triangles. Below N = 3 two vertices
of a triangle would coincide, so smaller grids are refused.
"""

import sys


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit() or int(argv[1]) < 3:
        sys.stderr.write("usage: torus_grid.py N   (N >= 3)\n")
        return 2
    n = int(argv[1])
    out = ["; Triangulated %d x %d grid of the torus: %d triangles, vertices i*%d+j "
           "(torus_grid.py %d).\n" % (n, n, 2 * n * n, n, n)]
    for i in range(n):
        for j in range(n):
            a = i * n + j
            b = (i + 1) % n * n + j
            c = i * n + (j + 1) % n
            d = (i + 1) % n * n + (j + 1) % n
            for triangle in ((a, b, d), (a, c, d)):
                out.append("(%d,%d,%d)\n" % tuple(sorted(triangle)))
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
