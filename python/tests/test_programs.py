"""The module computes what the programs print: the same generators in the same order, the same
maps entry by entry, all seven identities, and the same A-W decompositions."""

import pytest

import quarn
from conftest import EXAMPLES, run, textdim, texts, transcript

CUBICAL = sorted(p.name for p in EXAMPLES.glob("*.cub"))
SIMPLICIAL = sorted(p.name for p in EXAMPLES.glob("*.sim"))


def entries(result, name):
    return [(str(c), texts(image)) for c, image in result.entries(name)]


@pytest.mark.parametrize("algorithm", [0, 1, 2, 3])
@pytest.mark.parametrize("name", CUBICAL + SIMPLICIAL)
def test_generators_maps_and_verification_equal_the_programs(name, algorithm):
    path = EXAMPLES / name
    program = "gvf_cubical" if name.endswith(".cub") else "gvf_simplicial"
    expected = transcript(run(program, path, "-dpi", "-dincl", "-dphi", "--verify",
                              "-a", algorithm))
    result = quarn.homology(quarn.read(path), algorithm=algorithm, reduce=False)

    assert texts(result.generators) == expected["gens"]
    for m in ("pi", "incl", "phi"):
        assert entries(result, m) == expected["maps"].get(m, []), m
    verified = result.verify()
    assert len(verified) == 7 and all(verified.values())
    assert list(verified.values()) == expected["verified"]
    dims = [textdim(g) for g in expected["gens"]]
    assert result.betti == [dims.count(d) for d in range(result.complex.dimension + 1)]


def fullcubes(path):
    """Whether the file lists full cubes only, which the programs' --reduce computes on the grid
    of their voxels, with generators of its own."""
    cells = [line for line in path.read_text().split("\n") if line.strip() and line[0] != ";"]
    return all(line.startswith("(") for line in cells)


@pytest.mark.parametrize("algorithm", [0, 2, 3])
@pytest.mark.parametrize("name", CUBICAL + SIMPLICIAL)
def test_reduce_equals_the_programs_reduce(name, algorithm):
    path = EXAMPLES / name
    program = "gvf_cubical" if name.endswith(".cub") else "gvf_simplicial"
    lines = run(program, path, "--reduce", "-dpi", "-dincl", "-dphi", "--verify", "-a", algorithm)
    expected = transcript(lines)
    (reduction,) = [line for line in lines if line.startswith("Reduction: ")]
    if fullcubes(path):
        dims = [textdim(g) for g in expected["gens"]]
        result = quarn.homology(quarn.read(path), algorithm=algorithm, reduce=True)
        assert result.betti == [dims.count(d) for d in range(result.complex.dimension + 1)]
        assert len(expected["verified"]) == 7 and all(expected["verified"])
        return

    # Images asked for cell by cell, before any whole map is spelled out ...
    lazy = quarn.homology(quarn.read(path), algorithm=algorithm, reduce=True)
    assert lazy.reduced and texts(lazy.generators) == expected["gens"]
    assert reduction.startswith("Reduction: %d critical cells left, per dimension %s, in "
                                % (sum(lazy.critical), " ".join(map(str, lazy.critical))))
    for m, image in (("pi", lazy.pi), ("phi", lazy.phi)):
        got = [(str(c), texts(image(c))) for c in lazy.complex.cells()]
        assert sorted(e for e in got if e[1]) == sorted(expected["maps"][m]), m
    assert [(str(g), texts(lazy.incl(g))) for g in lazy.generators if lazy.incl(g)] == sorted(
        expected["maps"]["incl"], key=lambda e: expected["gens"].index(e[0]))

    # ... and the whole maps in the programs' entry order, the seven identities, the Betti numbers.
    whole = quarn.homology(quarn.read(path), algorithm=algorithm, reduce=True)
    for m in ("pi", "incl", "phi"):
        assert entries(whole, m) == expected["maps"][m], m
    verified = whole.verify()
    assert list(verified.values()) == expected["verified"] and all(verified.values())
    assert whole.betti == quarn.homology(quarn.read(path), algorithm=algorithm, reduce=False).betti
    assert lazy.pi(lazy.complex.cells()[:5]) == whole.pi(whole.complex.cells()[:5])


def test_reduce_rejects_what_the_programs_reject(tmp_path):
    # Algorithm 3 takes its top level from the last cell of the filter, here the vertex.
    path = tmp_path / "low.cub"
    path.write_text("[5]\n[0,1]\n")
    error = transcript(run("gvf_cubical", path, "--reduce", "-a", 3))["error"]
    with pytest.raises(ValueError) as raised:
        quarn.homology(quarn.read(path), algorithm=3, reduce=True)
    assert str(raised.value) == error
    plain = quarn.homology(quarn.read(EXAMPLES / "torus.sim"), reduce=False)
    assert not plain.reduced and plain.critical is None


def test_verify_names_are_the_programs_verified_lines():
    lines = run("gvf_simplicial", EXAMPLES / "torus.sim", "--verify")
    named = [line[len("Verified: '"):-2] for line in lines if line.startswith("Verified: '")]
    result = quarn.homology(quarn.read(EXAMPLES / "torus.sim"), reduce=False)
    assert list(result.verify()) == named


