"""Pictures: every generator's cycle shows in its own colour, the same in every picture; the
orientation of imshow; 3-D drawings of the outer squares; the legend's cap; simplicial drawings;
the quarn-plot script."""

import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.image
import matplotlib.pyplot as plt
import numpy as np
import pytest

import quarn
from quarn.plotting import COLOURS, LEGEND
from conftest import BIN, EXAMPLES


def two_holes():
    image = np.ones((6, 9), dtype=bool)
    image[1:5, 1:3] = False
    image[2:4, 5:8] = False
    return image


def colour_counts(path, colours):
    pixels = matplotlib.image.imread(str(path))[:, :, :3]
    counts = []
    for colour in colours:
        rgb = np.array(matplotlib.colors.to_rgb(colour))
        counts.append(int((np.abs(pixels - rgb).max(axis=2) < 2 / 255).sum()))
    return counts


def test_plot_shows_each_generator_in_its_colour(tmp_path):
    result = quarn.homology(quarn.CubicalComplex.from_voxels(two_holes()))
    ax = quarn.plot(result)
    labels = [t.get_text() for t in ax.get_legend().get_texts()]
    ax.get_legend().remove()  # its colour samples must not count
    path = tmp_path / "holes.png"
    ax.figure.savefig(path, dpi=80)
    plt.close(ax.figure)
    assert labels == ["gen_%d (dim %d): %s" % (k, g.dim, g)
                      for k, g in enumerate(result.generators)]
    counts = colour_counts(path, COLOURS[:4])
    # The vertex and the two loops show; the fourth colour belongs to no generator.
    assert all(c > 20 for c in counts[:3]), counts
    assert counts[3] < 5, counts
    # The longer loop around the bigger hole draws more pixels than the vertex.
    assert counts[0] < min(counts[1:3])


def test_plot_of_one_generator(tmp_path):
    result = quarn.homology(quarn.CubicalComplex.from_voxels(two_holes()))
    ax = quarn.plot(result, generator=2)
    ax.get_legend().remove()
    path = tmp_path / "one.png"
    ax.figure.savefig(path, dpi=80)
    plt.close(ax.figure)
    counts = colour_counts(path, COLOURS[:3])
    assert counts[2] > 20 and max(counts[:2]) < 5, counts  # only gen_2, in its own colour
    ax = quarn.plot(result, generator=[str(result.generators[1]), 0])
    assert len(ax.get_legend().get_texts()) == 2
    plt.close(ax.figure)
    with pytest.raises(IndexError):
        quarn.plot(result, generator=3)
    with pytest.raises(ValueError, match="not a homology generator"):
        quarn.plot(result, generator="[9]x[9]")


def test_plot_has_the_orientation_of_imshow():
    image = np.zeros((2, 3), dtype=bool)
    image[0, 2] = True  # row 0, column 2: top right in imshow
    ax = quarn.plot(quarn.homology(quarn.CubicalComplex.from_voxels(image)))
    (square,) = ax.collections[0].get_paths()
    corners = square.vertices[:4]
    assert sorted({x for x, _ in corners}) == [2, 3] and sorted({y for _, y in corners}) == [0, 1]
    bottom, top = ax.get_ylim()
    assert bottom > top  # y runs down, as imshow's rows
    assert (ax.get_xlabel(), ax.get_ylabel()) == ("axis 1 (columns)", "axis 0 (rows)")
    plt.close(ax.figure)


def drawn_colours(ax):
    """The colours of the drawn cycles (a dot of a vertex too), in drawing order."""
    return [matplotlib.colors.to_hex(c.get_edgecolor()[0]) for c in ax.collections
            if len(c.get_edgecolor()) and matplotlib.colors.to_hex(c.get_edgecolor()[0])
            in COLOURS]


