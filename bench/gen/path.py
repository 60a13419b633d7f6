#!/usr/bin/env python3
"""Writes the simplicial path (0,1) (1,2) ... (N-1,N): path.py N (N >= 1)."""

import sys


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit() or int(argv[1]) < 1:
        sys.stderr.write("usage: path.py N   (N >= 1)\n")
        return 2
    n = int(argv[1])
    out = sys.stdout
    out.write("; Simplicial path of %d edges from vertex 0 to vertex %d (path.py %d).\n"
              % (n, n, n))
    # In pieces of 10^5 lines, so that 10^7 edges need no list of that length.
    step = 100000
    for start in range(0, n, step):
        out.write("".join("(%d,%d)\n" % (v, v + 1) for v in range(start, min(n, start + step))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
