"""Voxel images in Python: from_voxels and quarn.read of .npy and TIFF files compute on the grid
exactly what the programs compute on the same image file under --reduce, for every dtype and
memory layout, with the programs' thresholds and errors, and without copying the array."""

import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import quarn
from conftest import run, texts, transcript


def holed_block():
    """One component, one tunnel, one cavity."""
    block = np.ones((6, 5, 7), dtype=np.uint8)
    block[3, 2, :] = 0
    block[1, 1, 1] = 0
    return block


def two_holes():
    image = np.ones((6, 9), dtype=bool)
    image[1:5, 1:3] = False
    image[2:4, 5:8] = False
    return image


IMAGES = {
    "line": lambda: np.array([1, 1, 0, 1, 0, 0, 1], dtype=bool),
    "two holes": two_holes,
    "holed block": holed_block,
}


def entries(result, name):
    return [(str(c), texts(image)) for c, image in result.entries(name)]


@pytest.mark.parametrize("name", IMAGES)
@pytest.mark.parametrize("algorithm", [0, 2, 3])
def test_from_voxels_equals_the_program_on_the_same_npy(tmp_path, name, algorithm):
    image = IMAGES[name]()
    path = tmp_path / "image.npy"
    np.save(path, image)
    lines = run("gvf_cubical", path, "--reduce", "-dpi", "-dincl", "-dphi", "--verify",
                "-a", algorithm)
    expected = transcript(lines)
    (reduction,) = [line for line in lines if line.startswith("Reduction: ")]
    for complex in (quarn.CubicalComplex.from_voxels(image), quarn.read(path)):
        result = quarn.homology(complex, algorithm=algorithm)
        assert texts(result.generators) == expected["gens"]
        for m in ("pi", "incl", "phi"):
            assert entries(result, m) == expected["maps"].get(m, []), m
        verified = result.verify()
        assert list(verified.values()) == expected["verified"] and len(verified) == 7
        assert reduction.startswith("Reduction: %d critical cells left, per dimension %s, in "
                                    % (sum(result.critical), " ".join(map(str, result.critical))))
        assert result.betti == quarn.homology(complex, algorithm=algorithm, reduce=False).betti
        # The cells asked one by one agree with the whole maps.
        pi = dict(expected["maps"]["pi"])
        for cell in complex.cells()[:40]:
            assert texts(result.pi(cell)) == pi.get(str(cell), []), cell
        assert texts(result.incl(0)) == dict(expected["maps"]["incl"])[expected["gens"][0]]
    assert complex.input_count == int(np.count_nonzero(image))


@pytest.mark.parametrize("program,diagonal", [("aw_cubical_serre", "serre"),
                                              ("aw_cubical_subdivision", "subdivision")])
def test_cup_decomposition_equals_the_aw_programs_on_the_image(tmp_path, program, diagonal):
    # A hollow torus of voxels: its cavity decomposes into products of its two loops.
    torus = np.ones((9, 9, 3), dtype=bool)
    torus[3:6, 3:6, :] = False  # the hole of the ring
    core = np.zeros((9, 9), dtype=bool)
    core[1:8, 1:8] = True
    core[2:7, 2:7] = False
    torus[:, :, 1][core] = False  # the ring hollowed out along its core
    path = tmp_path / "torus.npy"
    np.save(path, torus)
    expected = transcript(run(program, path, "--reduce"))["decomp"]
    result = quarn.homology(quarn.CubicalComplex.from_voxels(torus))
    assert result.betti == [1, 2, 1, 0]
    got = [(str(h), [(str(a), str(b)) for a, b in pairs])
           for h, pairs in quarn.cup_decomposition(result, diagonal)]
    assert got == expected and expected


def test_tight_on_an_image_gives_the_holes_boundaries_with_their_classes():
    image = np.ones((9, 11), dtype=bool)
    image[2, 2] = False
    image[2, 5:7] = False
    image[5:7, 3:6] = False
    result = quarn.homology(quarn.CubicalComplex.from_voxels(image), tight=True)
    assert [len(cells) for cells, _ in result.tight[1]] == [4, 6, 10]
    gens = texts(result.generators)
    for d, cycles in enumerate(result.tight):
        for cells, classes in cycles:
            assert all(c.dim == d for c in cells)
            assert sorted(gens.index(str(g)) for g in result.pi(cells)) == classes


def layouts():
    base = np.zeros((9, 12, 10), dtype=np.int16)
    base[1:8, 1:11, 2:9] = 3
    base[4, 3:9, :] = 0  # a tunnel
    base[2, 2, 4] = 0  # a cavity
    wide = np.zeros((18, 12, 30), dtype=np.int16)
    wide[::2, :, ::3] = base
    return {
        "Fortran order": np.asfortranarray(base),
        "transposed": np.ascontiguousarray(base.transpose(2, 0, 1)).transpose(1, 2, 0),
        "strided view": wide[::2, :, ::3],
        "reversed axes": np.ascontiguousarray(base[::-1, :, ::-1])[::-1, :, ::-1],
        "a view of a buffer": np.frombuffer(memoryview(base.tobytes()), dtype=np.int16)
        .reshape(base.shape),
    }