def test_plot_in_three_dimensions_draws_the_outer_squares_and_each_cycle_in_its_colour(
        tmp_path):
    block = np.ones((3, 3, 3), dtype=bool)
    block[1, 1, 1] = False
    complex = quarn.CubicalComplex.from_voxels(block)
    result = quarn.homology(complex)
    ax = quarn.plot(result)
    assert hasattr(ax, "get_zlim") and len(ax.get_legend().get_texts()) == 2
    assert [ax.get_xlabel(), ax.get_ylabel(), ax.get_zlabel()] == ["axis 0", "axis 1", "axis 2"]
    # The surface: the 54 squares outside and the 6 around the empty voxel, none of the inner
    # ones between two cubes.
    squares = sum(c.dim == 2 for c in complex.cells())
    ax.figure.canvas.draw()  # mplot3d makes the paths when it projects them
    assert len(ax.collections[0].get_paths()) == 60 < squares
    assert drawn_colours(ax) == COLOURS[:2]  # the vertex gen_0 and the cavity gen_1
    ax.figure.savefig(tmp_path / "block.png", dpi=50)
    plt.close(ax.figure)
    # gen_1 alone keeps its colour.
    ax = quarn.plot(result, generator=1)
    assert drawn_colours(ax) == [COLOURS[1]]
    plt.close(ax.figure)

    with pytest.raises(ValueError, match="space dimension 1 to 3"):
        quarn.plot(quarn.homology(quarn.read(EXAMPLES / "torus4d.cub")))


def test_a_legend_names_twelve_generators_and_counts_the_others():
    image = np.ones((9, 9), dtype=bool)
    image[1::2, 1::2] = False  # 16 holes
    result = quarn.homology(quarn.CubicalComplex.from_voxels(image))
    count = len(result.generators)
    assert count > LEGEND + 1
    ax = quarn.plot(result)
    labels = [t.get_text() for t in ax.get_legend().get_texts()]
    assert len(labels) == LEGEND + 1 and labels[-1] == "and %d more" % (count - LEGEND)
    assert labels[LEGEND - 1].startswith("gen_%d " % (LEGEND - 1))
    plt.close(ax.figure)


def test_plot_of_simplices():
    circle = quarn.homology(quarn.SimplicialComplex([(0, 1), (1, 2), (0, 2)]))
    with pytest.raises(ValueError, match="needs coords"):
        quarn.plot(circle)
    with pytest.raises(ValueError, match="no point for vertex 2"):
        quarn.plot(circle, coords={0: (0, 0), 1: (1, 0)})
    ax = quarn.plot(circle, coords=[(0, 0), (1, 0), (0, 1)])
    assert drawn_colours(ax) == COLOURS[:2]
    plt.close(ax.figure)


@pytest.mark.parametrize("extension", [".png", ".svg"])
def test_quarn_plot_script(tmp_path, extension):
    script = BIN / "quarn-plot"
    output = tmp_path / ("torus" + extension)
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, str(script), str(EXAMPLES / "torus.cub"), "-o",
                           str(output)], capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    assert output.exists() and output.stat().st_size > 1000
    if extension == ".svg":
        assert "gen_3 (dim 2)" in output.read_text()
        # Two of them, computed as with --reduce, whose generator gen_1 is another edge.
        done = subprocess.run([sys.executable, str(script), str(EXAMPLES / "torus.cub"), "-o",
                               str(output), "--reduce", "--generators", "1,3-3"],
                              capture_output=True, text=True, env=env, timeout=120)
        assert done.returncode == 0, done.stderr
        svg = output.read_text()
        assert "gen_1 (dim 1): [2]x[1,2]x[0]" in svg and "gen_3 (dim 2)" in svg
        assert "gen_2" not in svg and "gen_0" not in svg
    bad = subprocess.run([sys.executable, str(script), str(tmp_path / "none.cub")],
                         capture_output=True, text=True, env=env, timeout=120)
    assert bad.returncode == 1
    assert "quarn-plot: error: Cannot open the file" in bad.stderr