@pytest.mark.parametrize("program,name,diagonal", [
    ("aw_cubical_serre", "torus.cub", "serre"),
    ("aw_cubical_subdivision", "torus.cub", "subdivision"),
    ("aw_cubical_serre", "sphere.cub", "serre"),
    ("aw_cubical_subdivision", "sphere.cub", "subdivision"),
    ("aw_cubical_subdivision", "torus4d.cub", "subdivision"),
    ("aw_simplicial", "torus.sim", None),
    ("aw_simplicial", "projective.sim", None),
    ("aw_simplicial", "sphere.sim", None),
    ("aw_simplicial", "klein.sim", None),
])
@pytest.mark.parametrize("reduce", [False, True])
def test_cup_decompositions_equal_the_programs(program, name, diagonal, reduce):
    expected = transcript(run(program, EXAMPLES / name, *(["--reduce"] if reduce else [])))
    result = quarn.homology(quarn.read(EXAMPLES / name), reduce=reduce)
    got = [(str(h), [(str(a), str(b)) for a, b in pairs])
           for h, pairs in quarn.cup_decomposition(result, diagonal)]
    assert got == expected["decomp"]
    assert expected["decomp"], "every listed example has a 2-dimensional generator"


def test_cup_decompositions_of_torus_projective_plane_and_sphere():
    # What the decompositions say: the torus's cavity is a sum of products of its two
    # different 1-cycles, the projective plane's the square of its one 1-cycle, the sphere's
    # nothing.
    torus = quarn.cup_decomposition(
        quarn.homology(quarn.read(EXAMPLES / "torus.sim"), reduce=False))
    ((_, pairs),) = torus
    assert pairs and all(a != b for a, b in pairs)
    plane = quarn.cup_decomposition(
        quarn.homology(quarn.read(EXAMPLES / "projective.sim"), reduce=False))
    assert [[(str(a), str(b)) for a, b in p] for _, p in plane] == [[("(1,3)", "(1,3)")]]
    for name in ("sphere.sim", "sphere.cub"):
        ((_, pairs),) = quarn.cup_decomposition(
            quarn.homology(quarn.read(EXAMPLES / name), reduce=False))
        assert pairs == []


def test_cells_from_python_equal_the_file_and_keep_the_programs_point_order(tmp_path):
    # The subdivision diagonal orders vertices by point number, so it shows whether a complex
    # built from Python numbers its points as the program reading the file does, also while
    # other complexes are alive and after many of them.
    text = (EXAMPLES / "torus.cub").read_text()
    cells = [line.split(";")[0].strip() for line in text.splitlines()]
    cells = [c for c in cells if c]
    expected = transcript(run("aw_cubical_subdivision", EXAMPLES / "torus.cub"))["decomp"]
    alive = [quarn.CubicalComplex.from_voxels([[1, 0], [1, 1]]) for _ in range(3)]
    from_text = quarn.CubicalComplex(cells)
    # The same cells as tuples of intervals, reversed corners listed as they come.
    from_tuples = quarn.CubicalComplex([c.intervals for c in from_text.cells()[:len(cells)]])
    for complex in (from_text, from_tuples, quarn.read(EXAMPLES / "torus.cub")):
        result = quarn.homology(complex, reduce=False)
        got = [(str(h), [(str(a), str(b)) for a, b in pairs])
               for h, pairs in quarn.cup_decomposition(result, "subdivision")]
        assert got == expected
    assert len(alive) == 3


def test_pi_phi_and_incl_on_request():
    # The three edges (0,1), (1,2), (0,2): pi maps vertex (2) to (0), phi sends (1) to the path
    # (1,2)+(0,2), incl of the loop is the whole triangle boundary, in the programs' orders.
    r = quarn.homology(quarn.SimplicialComplex([(0, 1), (1, 2), (0, 2)]), reduce=False)
    assert texts(r.generators) == ["(0)", "(0,1)"]
    assert texts(r.pi((2,))) == ["(0)"]
    assert texts(r.pi(["(2)", "(1)"])) == []  # (0) + (0) = 0 over Z_2
    assert texts(r.phi("(1)")) == ["(1,2)", "(0,2)"]
    assert texts(r.incl(1)) == ["(0,1)", "(1,2)", "(0,2)"]
    assert texts(r.incl(r.generators[1])) == texts(r.incl("(0,1)"))
    c = quarn.homology(quarn.CubicalComplex([((0, 1), (0,)), ((1,), (0, 1))]), reduce=False)
    assert texts(c.pi(((1, 1), (0, 1)))) == []
    assert texts(c.phi([((1,), (1,))])) == texts(c.phi("[1]x[1]"))
    with pytest.raises(ValueError, match=r"^The cell \(5\) is not in the complex\.$"):
        r.pi([(5,)])
    with pytest.raises(ValueError, match=r"^The cell \(1,2\) is not a homology generator\.$"):
        r.incl((1, 2))
    with pytest.raises(ValueError, match="Not a cell"):
        r.pi("(0,1) junk")