@pytest.mark.parametrize("name", layouts())
def test_every_memory_layout_gives_what_the_c_order_copy_gives(name):
    view = layouts()[name]
    copy = np.ascontiguousarray(view)
    assert np.array_equal(view, copy) and (name == "a view of a buffer"
                                            or not view.flags.c_contiguous)
    got, want = (quarn.homology(quarn.CubicalComplex.from_voxels(a)) for a in (view, copy))
    assert texts(got.generators) == texts(want.generators)
    assert got.betti == want.betti == [1, 1, 1, 0]


# Values of every sign, fraction and size that a dtype can hold; presence is value != 0.
SAMPLES = [0, 1, 0, 3, 2, 0, 0, 7, 1, 1, 0, 5]
DTYPES = ["?", "i1", "i2", "i4", "i8", "u1", "u2", "u4", "u8", "f2", "f4", "f8", "g",
          ">i2", ">u4", ">f4", "<f8", ">f8", "c8", "c16"]


@pytest.mark.parametrize("dtype", DTYPES)
def test_every_dtype_is_read_as_its_values(dtype):
    values = np.array(SAMPLES, dtype=dtype).reshape(3, 4)
    if values.dtype.kind == "f":
        values[0, 0] = np.nan  # never present
    if values.dtype.kind == "c":
        values[0, 0] = 1j  # present: the imaginary part is not zero
    mask = np.array(SAMPLES).reshape(3, 4) != 0
    mask[0, 0] = values.dtype.kind == "c"
    got = quarn.CubicalComplex.from_voxels(values)
    assert got.input_count == int(np.count_nonzero(mask))
    want = quarn.homology(quarn.CubicalComplex.from_voxels(mask))
    assert texts(quarn.homology(got).generators) == texts(want.generators)
    if values.dtype.kind in "iuf":
        at_least = quarn.CubicalComplex.from_voxels(values, threshold=3)
        at_most = quarn.CubicalComplex.from_voxels(values, below=1)
        plain = np.array(SAMPLES).reshape(3, 4)
        assert at_least.input_count == int(np.count_nonzero(plain >= 3))
        assert at_most.input_count == int(np.count_nonzero(plain <= 1)) - (
            values.dtype.kind == "f")  # the NaN


@pytest.mark.parametrize("options,present", [
    ({}, [0, 1, 1, 0, 1, 1, 1]),
    ({"threshold": 2.5}, [0, 0, 1, 0, 0, 1, 0]),
    ({"threshold": 2}, [0, 0, 1, 0, 0, 1, 0]),
    ({"below": 0}, [1, 0, 0, 0, 1, 0, 0]),
    ({"below": -1}, [0, 0, 0, 0, 1, 0, 0]),
    ({"threshold": np.inf}, [0, 0, 0, 0, 0, 0, 0]),
    ({"below": np.inf}, [1, 1, 1, 0, 1, 1, 1]),
])
def test_threshold_and_below_are_the_programs(tmp_path, options, present):
    values = np.array([0, 1, 2.5, np.nan, -3, 7, 0.25], dtype=np.float32)
    assert quarn.CubicalComplex.from_voxels(values, **options).input_count == sum(present)
    path = tmp_path / "values.npy"
    np.save(path, values)
    args = [a for key, value in options.items() for a in ("--" + key, str(value))]
    printed = transcript(run("gvf_cubical", path, "--reduce", *args))
    expected = printed["gens"]
    runs = sum(1 for i, v in enumerate(present) if v and (i == 0 or not present[i - 1]))
    assert printed["error"] is None and len(expected) == runs  # a vertex per run of voxels
    assert texts(quarn.homology(quarn.read(path, **options)).generators) == expected
    assert texts(quarn.homology(quarn.CubicalComplex.from_voxels(values, **options))
                 .generators) == expected


@pytest.mark.parametrize("call,error,message", [
    (lambda: quarn.CubicalComplex.from_voxels([1], threshold=1, below=2), ValueError,
     "^Give threshold or below, not both.$"),
    (lambda: quarn.CubicalComplex.from_voxels([1], threshold=np.nan), ValueError,
     "^The threshold of an image must be a number, not NaN.$"),
    (lambda: quarn.CubicalComplex.from_voxels([1], threshold="1"), TypeError, "numbers"),
    (lambda: quarn.CubicalComplex.from_voxels([1j], below=1), ValueError, "no order"),
    (lambda: quarn.CubicalComplex.from_voxels(np.array(["2020-01-01"], dtype="M8[D]")),
     ValueError, "numbers or booleans"),
])
def test_bad_rules_and_arrays_raise(call, error, message):
    with pytest.raises(error, match=message):
        call()


