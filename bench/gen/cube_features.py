#!/usr/bin/env python3
"""Writes a 20 x 20 x 20 box of full cubes with three straight tunnels and two cavities:
cube_features.py (no arguments).

The tunnels have the cross-section of one cube and run through the whole box: along x at
y = z = 4, along y at x = 10, z = 14, and along z at x = 15, y = 8. The cavities are the single
cubes (5,15,5) and (15,3,15), left out. Homology: b0 = 1, b1 = 3, b2 = 2; each tunnel is
surrounded by a loop of 4 edges and each cavity by its 6 squares, at their places.
"""

import sys


def main(argv):
    if len(argv) != 1:
        sys.stderr.write("usage: cube_features.py\n")
        return 2
    k = 20

    def removed(x, y, z):
        tunnel = (y == 4 and z == 4) or (x == 10 and z == 14) or (x == 15 and y == 8)
        return tunnel or (x, y, z) in ((5, 15, 5), (15, 3, 15))

    cubes = ["(%d,%d,%d)\n" % (x, y, z)
             for x in range(k) for y in range(k) for z in range(k) if not removed(x, y, z)]
    out = ["; 20 x 20 x 20 box with three tunnels and two cavities: %d cubes "
           "(cube_features.py).\n" % len(cubes)]
    sys.stdout.write("".join(out + cubes))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
