"""read() warns where the programs warn, with the place; strict=True raises instead; a cell that
cannot be read names its place in the error."""

import warnings

import pytest

import quarn

# The torus of 14 triangles with the 12th mistyped: the list would end there.
TORUS = ["(0,1,3)", "(0,1,5)", "(0,2,3)", "(0,2,6)", "(0,4,5)", "(0,4,6)", "(1,2,4)", "(1,2,6)",
         "(1,3,4)", "(1,5,6)", "(2,3,5)", "(2,4,5)", "(3,4,6)", "(3,5,6)"]


def write(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text)
    return path


def typo_torus(tmp_path):
    lines = list(TORUS)
    lines[11] = "  [2,4,5)"
    return write(tmp_path, "torus.sim", "\n".join(lines) + "\n")


def test_a_typo_warns_with_line_and_column(tmp_path):
    with pytest.warns(quarn.ReadWarning) as caught:
        complex = quarn.read(typo_torus(tmp_path))
    assert len(caught) == 1
    warning = caught[0].message
    assert (warning.line, warning.column) == (12, 3)
    assert str(warning) == ("Reading stopped at line 12, column 3: '[2,4,5)' is not a cell; the "
                            "rest of the file was ignored.")
    assert complex.input_count == 11  # the list still ends there, as in the programs


def test_strict_raises_the_warning(tmp_path):
    with pytest.raises(quarn.ReadWarning) as raised:
        quarn.read(typo_torus(tmp_path), strict=True)
    assert (raised.value.line, raised.value.column) == (12, 3)


def test_a_whole_file_reads_without_warnings(tmp_path):
    path = write(tmp_path, "torus.sim", "\n".join(TORUS) + "\n; the end\n")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        result = quarn.homology(quarn.read(path, strict=True))
    assert result.betti == [1, 2, 1]


@pytest.mark.parametrize("name,text,place,words", [
    ("cells.cub", "(0,1)\n(1,2)\n", (1, 1), "read as simplices"),
    ("cells.cub", "[0,1]x[0,1]\n[0,1]\n", (2, 1), "space dimensions"),
    ("mesh.sim", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", (1, 1), "OFF format"),
    ("mesh.cub", "ply\nformat ascii 1.0\n", (1, 1), "PLY format"),
])
def test_the_programs_other_warnings(tmp_path, name, text, place, words):
    with pytest.warns(quarn.ReadWarning) as caught:
        quarn.read(write(tmp_path, name, text))
    assert len(caught) == 1
    warning = caught[0].message
    assert (warning.line, warning.column) == place
    assert words in str(warning)


@pytest.mark.parametrize("name,text,message,place", [
    ("cells.sim", "(0,1)\n   (2,1)\n", "Simplex reading error: wrong vertices.\n", (2, 4, "(2,1)")),
    ("cells.cub", "[0,1]\n[0;1] [2]\n", "Can't read a cubical cell.", (2, 1, "[0;1] [2]")),
])
def test_a_cell_that_cannot_be_read_names_its_place(tmp_path, name, text, message, place):
    with pytest.raises(ValueError) as raised:
        quarn.read(write(tmp_path, name, text))
    assert str(raised.value) == message  # the programs' text, unchanged
    assert (raised.value.line, raised.value.column, raised.value.text) == place
    assert raised.value.__notes__ == ["At line %d, column %d: '%s'." % place]
