"""Complexes from voxel arrays, from cells and from files; bad input raises the programs' texts."""

import re
import sys

import numpy as np
import pytest

import quarn
from conftest import EXAMPLES, run, texts, transcript


def two_holes():
    image = np.ones((5, 7), dtype=bool)
    image[1:4, 1:3] = False
    image[2, 4:6] = False
    return image


def test_voxels_with_two_holes_give_betti_1_2():
    result = quarn.homology(quarn.CubicalComplex.from_voxels(two_holes()))
    assert result.betti == [1, 2, 0]
    assert [g.dim for g in result.generators] == [0, 1, 1]


def test_block_with_a_tunnel_and_a_cavity_gives_betti_1_1_1():
    block = np.ones((7, 7, 7), dtype=np.uint8)
    block[3, 3, :] = 0  # a tunnel along the last axis
    block[1, 1, 1] = 0  # a cavity: one empty voxel inside
    result = quarn.homology(quarn.CubicalComplex.from_voxels(block))
    assert result.betti == [1, 1, 1, 0]
    assert all(result.verify().values())


@pytest.mark.parametrize("array,betti", [
    ([1, 1, 0, 1], [2, 0]),  # two intervals on a line
    ([[True]], [1, 0, 0]),
    (np.zeros((3, 3)), []),  # no voxel: the empty complex
    (np.ones((1,) * 5, dtype=np.int64), [1, 0, 0, 0, 0, 0]),
    ([[1.0, 1.0], [1.0, 0.0]], [1, 0, 0]),
    (np.array([255, 0, 255], dtype=np.uint8), [2, 0]),  # a 0/255 mask: nonzero is present
    ([-1, 0.5, 0, 2], [2, 0]),
])
def test_voxel_arrays_of_every_kind(array, betti):
    assert quarn.homology(quarn.CubicalComplex.from_voxels(array)).betti == betti


def test_voxels_are_listed_in_c_order(tmp_path):
    # The same cubes written to a file in C order give the same generators and maps as the
    # program, which fixes the order in which from_voxels lists them.
    image = two_holes()
    lines = ["(%s)" % ",".join(map(str, index)) for index in np.argwhere(image)]
    path = tmp_path / "image.cub"
    path.write_text("\n".join(lines) + "\n")
    expected = transcript(run("gvf_cubical", path, "-dpi", "-dincl"))
    result = quarn.homology(quarn.CubicalComplex.from_voxels(image), reduce=False)
    assert texts(result.generators) == expected["gens"]
    assert [(str(c), texts(i)) for c, i in result.entries("incl")] == expected["maps"]["incl"]
    assert [(str(c), texts(i)) for c, i in result.entries("pi")] == expected["maps"]["pi"]


@pytest.mark.parametrize("array,message", [
    (np.ones(()), "1 to 25 dimensions"),
    (np.ones((1,) * 26), "1 to 25 dimensions"),
    (["a"], "numbers or booleans"),
    (np.array([None, 1]), "numbers or booleans"),
])
def test_bad_voxel_arrays(array, message):
    with pytest.raises(ValueError, match=message):
        quarn.CubicalComplex.from_voxels(array)


def test_cells_as_tuples_and_texts():
    square = quarn.CubicalComplex([((0, 1), (2, 3))])
    assert len(square) == 9 and square.input_count == 1 and square.dimension == 2
    assert texts(square.cells()[:5]) == ["[0,1]x[2,3]", "[1]x[2,3]", "[0,1]x[3]", "[0]x[2,3]",
                                         "[0,1]x[2]"]
    assert square.cells()[0].intervals == ((0, 1), (2, 3))
    same = quarn.CubicalComplex(["[0,1]x[2,3]", ((0, 1), (2, 3))])
    assert texts(same.cells()) == texts(square.cells())
    edge = quarn.CubicalComplex([((0, 1), (2,))])
    assert texts(edge.cells()) == ["[0,1]x[2]", "[1]x[2]", "[0]x[2]"]
    tri = quarn.SimplicialComplex([(0, 1, 2), "(2,3)"])
    assert texts(tri.cells())[:2] == ["(0,1,2)", "(2,3)"] and tri.dimension == 2
    assert tri.cells()[0].vertices == (0, 1, 2)
    assert quarn.homology(quarn.SimplicialComplex([])).betti == []


