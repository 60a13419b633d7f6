"""What a first session meets: the reduced path by default, simplices in any vertex order, a bad
one named by its place, a progress bar with the step's name, and dir() showing the API alone."""

import numpy as np
import pytest

import quarn
from conftest import EXAMPLES, texts


def test_homology_reduces_unless_told_otherwise():
    complex = quarn.read(EXAMPLES / "torus.cub")
    default = quarn.homology(complex)
    assert default.reduced and default.critical is not None
    assert texts(default.generators) == texts(quarn.homology(complex, reduce=True).generators)
    exact = quarn.homology(complex, reduce=False)
    assert not exact.reduced and exact.betti == default.betti


def test_simplices_in_any_vertex_order():
    given = quarn.SimplicialComplex([(2, 0, 1), [3, 2]])
    same = quarn.SimplicialComplex([(0, 1, 2), (2, 3)])
    assert texts(given.cells()) == texts(same.cells())
    result = quarn.homology(given, reduce=False)
    assert texts(result.phi((1, 0))) == texts(result.phi((0, 1)))


@pytest.mark.parametrize("simplices,message", [
    ([(0, 1), (1, 2, 1)], "Simplex 1 of the list: The simplex (1, 2, 1) has the vertex 1 twice."),
    ([(0, 1), ()], "Simplex 1 of the list: A simplex needs at least one vertex."),
    (["(0,1)", "(0,1)", "(1,0)"],
     "Simplex 2 of the list '(1,0)': Simplex reading error: wrong vertices."),
])
def test_a_bad_simplex_is_named_by_its_place(simplices, message):
    with pytest.raises(ValueError) as raised:
        quarn.SimplicialComplex(simplices)
    assert str(raised.value) == message


def test_a_mask_of_any_numbers_is_the_same_complex():
    mask = np.zeros((4, 5), dtype=bool)
    mask[1:3, 1:4] = True
    kinds = [mask.astype(np.uint8) * 255, mask * 0.5, mask.astype(np.int16) * -3]
    for array in kinds:
        assert texts(quarn.CubicalComplex.from_voxels(array).cells()) == texts(
            quarn.CubicalComplex.from_voxels(mask).cells())


def test_progress_bar_names_its_step(capfd):
    pytest.importorskip("tqdm")
    block = np.ones((5, 5, 5), dtype=bool)
    quarn.homology(quarn.CubicalComplex.from_voxels(block), reduce=False, progress=True)
    out, err = capfd.readouterr()
    assert out == ""
    assert "gradient vector field: 100%" in err and "1331/1331" in err, err[-300:]
    assert "out of" not in err  # the compiled part's raw indicators stay inside


def test_dir_shows_the_api_alone():
    assert dir(quarn) == sorted(quarn.__all__)
    assert "numbers" not in dir(quarn) and "os" not in dir(quarn)
    assert all(callable(getattr(quarn, name)) for name in quarn.__all__)


def test_progress_read_in_pieces_gives_the_same_steps_and_passes_other_text_on():
    from quarn import _progress

    written = (b"0 out of 10, 0% done.\r5 out of 10, 50% done.\rwarning: x\n"
               b"0 out of 4, 0% done.\r" + b"         373" + b"\x08" * 12 + b"         746" +
               b"\x08" * 12 + b"         373" + b"\x08" * 12)

    class Shown:
        def __init__(self, name, total, out):
            self.name, self.total, self.counts, self.end = name, total, [], None

        def update(self, count):
            self.counts.append(count)

        def close(self, complete):
            self.end = complete

    def read(pieces):
        steps, passed = [], []
        reader = _progress._Reader("field", None, passed.append)
        reader.make = lambda name, total, out: steps.append(Shown(name, total, out)) or steps[-1]
        for piece in pieces:
            reader.feed(piece)
        reader.feed(b"", final=True)
        reader.finish(True)
        return [(s.name, s.total, s.counts, s.end) for s in steps], b"".join(passed)

    whole = read([written])
    assert whole == ([("field", 10, [0, 5], True), ("field, step 2", 4, [0], True),
                      ("field, step 3", 0, [373, 746, 1119], True)], b"warning: x\n")
    for cut in range(1, len(written)):
        assert read([written[:cut], written[cut:]]) == whole, cut
