#!/usr/bin/env python3
"""Writes the seed corpus of the image fuzz targets into a folder: small .npy files (every dtype
kind, both byte orders, both axis orders, versions 1 to 3) into npy_fuzz/, and small TIFF files
(strips and tiles, several sample types, one and more pages, both byte orders, no compression,
PackBits and Deflate) into tiff_fuzz/. Made with Python's standard library alone.

    imageseeds.py OUTDIR
"""

import hashlib
import os
import struct
import sys
import zlib


def write(outdir, target, data):
    folder = os.path.join(outdir, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def npy(descr, shape, data, fortran=False, version=1):
    shape_text = "(%s)" % ("".join("%d," % n for n in shape) if len(shape) == 1
                           else ", ".join(str(n) for n in shape))
    text = "{'descr': '%s', 'fortran_order': %s, 'shape': %s, }" % (descr, fortran, shape_text)
    lead = 10 if version == 1 else 12
    text += " " * ((-(lead + len(text) + 1)) % 64) + "\n"
    length = struct.pack("<H" if version == 1 else "<I", len(text))
    return b"\x93NUMPY" + bytes([version, 0]) + length + text.encode("latin-1") + data


def npy_seeds():
    codes = {"b1": "?", "i1": "b", "u1": "B", "i2": "h", "u2": "H", "i4": "i", "u4": "I",
             "i8": "q", "u8": "Q", "f2": "e", "f4": "f", "f8": "d"}
    values = [0, 1, 0, 2, 3, 0, 1, 1, 0, 0, 5, 1]
    seeds = []
    for i, (kind, code) in enumerate(sorted(codes.items())):
        order = "|" if kind[1] == "1" and len(kind) == 2 else "<>"[i % 2]
        fmt = ("<" if order != ">" else ">") + code * len(values)
        data = struct.pack(fmt, *[bool(v) if code == "?" else v for v in values])
        shape = [(12,), (3, 4), (2, 3, 2), (1, 2, 3, 2)][i % 4]
        seeds.append(npy(order + kind, shape, data, fortran=i % 3 == 0, version=1 + i % 3))
    # x87 extended precision: 0, 1 and -2 in 16 bytes each.
    ext = b"".join(struct.pack("<QH6x", m, e) for m, e in ((0, 0), (1 << 63, 16383),
                                                            (1 << 63, 0x8000 | 16384)))
    seeds.append(npy("<f16", (3,), ext))
    seeds.append(npy("<f4", (2, 2), struct.pack("<4f", float("nan"), -0.0, float("inf"), 0.5)))
    return seeds


def tiff(pages, width, length, bits=8, fmt=1, compression=1, tile=0, big=False):
    """A classic TIFF of `pages` pages with sample values (i * 7) % 5, laid out in strips of two
    rows or in square tiles of side `tile`."""
    e = ">" if big else "<"
    code = {(8, 1): "B", (8, 2): "b", (16, 1): "H", (16, 2): "h", (32, 1): "I", (32, 2): "i",
            (32, 3): "f", (64, 3): "d"}[(bits, fmt)]
    out = bytearray(b"MM\x00\x2a" if big else b"II\x2a\x00") + struct.pack(e + "I", 0)
    offset_of_next = 4
    for page in range(pages):
        samples = [((page * width * length + i) * 7) % 5 for i in range(width * length)]
        rows = [samples[r * width:(r + 1) * width] for r in range(length)]
        if tile:
            blocks = []
            for y in range(0, length, tile):
                for x in range(0, width, tile):
                    block = []
                    for r in range(tile):
                        row = rows[y + r] if y + r < length else []
                        block += [row[x + c] if x + c < len(row) else 0 for c in range(tile)]
                    blocks.append(block)
        else:
            blocks = [sum(rows[r:r + 2], []) for r in range(0, length, 2)]
        chunks = []
        for block in blocks:
            raw = struct.pack(e + code * len(block), *block)
            if compression == 8:
                raw = zlib.compress(raw)
            elif compression == 32773:
                packed = bytearray()
                for i in range(0, len(raw), 128):
                    piece = raw[i:i + 128]
                    packed += bytes([len(piece) - 1]) + piece
                raw = bytes(packed)
            chunks.append(raw)
        offsets = []
        for raw in chunks:
            offsets.append(len(out))
            out += raw
        if len(out) % 2:
            out += b"\0"
        entries = [(256, 4, [width]), (257, 4, [length]), (258, 3, [bits]), (259, 3, [compression]),
                   (262, 3, [1]), (277, 3, [1]), (339, 3, [fmt])]
        if tile:
            entries += [(322, 4, [tile]), (323, 4, [tile]), (324, 4, offsets),
                        (325, 4, [len(c) for c in chunks])]
        else:
            entries += [(273, 4, offsets), (278, 4, [2]), (279, 4, [len(c) for c in chunks])]
        entries.sort()
        ifd = len(out)
        struct.pack_into(e + "I", out, offset_of_next, ifd)
        body = bytearray(struct.pack(e + "H", len(entries)))
        extra = bytearray()
        extra_at = ifd + 2 + 12 * len(entries) + 4
        for tag, kind, vals in entries:
            packed = struct.pack(e + ("H" if kind == 3 else "I") * len(vals), *vals)
            body += struct.pack(e + "HHI", tag, kind, len(vals))
            if len(packed) <= 4:
                body += packed + b"\0" * (4 - len(packed))
            else:
                body += struct.pack(e + "I", extra_at + len(extra))
                extra += packed
        offset_of_next = len(out) + len(body)
        body += struct.pack(e + "I", 0)
        out += body + extra
    return bytes(out)


def tiff_seeds():
    return [
        tiff(1, 5, 4),
        tiff(3, 4, 3, bits=16, fmt=2, big=True),
        tiff(2, 3, 3, bits=32, fmt=3),
        tiff(1, 4, 2, bits=64, fmt=3, big=True),
        tiff(2, 6, 5, compression=32773),
        tiff(1, 6, 5, bits=16, compression=8),
        tiff(2, 20, 18, tile=16),
        tiff(1, 17, 3, bits=32, fmt=1, compression=8, tile=16, big=True),
    ]


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    for data in npy_seeds():
        write(sys.argv[1], "npy_fuzz", data)
    for data in tiff_seeds():
        write(sys.argv[1], "tiff_fuzz", data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
