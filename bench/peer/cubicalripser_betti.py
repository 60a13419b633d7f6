#!/usr/bin/python3
"""A peer for the voxel benchmarks: the Z_2 Betti numbers of a .npy voxel image by CubicalRipser.

    /usr/bin/python3 bench/peer/cubicalripser_betti.py FILE.npy [--program PATH] [--keep DIR]

A voxel of FILE is present where its value is nonzero (NaN is absent), the rule of our readers.
CubicalRipser's T-construction (tcubicalripser, built by bench/peer/cubicalripser.sh) takes the
voxels of the box as its top cells, here the present ones with the value 0 and the others with
1, from a float64 .npy written beside (converted a slice at a time); a lower cell takes the
least value of the voxels around it, so the cells of value 0 are exactly the closure of the set,
and b_d is the number of its pairs of dimension d born at 0 that do not die at 0 (the box itself
kills every class at 1, but one component, which never dies). It prints the phase times and the
Betti numbers in the lines of the other peers ("Betti numbers by dimension: b0, b1, ...").
Images of 1 to 4 axes; needs NumPy for the system's Python.
"""

import argparse
import csv
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def convert(source, target):
    """Writes the float64 image of 0 (present) and 1 (absent) of the .npy file `source`."""
    import numpy
    import numpy.lib.format

    image = numpy.load(source, mmap_mode="r")
    if not 1 <= image.ndim <= 4:
        return image.shape
    values = numpy.lib.format.open_memmap(target, mode="w+", dtype=numpy.float64,
                                          shape=image.shape)
    for z in range(image.shape[0]):
        part = numpy.asarray(image[z])
        present = (part != 0) & ~numpy.isnan(part) if part.dtype.kind == "f" else part != 0
        values[z] = numpy.where(present, 0.0, 1.0)
    values.flush()
    return image.shape


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--program", help="tcubicalripser (default: build it with "
                                          "bench/peer/cubicalripser.sh)")
    parser.add_argument("--keep", help="write the converted image and the pairs into this folder")
    options = parser.parse_args(argv[1:])
    program = options.program or subprocess.run(
        [os.path.join(HERE, "cubicalripser.sh")], check=True, capture_output=True,
        text=True).stdout.strip()
    total = time.perf_counter()
    with tempfile.TemporaryDirectory() as scratch:
        folder = options.keep or scratch
        os.makedirs(folder, exist_ok=True)
        values = os.path.join(folder, "values.npy")
        pairs = os.path.join(folder, "pairs.csv")
        start = time.perf_counter()
        shape = convert(options.file, values)
        if not 1 <= len(shape) <= 4:
            print("ERROR: images of 1 to 4 axes are read, not %d." % len(shape))
            return 255
        print("image: shape %s, converted to float64 (%.2f s)"
              % ("x".join(str(n) for n in shape), time.perf_counter() - start))
        start = time.perf_counter()
        dims = len(shape)
        done = subprocess.run([program, "--maxdim", str(max(dims - 1, 0)), "--output", pairs,
                               values], capture_output=True, text=True)
        if done.returncode != 0:
            print("ERROR: tcubicalripser failed: %s" % done.stderr.strip()[-300:])
            return 255
        print("persistence: (%.2f s)" % (time.perf_counter() - start))
        betti = [0] * max(dims, 1)
        with open(pairs, newline="") as f:
            for row in csv.reader(f):
                if not row:
                    continue
                dim, birth, death = int(float(row[0])), float(row[1]), float(row[2])
                if birth <= 0 < death and dim < len(betti):
                    betti[dim] += 1
    print("Betti numbers by dimension: %s" % ", ".join(str(b) for b in betti))
    print("total: %.2f s" % (time.perf_counter() - total))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
