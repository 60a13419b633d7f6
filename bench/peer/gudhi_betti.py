#!/usr/bin/python3
"""A peer for the benchmarks: the Z_2 Betti numbers of a 3-D set of full cubes with GUDHI.

    /usr/bin/python3 bench/peer/gudhi_betti.py FILE

FILE holds full cubes "(i,j,k)" with ";" comments (the format of bench/gen/cube_random.py), or
is a .npy voxel image (told by its first bytes), whose whole box is taken.
GUDHI's CubicalComplex takes the voxels of the bounding box as its top-dimensional cells, the
present ones with the value 0 and the others with 1; a lower cell takes the least value of the
voxels around it, so the cells of value 0 are exactly the closure of the set, and its Betti numbers
are the persistent Betti numbers at 0 (homology_coeff_field=2). It prints the phase times and the
Betti numbers in the lines of bench/peer/phat_betti. Needs GUDHI for the system's Python (Debian:
python3-gudhi, with numpy), hence /usr/bin/python3 rather than the first python3 on PATH.
"""

import re
import sys
import time


def persistence(values, total):
    import gudhi

    start = time.perf_counter()
    complex_ = gudhi.CubicalComplex(top_dimensional_cells=values)
    print("cubical complex: %d cells of the bounding box (%.2f s)"
          % (complex_.num_simplices(), time.perf_counter() - start))
    start = time.perf_counter()
    complex_.compute_persistence(homology_coeff_field=2)
    print("persistence: (%.2f s)" % (time.perf_counter() - start))
    betti = list(complex_.persistent_betti_numbers(0.0, 0.0))
    betti += [0] * (4 - len(betti))
    print("Betti numbers by dimension: %s" % ", ".join(str(b) for b in betti))
    print("total: %.2f s" % (time.perf_counter() - total))
    return 0


def fromnpy(name, total):
    """A .npy voxel image (present where nonzero, NaN absent): its whole box, 0 and 1 as above."""
    import numpy

    start = time.perf_counter()
    image = numpy.load(name, mmap_mode="r")
    values = numpy.empty(image.shape, dtype=numpy.float64)
    for z in range(image.shape[0] if image.ndim else 0):
        part = numpy.asarray(image[z])
        present = (part != 0) & ~numpy.isnan(part) if part.dtype.kind == "f" else part != 0
        values[z] = numpy.where(present, 0.0, 1.0)
    print("image read: shape %s (%.2f s)" % (image.shape, time.perf_counter() - start))
    return persistence(values, total)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: gudhi_betti.py FILE   (full 3-D cubes (i,j,k), one a line)\n")
        return 2
    import gudhi
    import numpy

    total = start = time.perf_counter()
    with open(argv[1], "rb") as f:
        lead = f.read(6)
    if lead == b"\x93NUMPY":
        return fromnpy(argv[1], total)
    with open(argv[1], "rb") as f:
        text = re.sub(rb";[^\n]*", b"", f.read())
    numbers = numpy.array(text.translate(bytes.maketrans(b"(),", b"   ")).split(),
                          dtype=numpy.int64)
    if numbers.size % 3:
        print("ERROR: full cubes of three coordinates (i,j,k) expected.")
        return 255
    cubes = numbers.reshape(-1, 3)
    print("cubes read: %d (%.2f s)" % (len(cubes), time.perf_counter() - start))

    start = time.perf_counter()
    if len(cubes) == 0:
        print("Betti numbers by dimension: 0, 0, 0, 0")
        return 0
    low = cubes.min(axis=0)
    shape = tuple(int(s) for s in cubes.max(axis=0) - low + 1)
    values = numpy.ones(shape, dtype=numpy.float64)
    shifted = cubes - low
    values[shifted[:, 0], shifted[:, 1], shifted[:, 2]] = 0.0
    return persistence(values, total)

if __name__ == "__main__":
    sys.exit(main(sys.argv))
