#!/usr/bin/env python3
"""Writes a solid K x K x K box of full unit cubes (i,j,k): cube_box.py K (K >= 1)."""

import sys


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit() or int(argv[1]) < 1:
        sys.stderr.write("usage: cube_box.py K   (K >= 1)\n")
        return 2
    k = int(argv[1])
    out = ["; Solid %d x %d x %d box of full cubes: %d cubes (cube_box.py %d).\n"
           % (k, k, k, k ** 3, k)]
    for x in range(k):
        for y in range(k):
            out.extend("(%d,%d,%d)\n" % (x, y, z) for z in range(k))
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