def error_of(tmp_path, program, text, suffix):
    path = tmp_path / ("bad" + suffix)
    path.write_text(text)
    return path, transcript(run(program, path))["error"]


# Files the programs reject, and the same cells given from Python where that can be said.
BAD = [
    ("gvf_cubical", ".cub", "[0,1]x[0]\n[0,1]x[0,1]\n", [((0, 1), (0,)), ((0, 1), (0, 1))]),
    ("gvf_cubical", ".cub", "[0,1]x[0,1]\n[0]x[0]\n", ["[0,1]x[0,1]", "[0]x[0]"]),
    ("gvf_cubical", ".cub", "[0,x]\n", None),
    ("gvf_cubical", ".cub", "[0,1]x5\n", None),
    ("gvf_cubical", ".cub", "(0,1\n", None),
    ("gvf_cubical", ".cub", "[0]" + "x[0]" * 25 + "\n", None),
    ("gvf_cubical", ".cub", "(2147483647)\n", None),
    ("gvf_simplicial", ".sim", "(2,1)\n", None),  # a tuple from Python is sorted
    ("gvf_simplicial", ".sim", "(1,1)\n", None),
    ("gvf_simplicial", ".sim", "(1,x)\n", None),
    ("gvf_simplicial", ".sim", "(0,1,2,3)\n(3,4)\n", [(0, 1, 2, 3), (3, 4)]),
]


@pytest.mark.parametrize("program,suffix,text,cells", BAD)
def test_bad_input_raises_value_error_with_the_programs_text(tmp_path, program, suffix, text,
                                                             cells):
    path, error = error_of(tmp_path, program, text, suffix)
    assert error
    with pytest.raises(ValueError) as raised:
        quarn.read(path)
    assert str(raised.value).rstrip("\n") == error
    if cells is not None:
        kind = quarn.CubicalComplex if suffix == ".cub" else quarn.SimplicialComplex
        with pytest.raises(ValueError) as raised:
            kind(cells)
        assert str(raised.value).rstrip("\n") == error


def test_error_texts_are_the_librarys_letter_for_letter():
    with pytest.raises(ValueError) as raised:
        quarn.SimplicialComplex([(0, 1), "(3,2)"])
    assert str(raised.value) == ("Simplex 1 of the list '(3,2)': Simplex reading error: wrong "
                                 "vertices.")
    with pytest.raises(ValueError, match=r"^Dimension too high\.$"):
        quarn.CubicalComplex([((0,),) * 26])
    with pytest.raises(ValueError, match=r"^Too high coordinate of a full cube\.$"):
        quarn.CubicalComplex(["(2147483647)"])


@pytest.mark.parametrize("algorithm", [-1, 4, 2**40])
def test_a_wrong_algorithm_is_the_programs_error(algorithm):
    complex = quarn.CubicalComplex.from_voxels([1])
    with pytest.raises(ValueError, match=r"^Wrong homology algorithm requested\.$"):
        quarn.homology(complex, algorithm=algorithm)


def test_missing_file_and_unknown_kinds(tmp_path):
    missing = tmp_path / "none.cub"
    expected = transcript(run("gvf_cubical", missing))["error"]
    with pytest.raises(FileNotFoundError) as raised:
        quarn.read(missing)
    assert str(raised.value) == expected == "Cannot open the file '%s'." % missing
    with pytest.raises(OSError, match="^Cannot open the file"):
        quarn.read(tmp_path, kind="cubical")
    with pytest.raises(ValueError, match="Unknown kind of file"):
        quarn.read(tmp_path / "cells.txt")
    (tmp_path / "cells.txt").write_text("(0,1)\n")
    assert len(quarn.read(tmp_path / "cells.txt", kind="simplicial")) == 3
    with pytest.raises(ValueError, match="Unknown kind"):
        quarn.read(EXAMPLES / "torus.cub", kind="cubes")


