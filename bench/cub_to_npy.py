#!/usr/bin/python3
"""Writes the voxels of a file of full cubes "(i,j,k)" as a .npy image of bools, so that a peer
that reads images sees the same set as the programs: cub_to_npy.py FILE.cub > FILE.npy

The image is the box [0, max+1) along each axis, a voxel present where the file lists it. Needs
NumPy for the system's Python (Debian: python3-numpy).
"""

import re
import sys

import numpy

CUBE = re.compile(rb"\((\d+),(\d+),(\d+)\)")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: cub_to_npy.py FILE.cub > FILE.npy\n")
        return 2
    with open(argv[1], "rb") as cells:
        found = numpy.array([[int(c) for c in m.groups()] for m in CUBE.finditer(cells.read())],
                            dtype=numpy.int64).reshape(-1, 3)
    shape = tuple(found.max(axis=0) + 1) if len(found) else (1, 1, 1)
    image = numpy.zeros(shape, dtype=bool)
    image[found[:, 0], found[:, 1], found[:, 2]] = True
    numpy.save(sys.stdout.buffer, image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
