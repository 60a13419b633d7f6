"""`critical` counts what the programs' "Reduction:" line counts: the critical cells left for the
algorithm, per dimension, after the collapses and the coreductions (not after the collapses
alone, which leave far more on a random set)."""

import re

import numpy as np

import quarn
from conftest import run


def test_critical_equals_the_programs_line_on_a_random_voxel_set(tmp_path):
    voxels = np.random.default_rng(30).random((30, 30, 30)) < 0.5
    # The file lists the same cubes in the same (C) order, so both reduce the same filter.
    path = tmp_path / "voxels.cub"
    path.write_text("".join("(%d,%d,%d)\n" % tuple(c) for c in np.argwhere(voxels)))
    (line,) = [l for l in run("gvf_cubical", path, "--reduce") if l.startswith("Reduction: ")]
    m = re.match(r"Reduction: (\d+) critical cells left, per dimension ([\d ]+), in ", line)
    assert m, line
    total, perdimension = int(m.group(1)), [int(n) for n in m.group(2).split()]

    result = quarn.homology(quarn.CubicalComplex.from_voxels(voxels))
    assert result.critical == perdimension and sum(result.critical) == total
    assert len(result.critical) == result.complex.dimension + 1 == 4
    # What is left is at least the homology, and by so little that the algorithm has almost
    # nothing to eliminate.
    assert all(c >= b for c, b in zip(result.critical, result.betti))
