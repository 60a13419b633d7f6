#!/usr/bin/python3
"""Writes a voxel image as a NumPy .npy file of bools: a random set or a smooth one.

    /usr/bin/python3 bench/gen/voxels_npy.py random N P [SEED] [--dim D] > FILE.npy
    /usr/bin/python3 bench/gen/voxels_npy.py smooth N [SEED] [--dim D] [--sigma S] [--level T]

The image is the box of side N in D dimensions (default 3; 2 gives one slice), written in C
order slice by slice along axis 0, so even N = 1024 (10^9 voxels, a 1 GiB file) never holds more
than a few slices in memory.

random: each voxel present with probability P, independently. Slice z takes its numbers from
numpy.random.default_rng([SEED, z]).random(), so a command line names one file whatever NumPy's
version, and any slice can be made without the others. The closure joins voxels that share only
a corner, so already P = 0.3 spans the box: a thin web with tunnels everywhere (N = 64, seed 1:
Betti numbers 40, 26678, 129); P = 0.6 holds tunnels and cavities alike (1, 7957, 5647); P = 0.9
is a solid with scattered cavities (1, 9, 16633).

smooth: white noise, slice z from default_rng([SEED, z]).standard_normal(), smoothed by a
Gaussian of S voxels (default 2) along every axis (periodic in the box: the FFT along the slice
axes, a window of 6 S + 1 slices along axis 0), scaled to unit variance, and thresholded: a voxel
is present where the field is at least T. A Gaussian field between the levels -1 and 1 is a
sponge whose set and complement both run through the box; the default T = -0.8 keeps about 79%
of the voxels, a porous solid at the density of a CT scan of dense bone or of a sintered
material, with many tunnels and, in the pockets of the complement, cavities (N = 64, seed 1:
3, 127, 37; T = -0.5 keeps 69% and gives 4, 215, 18). The feature count grows as the volume
(N / S)^D, which makes the series a growth table. Sizes: N^D bytes plus a 128-byte header.

Needs NumPy for the system's Python (Debian: python3-numpy), hence /usr/bin/python3.
"""

import argparse
import sys

import numpy
import numpy.lib.format


def header(out, shape):
    numpy.lib.format.write_array_header_2_0(
        out, {"descr": "|b1", "fortran_order": False, "shape": tuple(shape)})


def random_slices(n, dim, p, seed):
    for z in range(n):
        yield numpy.random.default_rng([seed, z]).random((n,) * (dim - 1)) < p


def gaussian_kernel(sigma):
    radius = int(numpy.ceil(3 * sigma))
    x = numpy.arange(-radius, radius + 1, dtype=numpy.float64)
    w = numpy.exp(-x * x / (2 * sigma * sigma))
    return w / w.sum()


def smooth_slices(n, dim, seed, sigma, level):
    w = gaussian_kernel(sigma)
    radius = len(w) // 2
    # The transfer function of the kernel along one axis of the slice, periodic in n.
    padded = numpy.zeros(n)
    for k, weight in enumerate(w):
        padded[(k - radius) % n] += weight
    response = numpy.fft.rfft(padded)
    # Unit variance: white noise of variance 1 through the separable kernel has variance
    # (sum of the squared periodic weights)^dim.
    scale = 1 / numpy.sqrt(numpy.sum(padded * padded) ** dim)

    def planar(z):
        noise = numpy.random.default_rng([seed, z % n]).standard_normal((n,) * (dim - 1))
        spectrum = numpy.fft.rfftn(noise)
        for axis in range(dim - 1):
            shape = [1] * (dim - 1)
            shape[axis] = -1
            if axis == dim - 2:
                spectrum = spectrum * response.reshape(shape)
            else:
                spectrum = spectrum * numpy.fft.fft(padded).reshape(shape)
        return numpy.fft.irfftn(spectrum, s=noise.shape).astype(numpy.float32)

    window = [planar(z) for z in range(-radius, radius + 1)]
    for z in range(n):
        field = sum(weight * s for weight, s in zip(w, window))
        yield field * scale >= level
        window.pop(0)
        window.append(planar(z + radius + 1))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kind", choices=["random", "smooth"])
    parser.add_argument("n", type=int)
    parser.add_argument("rest", nargs="*", help="random: P [SEED]; smooth: [SEED]")
    parser.add_argument("--dim", type=int, default=3)
    parser.add_argument("--sigma", type=float, default=2.0)
    parser.add_argument("--level", type=float, default=-0.8)
    options = parser.parse_args(argv[1:])
    if options.n < 1 or not 2 <= options.dim <= 4:
        parser.error("N must be at least 1 and D 2 to 4")
    if options.kind == "random":
        if not 1 <= len(options.rest) <= 2:
            parser.error("random takes P and an optional SEED")
        p = float(options.rest[0])
        seed = int(options.rest[1]) if len(options.rest) > 1 else 1
        slices = random_slices(options.n, options.dim, p, seed)
    else:
        if len(options.rest) > 1:
            parser.error("smooth takes an optional SEED")
        seed = int(options.rest[0]) if options.rest else 1
        slices = smooth_slices(options.n, options.dim, seed, options.sigma, options.level)
    out = sys.stdout.buffer
    header(out, (options.n,) * options.dim)
    for s in slices:
        out.write(numpy.ascontiguousarray(s, dtype=numpy.bool_).tobytes())
    out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
