"""Tight representatives: result.tight as the programs' --tight prints it, plain and reduced; the
classes are pi of the cycles and a basis; the picture draws the tight cycles."""

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
import pytest

import quarn
from quarn.plotting import COLOURS
from conftest import EXAMPLES, run


def holes():
    """A 2-D image with holes of 1, 2 and 6 pixels."""
    image = np.ones((9, 11), dtype=bool)
    image[2, 2] = False
    image[2, 5:7] = False
    image[5:7, 3:6] = False
    return image


def rank(classes):
    """The rank over Z_2 of sets of generator indices."""
    r = 0
    pivots = {}
    for row in classes:
        row = set(row)
        while row and max(row) in pivots:
            row ^= pivots[max(row)]
        if row:
            pivots[max(row)] = row
            r += 1
    return r


def tightlines(lines):
    return [line.split(": ", 1)[1] for line in lines if line.startswith("tight_")]


def text(cells, classes):
    return "+".join(str(c) for c in cells) + " ->" + "".join(
        (" " if k == 0 else " + ") + "gen_%d" % g for k, g in enumerate(classes))


@pytest.mark.parametrize("reduce", [False, True])
def test_holes_give_their_boundaries_with_classes_pi_of_the_cycles(reduce):
    result = quarn.homology(quarn.CubicalComplex.from_voxels(holes()), reduce=reduce, tight=True)
    assert [len(d) for d in result.tight] == result.betti[:len(result.tight)]
    assert [len(cells) for cells, _ in result.tight[1]] == [4, 6, 10]
    gens = [str(g) for g in result.generators]
    for d, cycles in enumerate(result.tight):
        for cells, classes in cycles:
            assert all(c.dim == d for c in cells)
            assert sorted(gens.index(str(g)) for g in result.pi(cells)) == classes
        assert rank([classes for _, classes in cycles]) == len(cycles)


def test_without_tight_there_is_none():
    assert quarn.homology(quarn.CubicalComplex.from_voxels(holes())).tight is None


@pytest.mark.parametrize("reduce", [False, True])
def test_tight_equals_the_programs_tight(tmp_path, reduce):
    result = quarn.homology(quarn.read(str(EXAMPLES / "torus.cub")), reduce=reduce, tight=True)
    args = ["--tight"] + (["--reduce"] if reduce else []) + [EXAMPLES / "torus.cub"]
    expected = tightlines(run("gvf_cubical", *args))
    assert [text(cells, classes) for d in result.tight for cells, classes in d] == expected
    assert len(expected) == 4


def test_plot_draws_the_tight_cycles():
    image = np.ones((9, 20), dtype=bool)
    image[4, 2:18] = False  # a long hole: its cycle in incl need not be its boundary
    result = quarn.homology(quarn.CubicalComplex.from_voxels(image), tight=True)
    ax = quarn.plot(result)
    labels = [t.get_text() for t in ax.get_legend().get_texts()]
    assert labels == ["tight_0 (dim 0) -> gen_0", "tight_1 (dim 1) -> gen_1"]
    # The thick lines in gen_1's colour are the edges of the hole's boundary (drawn with
    # coordinate 1 across and coordinate 0 down, as imshow does).
    colour = matplotlib.colors.to_rgba(COLOURS[1])
    drawn = [c for c in ax.collections if hasattr(c, "get_segments") and
             len(c.get_colors()) and tuple(c.get_colors()[0]) == colour]
    assert len(drawn) == 1
    boundary = result.tight[1][0][0]
    assert len(boundary) == 2 * (16 + 1)
    ends = {tuple(sorted(tuple(float(x) for x in p) for p in s)) for s in drawn[0].get_segments()}
    assert ends == {tuple(sorted((float(p[1]), float(p[0])) for p in c.corners))
                    for c in boundary}
    plt.close(ax.figure)