def tiff(path, pages, dtype):
    """A baseline TIFF of the 2-D arrays `pages`, little-endian, one strip a page."""
    format_of = {"u": 1, "i": 2, "f": 3}
    data = b"".join(np.ascontiguousarray(p, dtype="<" + dtype).tobytes() for p in pages)
    data += b"\0" * (len(data) % 2)  # the directories start on a word
    rows, columns = pages[0].shape
    size = rows * columns * np.dtype(dtype).itemsize
    out = bytearray(b"II*\x00" + struct.pack("<I", 8 + len(data)))
    out += data
    for k in range(len(pages)):
        entries = [(256, 3, columns), (257, 3, rows), (258, 3, 8 * np.dtype(dtype).itemsize),
                   (259, 3, 1), (262, 3, 1), (273, 4, 8 + k * size), (277, 3, 1),
                   (278, 3, rows), (279, 4, size), (339, 3, format_of[np.dtype(dtype).kind])]
        following = len(out) + 2 + 12 * len(entries) + 4
        out += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            out += struct.pack("<HHI", tag, kind, 1) + struct.pack(
                "<HH" if kind == 3 else "<I", *((value, 0) if kind == 3 else (value,)))
        out += struct.pack("<I", following if k + 1 < len(pages) else 0)
    path.write_bytes(bytes(out))


@pytest.mark.parametrize("dtype", ["u1", "u2", "f4"])
def test_tiff_pages_and_stacks_read_as_their_arrays(tmp_path, dtype):
    block = holed_block().astype(dtype) * 200
    for name, pages in (("page", [block[2]]), ("stack", list(block))):
        path = tmp_path / (name + ".tif")
        tiff(path, pages, dtype)
        image = pages[0] if name == "page" else block
        K = quarn.read(path, threshold=100)
        assert K.shape == image.shape
        expected = transcript(run("gvf_cubical", path, "--reduce", "--threshold", 100))["gens"]
        assert texts(quarn.homology(K).generators) == expected
        assert expected == texts(quarn.homology(
            quarn.CubicalComplex.from_voxels(image, threshold=100)).generators)


def test_an_image_is_told_by_its_content_and_options_need_an_image(tmp_path):
    path = tmp_path / "image.cub"  # named like a file of cells
    np.save(tmp_path / "image.npy", two_holes())
    (tmp_path / "image.npy").rename(path)
    assert quarn.read(path).shape == (6, 9)
    assert quarn.read(path, kind="cubical").shape == (6, 9)
    cells = tmp_path / "cells.cub"
    cells.write_text("(0,0)\n")
    with pytest.raises(ValueError, match="image files only"):
        quarn.read(cells, threshold=1)
    assert quarn.read(cells).shape is None


def bad_file(tmp_path, name):
    np.save(tmp_path / "good.npy", np.ones((4, 4), dtype=np.float32))
    good = (tmp_path / "good.npy").read_bytes()
    np.save(tmp_path / "text.npy", np.array(["ab", "cd"]))
    return {
        "truncated": lambda: good[:-5],
        "longer": lambda: good + b"\0" * 4,
        "a header that lies": lambda: good.replace(b"(4, 4)", b"(9, 4)"),
        "an unsupported dtype": lambda: (tmp_path / "text.npy").read_bytes(),
        "a bare TIFF header": lambda: b"II*\x00\x08\x00\x00\x00",
        "no axes": lambda: good.replace(b"(4, 4)", b"()    "),
    }[name]()


@pytest.mark.parametrize("name", ["truncated", "longer", "a header that lies",
                                  "an unsupported dtype", "a bare TIFF header", "no axes"])
def test_a_bad_image_raises_the_programs_error(tmp_path, name):
    path = tmp_path / "bad.npy"
    path.write_bytes(bad_file(tmp_path, name))
    error = transcript(run("gvf_cubical", path, "--reduce"))["error"]
    assert error
    with pytest.raises(ValueError) as raised:
        quarn.read(path)
    assert str(raised.value) == error


NOCOPY = textwrap.dedent("""
    import resource, sys
    import numpy as np
    import quarn

    def peak():
        return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024

    big = np.zeros((96, 1024, 1024), dtype=np.uint8)  # 96 MiB
    big[:, ::2, :] = 1
    big[::3, :, ::5] = 7
    name = sys.argv[1]
    view = {"C": big, "Fortran": big.T, "strided": big[:, :, ::2], "threshold": big}[name]
    before = peak()
    K = quarn.CubicalComplex.from_voxels(view, threshold=7 if name == "threshold" else None)
    print(peak() - before, K.input_count)
""")


@pytest.mark.parametrize("name,present", [
    ("C", 96 * 512 * 1024 + 32 * 512 * 205),
    ("Fortran", 96 * 512 * 1024 + 32 * 512 * 205),
    ("strided", 96 * 512 * 512 + 32 * 512 * 103),
    ("threshold", 32 * 1024 * 205),
])
def test_from_voxels_keeps_bits_and_copies_no_array(name, present):
    done = subprocess.run([sys.executable, "-c", NOCOPY, name], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    growth, count = map(int, done.stdout.split())
    assert count == present
    # The bits are an eighth of the array (12 MiB); a copy of any kind, even as one byte a
    # voxel, is not.
    assert growth < 24 * 2**20, growth
