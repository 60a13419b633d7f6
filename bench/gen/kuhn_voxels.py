#!/usr/bin/env python3
"""Writes the Kuhn triangulation of a voxel set as tetrahedra: kuhn_voxels.py FILE.cub > FILE.sim

FILE.cub lists full cubes "(i,j,k)", one a line (the format of cube_random.py; ";" lines are
comments). Each voxel becomes the six tetrahedra of its Kuhn subdivision: for every order of the
three axes, the path from the voxel's lowest corner that takes one unit step along each axis in
that order. The lattice point (x,y,z) is the vertex (x*S + y)*S + z, S the largest voxel
coordinate plus 2 (the lattice points per axis), so a step along any axis raises the number and
each tetrahedron's vertices are written in increasing order. The triangulations of two voxels that share a face,
an edge or a corner agree there (every cube is cut along its main diagonal), so the closure
has the homology of the cubical set.
"""

import itertools
import re
import sys

CUBE = re.compile(r"\((\d+),(\d+),(\d+)\)")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: kuhn_voxels.py FILE.cub   (full cubes (i,j,k))\n")
        return 2
    voxels = []
    with open(argv[1]) as cells:
        for line in cells:
            found = CUBE.match(line)
            if found:
                voxels.append(tuple(int(c) for c in found.groups()))
    side = max((max(v) for v in voxels), default=0) + 2  # lattice points per axis
    steps = (side * side, side, 1)
    orders = list(itertools.permutations(range(3)))
    out = sys.stdout
    out.write("; Kuhn triangulation of the %d voxels of %s: %d tetrahedra, vertex (x*%d+y)*%d+z "
              "(kuhn_voxels.py).\n" % (len(voxels), argv[1], 6 * len(voxels), side, side))
    for start in range(0, len(voxels), 4096):
        lines = []
        for x, y, z in voxels[start:start + 4096]:
            corner = (x * side + y) * side + z
            for order in orders:
                v = [corner]
                for axis in order:
                    v.append(v[-1] + steps[axis])
                lines.append("(%d,%d,%d,%d)\n" % tuple(v))
        out.write("".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
