#!/usr/bin/env python3
"""Writes a random 3-dimensional simplicial complex: random_simplicial.py N [SEED] (N >= 1).

The V vertices sit on a cycle, V = max(7, 2N/5). Each of N tetrahedra takes a random vertex s
and three distinct random vertices among the next five, s+1 .. s+5 (mod V). The tetrahedra
with first vertex s have 10 possible triangles there, so the 10V triangles of all windows are
about as many as the 4N faces drawn: most triangles lie in two or more tetrahedra, and the
complex is a thickened cycle with holes and cavities of every dimension (drawing the vertices
from the whole set instead would join every pair by an edge and leave b1 = 0). A tetrahedron
drawn again is drawn anew, so the file holds N different tetrahedra; there are always enough
(at least 35 for the smallest cycle). Only tetrahedra are listed, one dimension, so the
programs accept the file.

Only random.Random(seed).random() is used: its sequence for a given integer seed is the one
thing the random module keeps unchanged across Python versions, so a seed names one file.
"""

import random
import sys

WINDOW = 5  # how far after its first vertex a tetrahedron may reach


def main(argv):
    if not 2 <= len(argv) <= 3 or not all(a.isdigit() for a in argv[1:]) or int(argv[1]) < 1:
        sys.stderr.write("usage: random_simplicial.py N [SEED]   (N >= 1, SEED >= 0, default 1)\n")
        return 2
    n = int(argv[1])
    seed = int(argv[2]) if len(argv) == 3 else 1
    v = max(WINDOW + 2, 2 * n // 5)
    rng = random.Random(seed)
    seen = set()
    tetrahedra = []
    while len(tetrahedra) < n:
        first = int(rng.random() * v)
        offsets = {0}
        while len(offsets) < 4:
            offsets.add(1 + int(rng.random() * WINDOW))
        tetrahedron = tuple(sorted((first + k) % v for k in offsets))
        if tetrahedron not in seen:
            seen.add(tetrahedron)
            tetrahedra.append(tetrahedron)
    out = ["; Random 3-dimensional simplicial complex: %d tetrahedra on a cycle of %d vertices "
           "(random_simplicial.py %d %d).\n" % (n, v, n, seed)]
    out.extend("(%d,%d,%d,%d)\n" % t for t in tetrahedra)
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
