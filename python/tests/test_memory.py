"""Exhausted memory raises MemoryError, and many computations in one process do not grow it."""

import subprocess
import sys
import textwrap

import pytest

import quarn

LIMITED = textwrap.dedent("""
    import resource, sys
    import numpy as np
    import quarn

    def vmsize():
        for line in open("/proc/self/status"):
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

    # Room for the voxel array and its bits, not for the complex of its cells (the exact path
    # on a line of 4 million voxels: 8 million cells), nor for the grid of 300^3 voxels
    # (217 million places).
    limit = vmsize() + 100 * 2**20
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    if sys.argv[1] == "cells":
        voxels, reduce = np.ones(4000000, dtype=bool), False
    else:
        voxels, reduce = np.ones((300, 300, 300), dtype=bool), True
    try:
        quarn.homology(quarn.CubicalComplex.from_voxels(voxels), reduce=reduce)
    except MemoryError as error:
        print("MemoryError:", error)
        sys.exit(0)
    sys.exit(1)
""")


@pytest.mark.parametrize("path", ["cells", "grid"])
def test_a_memory_limit_raises_memory_error(path):
    done = subprocess.run([sys.executable, "-c", LIMITED, path], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.startswith("MemoryError: ")


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def small_call(k):
    # A ring of eight squares; each complex uses points no other one has, so a registry that
    # kept them would grow.
    x = 3 * k
    ring = [((x + i, x + i + 1), (j, j + 1)) for i in range(3) for j in range(3) if (i, j) != (1, 1)]
    result = quarn.homology(quarn.CubicalComplex(ring))
    quarn.cup_decomposition(result, "subdivision")
    return result.betti, str(result.generators[0]), result.verify()["pi i = id_H"]


def test_ten_thousand_small_calls_do_not_grow_memory():
    for k in range(1000):  # warm up the interpreter's own pools
        small_call(k)
    before = rss()
    for k in range(1000, 11000):
        assert small_call(k)[0] == [1, 1, 0]
    grown = rss() - before
    assert grown < 1024 * 1024, "RSS grew by %d bytes" % grown
    assert quarn._quarn.registry_points() == 0