def test_malformed_cells_from_python():
    with pytest.raises(ValueError, match="at least one"):
        quarn.CubicalComplex([()])
    with pytest.raises(ValueError, match="at least one"):
        quarn.SimplicialComplex([()])
    with pytest.raises(ValueError, match="one or two ends"):
        quarn.CubicalComplex([((0, 1, 2),)])
    with pytest.raises(ValueError, match="32-bit"):
        quarn.SimplicialComplex([(0, 2**31)])
    with pytest.raises(TypeError):
        quarn.CubicalComplex([(0, 1)])  # a pair of numbers is not a tuple of intervals
    with pytest.raises(TypeError):
        quarn.SimplicialComplex([(0, "a")])
    with pytest.raises(ValueError, match="Not a cell"):
        quarn.CubicalComplex(["[0,1] and more"])


# What progress=True may write without tqdm: named plain lines, from the start of a step to its
# end, and nothing of the compiled part's raw indicators.
PROGRESS = re.compile(r"(?:(?P<name>[a-zA-Z ,]+): \d+ (?:of \d+ cells \(\d+%\)|steps)"
                      r"(?:, done in \d+\.\d\d s)?\n)+")


def every_kind_of_call():
    """One of each call into the library, bad ones included; yields nothing, prints nothing."""
    block = np.ones((6, 6, 6), dtype=bool)
    for algorithm in (0, 1, 2, 3):
        result = quarn.homology(quarn.CubicalComplex.from_voxels(block), algorithm=algorithm)
        result.verify()
        result.entries("phi")
    for name, reduce in (("torus.cub", False), ("torus.sim", False), ("torus.cub", True),
                         ("torus.sim", True)):
        result = quarn.homology(quarn.read(EXAMPLES / name), algorithm=3, reduce=reduce)
        result.pi(result.complex.cells()[:3])
        result.phi(result.complex.cells()[:3])
        result.incl(0)
        result.verify()
        quarn.cup_decomposition(result)
    quarn.cup_decomposition(quarn.homology(quarn.read(EXAMPLES / "torus.cub")), "subdivision")
    for bad in (lambda: quarn.CubicalComplex([((0,),), ((0, 1),)]),
                lambda: quarn.SimplicialComplex([(0,), (0, 1)]),
                lambda: quarn.homology(quarn.SimplicialComplex([(0, 1)]), algorithm=4)):
        with pytest.raises(ValueError):
            bad()


def test_nothing_is_printed_unless_progress_is_asked_for(capfd):
    every_kind_of_call()
    out, err = capfd.readouterr()
    assert out == "" and err == ""


@pytest.mark.parametrize("algorithm,reduce,first", [
    (0, False, "reference algorithm: 0 of 2197 cells (0%)\n"),
    (1, False, "gradient vector field: 0 of 2197 cells (0%)\n"),
    (2, False, "gradient vector field: 0 of 2197 cells (0%)\n"),
    (3, False, "Smith normal form, matrix reduction: 0 steps\n"),
    # The algorithm's steps on the Morse complex, of one critical cell.
    (2, True, "gradient vector field of the Morse complex: 0 of 1 cells (0%)\n"),
])
def test_progress_goes_to_standard_error_alone(capfd, monkeypatch, algorithm, reduce, first):
    monkeypatch.setitem(sys.modules, "tqdm", None)  # plain lines, as without tqdm
    monkeypatch.setitem(sys.modules, "tqdm.auto", None)
    block = np.ones((6, 6, 6), dtype=bool)
    result = quarn.homology(quarn.CubicalComplex.from_voxels(block), algorithm=algorithm,
                            reduce=reduce, progress=True)
    out, err = capfd.readouterr()
    assert out == ""
    assert PROGRESS.fullmatch(err) and err.startswith(first), err[:300]
    assert err.count(", done in ") == 1  # one step, complete
    assert algorithm == 3 or "cells (100%), done in" in err
    # The progress was the call's own: later calls print nothing again.
    result.verify()
    quarn.homology(quarn.CubicalComplex.from_voxels(block), algorithm=algorithm)
    assert capfd.readouterr() == ("", "")
