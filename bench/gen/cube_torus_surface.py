#!/usr/bin/env python3
"""Writes the boundary surface of a solid ring of cubes: cube_torus_surface.py K (K >= 1).

The solid is the box [0,3K] x [0,3K] x [0,K] without the shaft [K,2K] x [K,2K] x [0,K]: a ring
of square cross-section K x K around a square hole of side K. Its boundary is a torus made of
32 K^2 unit squares, written in the interval form: the bottom (z = 0) and top (z = K) faces of
the ring, the four outer walls and the four walls of the shaft. Only squares are listed, so the
programs accept the file in any order; the squares come face by face, row by row.
"""

import sys


def squares(k):
    """Yields the unit squares of the surface as text, face by face."""
    ring = [(x, y) for x in range(3 * k) for y in range(3 * k)
            if not (k <= x < 2 * k and k <= y < 2 * k)]
    for z in (0, k):  # bottom and top
        for x, y in ring:
            yield "[%d,%d]x[%d,%d]x[%d]" % (x, x + 1, y, y + 1, z)
    walls = [(c, 0, 3 * k) for c in (0, 3 * k)] + [(c, k, 2 * k) for c in (k, 2 * k)]
    for c, low, high in walls:  # walls across the x axis: outer ones, then the shaft's
        for t in range(low, high):
            for z in range(k):
                yield "[%d]x[%d,%d]x[%d,%d]" % (c, t, t + 1, z, z + 1)
    for c, low, high in walls:  # walls across the y axis
        for t in range(low, high):
            for z in range(k):
                yield "[%d,%d]x[%d]x[%d,%d]" % (t, t + 1, c, z, z + 1)


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit() or int(argv[1]) < 1:
        sys.stderr.write("usage: cube_torus_surface.py K   (K >= 1)\n")
        return 2
    k = int(argv[1])
    out = ["; Boundary surface of a ring of cubes, [0,%d]^2 x [0,%d] without [%d,%d]^2 x [0,%d]: "
           "%d squares (cube_torus_surface.py %d).\n"
           % (3 * k, k, k, 2 * k, k, 32 * k * k, k)]
    out.extend(s + "\n" for s in squares(k))
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
