#!/usr/bin/env python3
"""Writes the small images that the transcripts of this folder read, with Python's standard
library alone (run it here to remake them):

    ring.npy     4 x 5 unsigned bytes: a frame of 3s around a hole, with a 9 inside the hole
    cavity.tif   3 pages of 3 x 3 unsigned bytes, all 1 but the middle voxel: a cavity
    torus.npy    9 x 9 x 5 bytes: a square ring with a ring-shaped cavity inside, a thickened torus
    cut.npy      the header of a 4 x 5 image of bytes with only 12 bytes of data
    torus.cub    the voxels of torus.npy as full cubes, shifted by (-4, 6, -2): a text twin
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

RING = [[3, 3, 3, 3, 3],
        [3, 0, 9, 0, 3],
        [3, 0, 0, 0, 3],
        [3, 3, 3, 3, 3]]


def npy(descr, shape, data):
    text = "{'descr': '%s', 'fortran_order': False, 'shape': (%s), }" % (
        descr, ", ".join(str(n) for n in shape))
    text += " " * ((-(10 + len(text) + 1)) % 64) + "\n"
    return b"\x93NUMPY\x01\x00" + struct.pack("<H", len(text)) + text.encode("latin-1") + data


def tiff(pages):
    """A little-endian TIFF of 8-bit pages, each one strip, uncompressed."""
    out = bytearray(b"II\x2a\x00") + struct.pack("<I", 0)
    link = 4
    for rows in pages:
        length, width = len(rows), len(rows[0])
        strip = len(out)
        out += bytes(v for row in rows for v in row)
        if len(out) % 2:
            out += b"\0"
        entries = [(256, 4, width), (257, 4, length), (258, 3, 8), (259, 3, 1), (262, 3, 1),
                   (273, 4, strip), (277, 3, 1), (278, 4, length), (279, 4, width * length)]
        struct.pack_into("<I", out, link, len(out))
        out += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            out += struct.pack("<HHI", tag, kind, 1)
            out += struct.pack("<HH" if kind == 3 else "<I", *((value, 0) if kind == 3 else (value,)))
        link = len(out)
        out += struct.pack("<I", 0)
    return bytes(out)


def hollowtorus():
    """The voxels of a square ring (9 x 9 with a 3 x 3 hole, 5 high) less the loop of voxels
    halfway through its wall, 3 high: what is left is a torus surface thickened."""
    data = bytearray()
    for x in range(9):
        for y in range(9):
            for z in range(5):
                ring = max(abs(x - 4), abs(y - 4))
                data.append(1 if ring >= 2 and not (ring == 3 and 1 <= z <= 3) else 0)
    return bytes(data)


SHIFT = (-4, 6, -2)


def cubes(shape, data, shift):
    """The present voxels as full cubes, one row of the last axis a line."""
    lines = []
    for x in range(shape[0]):
        for y in range(shape[1]):
            row = ["(%d,%d,%d)" % (x + shift[0], y + shift[1], z + shift[2])
                   for z in range(shape[2]) if data[(x * shape[1] + y) * shape[2] + z]]
            if row:
                lines.append(" ".join(row))
    return ("\n".join(lines) + "\n").encode("ascii")


def main():
    images = {
        "torus.npy": npy("|u1", (9, 9, 5), hollowtorus()),
        "ring.npy": npy("|u1", (4, 5), bytes(v for row in RING for v in row)),
        "cavity.tif": tiff([[[1] * 3] * 3, [[1, 1, 1], [1, 0, 1], [1, 1, 1]], [[1] * 3] * 3]),
        "cut.npy": npy("|u1", (4, 5), bytes(12)),
        "torus.cub": cubes((9, 9, 5), hollowtorus(), SHIFT),
    }
    for name, data in images.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
